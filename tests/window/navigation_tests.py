#!/usr/bin/env python3
"""The web-view helper's navigation rule, in the real helper under a virtual X display: the page's
own address loads (the real editor page greets), a page that navigates itself elsewhere or opens a
window stays where it is and its bridge reaches nothing else, and a followed link arrives at the
editor as its "open" command. The editor page in it behaves as an editor, not a browser: a right
click opens no menu, the reload and history keys do nothing, a double click selects no text.
usage: navigation_tests.py HELPER PAGE_HTML WORK_DIR"""
import base64
import json
import os
import re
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
    def __init__(self, display, size=(400, 300)):
        self.ours, theirs = socket.socketpair()
        self.log = open(os.path.join(WORK, 'helper.log'), 'a')
        self.process = subprocess.Popen([HELPER, '--fd', str(theirs.fileno()), '--width', str(size[0]),
                                         '--height', str(size[1])],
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


def viewable_windows(display):
    """The windows on the screen (children of the root that are mapped): a menu is one of them."""
    tree = subprocess.run(['xwininfo', '-root', '-children'], env=display.env, capture_output=True, text=True).stdout
    shown = set()
    for window in re.findall(r'^\s+(0x[0-9a-f]+)', tree, re.M):
        info = subprocess.run(['xwininfo', '-id', window], env=display.env, capture_output=True, text=True).stdout
        if 'IsViewable' in info:
            shown.add(window)
    return shown


def xdotool(display, *arguments):
    subprocess.run(['xdotool', *arguments], env=display.env, check=False, capture_output=True)


# Reports what the tests ask of the editor page: where a control is, what is selected, keys.
PAGE_PROBE = """
// the middle of an element's text (of the element itself when it holds none)
const where = (selector) => { const element = document.querySelector(selector); const range = document.createRange();
  range.selectNodeContents(element); const text = range.getBoundingClientRect();
  const b = text.width > 0 ? text : element.getBoundingClientRect();
  return [Math.round(b.x + b.width / 2), Math.round(b.y + b.height / 2)]; };
addEventListener('keydown', (e) => postMessage('plugin key ' + e.key));
postMessage('plugin where ' + JSON.stringify({ title: where('.morphtimelinesection .section-title'),
  button: where('.save-button'), empty: where('.morphtimelinesection .timeline'),
  selectable: where('.morphcurvessection .section-title') }));
"""


def hygiene_tests(display):
    """The editor page at 1240 x 860: right click, reload and history keys, double clicks."""
    ok = True
    helper = Helper(display, (1240, 860))
    try:
        with open(PAGE, encoding='utf-8') as page:
            helper.send('N', data_address(page.read()))
        texts = helper.posted_until('plugin hello', 60)
        time.sleep(1.0)
        helper.send('E', PAGE_PROBE)
        texts = helper.posted_until('never', 2)
        where = next((json.loads(t.split(' ', 2)[2]) for t in texts if t.startswith('plugin where ')), None)
        if where is None:
            return result('editor-no-browser-menu', False, f'the page did not answer: {texts[:5]}')
        found = subprocess.run(['xdotool', 'search', '--class', 'tolvane-webview'], env=display.env,
                               capture_output=True, text=True).stdout.split()
        for window in found:
            xdotool(display, 'windowfocus', '--sync', window)
        xdotool(display, 'mousemove', *map(str, where['empty']), 'click', '1')

        before = viewable_windows(display)
        xdotool(display, 'mousemove', *map(str, where['empty']), 'click', '3')
        time.sleep(1.0)
        menus = viewable_windows(display) - before
        xdotool(display, 'key', 'Escape')
        ok &= result('editor-no-browser-menu', not menus, f'a right click opened the windows {sorted(menus)}')

        # keys reach the page (a), but none of these reloads it or goes back
        for key in ['a', 'F5', 'ctrl+r', 'ctrl+shift+r', 'alt+Left', 'alt+Right', 'BackSpace', 'shift+BackSpace']:
            xdotool(display, 'key', key)
            time.sleep(0.2)
        # nor does the page itself, by a reload or a step back
        helper.send('E', "location.reload()")
        time.sleep(0.5)
        helper.send('E', "history.back()")
        texts = helper.posted_until('never', 3)
        reloads = [t for t in texts if t == 'plugin hello']
        ok &= result('editor-no-reload-keys', 'plugin key a' in texts and not reloads,
                     f'after the keys the page posted {texts[:12]}')

        # a double click selects a word of text that may be selected (the test can select), but
        # none on a heading or a button label
        helper.send('E', "Object.assign(document.querySelector('.morphcurvessection .section-title').style, "
                    "{ webkitUserSelect: 'text', userSelect: 'text' })")
        xdotool(display, 'mousemove', *map(str, where['selectable']), 'click', '--repeat', '2', '--delay', '80', '1')
        time.sleep(0.3)
        helper.send('E', "postMessage('plugin selected ' + JSON.stringify(String(getSelection())))")
        control = [t for t in helper.posted_until('never', 1) if t.startswith('plugin selected ')]
        helper.send('E', "getSelection().removeAllRanges()")
        selected = [] if control and control[0] != 'plugin selected ""' else [f'nothing where the test can select: {control}']
        for target in ('title', 'button'):
            xdotool(display, 'mousemove', *map(str, where[target]), 'click', '--repeat', '2', '--delay', '80', '1')
            time.sleep(0.3)
            helper.send('E', "postMessage('plugin selected ' + JSON.stringify(String(getSelection())))")
            texts = helper.posted_until('never', 1)
            selected += [t for t in texts if t.startswith('plugin selected ') and t != 'plugin selected ""']
            xdotool(display, 'key', 'Escape')
        ok &= result('editor-no-text-selection', not selected, f'double clicks selected {selected}')
    finally:
        helper.close()
    return ok


def result(name, ok, why=''):
    if not ok and why:
        print(f'  {name}: {why}')
    print(f'RESULT {name} {"pass" if ok else "fail"}', flush=True)
    return ok


def main():
    ok = True
    with VirtualDisplay(WORK, size='1400x900x24') as display:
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
        ok &= hygiene_tests(display)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
