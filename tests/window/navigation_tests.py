#!/usr/bin/env python3
"""The web-view helper's navigation rule, in the real helper under a virtual X display: the page's
own address loads (the real editor page greets), a page that navigates itself elsewhere or opens a
window stays where it is and its bridge reaches nothing else, and a followed link arrives at the
editor as its "open" command.
usage: navigation_tests.py HELPER PAGE_HTML WORK_DIR"""
import base64
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_display import VirtualDisplay  # noqa: E402

HELPER, PAGE = (os.path.abspath(a) for a in sys.argv[1:3])
WORK = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix='tolvane-navigation-')
os.makedirs(WORK, exist_ok=True)

# Tries every way away from the page, then says it is still there.
PROBE_PAGE = """<!doctype html><body><script>
postMessage('plugin page ' + location.protocol);
setTimeout(() => {
  const link = document.createElement('a');
  link.href = 'https://quendal.example/help';
  link.textContent = 'help';
  document.body.appendChild(link);
  link.click();
}, 200);
setTimeout(() => { window.open('data:text/html,<script>postMessage("plugin escaped window")</' + 'script>'); }, 500);
setTimeout(() => { location.href = 'data:text/html,<script>postMessage("plugin escaped")</' + 'script>'; }, 800);
setTimeout(() => { const f = document.createElement('iframe');
  f.src = 'data:text/html,<b>frame</b>'; document.body.appendChild(f); }, 1100);
setTimeout(() => { postMessage('plugin still here'); }, 2500);
</script></body>"""


def data_address(html):
    return 'data:text/html;charset=utf-8;base64,' + base64.b64encode(html.encode()).decode()


def frame(kind, payload):
    data = payload.encode()
    return kind.encode() + struct.pack('<I', len(data)) + data


class Helper:
    def __init__(self, display):
        self.ours, theirs = socket.socketpair()
        self.log = open(os.path.join(WORK, 'helper.log'), 'a')
        self.process = subprocess.Popen([HELPER, '--fd', str(theirs.fileno()), '--width', '400', '--height', '300'],
                                        pass_fds=[theirs.fileno()], env=display.env, stdout=self.log,
                                        stderr=self.log)
        theirs.close()
        self.buffer = b''

    def send(self, kind, payload):
        self.ours.sendall(frame(kind, payload))

    def posted_until(self, last, seconds):
        """Texts the page posted, until `last` arrives (and a second more) or the time is up."""
        texts, end = [], time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.ours], [], [], 0.1)
            if ready:
                chunk = self.ours.recv(1 << 20)
                if not chunk:
                    break
                self.buffer += chunk
            while len(self.buffer) >= 5:
                size = struct.unpack('<I', self.buffer[1:5])[0]
                if len(self.buffer) < 5 + size:
                    break
                kind, text = chr(self.buffer[0]), self.buffer[5:5 + size].decode('utf-8', 'replace')
                self.buffer = self.buffer[5 + size:]
                if kind == 'P':
                    texts.append(text)
                    if text == last:
                        end = min(end, time.time() + 1.0)
        return texts

    def close(self):
        try:
            self.send('Q', '')
            self.process.wait(10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        self.ours.close()
        self.log.close()


def result(name, ok, why=''):
    if not ok and why:
        print(f'  {name}: {why}')
    print(f'RESULT {name} {"pass" if ok else "fail"}', flush=True)
    return ok


def main():
    ok = True
    with VirtualDisplay(WORK, size='1024x768x24') as display:
        helper = Helper(display)
        try:
            helper.send('N', data_address(PROBE_PAGE))
            texts = helper.posted_until('plugin still here', 40)
            escaped = [t for t in texts if 'escaped' in t]
            ok &= result('navigation-stays-on-page', 'plugin page data:' in texts and 'plugin still here' in texts
                         and not escaped, f'posted {texts}')
            ok &= result('navigation-link-opens-in-browser', 'plugin open https://quendal.example/help' in texts,
                         f'posted {texts}')
        finally:
            helper.close()

        helper = Helper(display)
        try:
            with open(PAGE, encoding='utf-8') as page:
                helper.send('N', data_address(page.read()))
            texts = helper.posted_until('plugin hello', 60)
            ok &= result('navigation-editor-page-loads', 'plugin hello' in texts, f'posted {texts[:5]}')
        finally:
            helper.close()
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
