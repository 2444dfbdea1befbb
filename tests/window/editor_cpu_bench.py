#!/usr/bin/env python3
"""What an open editor costs while nobody works in it: the CPU time of the web-view helper and
WebKit's processes over 10 s each, with the VST3 editor in the test host (audio running, as in a
host whose transport is stopped): shown with nothing playing, shown while a note plays, and hidden
by the host while the note plays on. Then it shows the window again and checks that the page
caught up (a monitor frame reached it).
usage: editor_cpu_bench.py BUILD_BIN_DIR [TEST_TOOLS_DIR] [SECONDS]"""
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_display import VirtualDisplay, Probe, helper_children  # noqa: E402

BIN = os.path.abspath(sys.argv[1])
TOOLS = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(BIN, 'tests')
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
PLAY_BUTTON = (225, 31)  # the page's Play button at scale 1
TICKS = os.sysconf('SC_CLK_TCK')


def cpu_ticks(pid):
    """User plus system time of a process in clock ticks (0 once it has gone)."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            stat = f.read()
    except OSError:
        return 0
    fields = stat[stat.rfind(')') + 2:].split()
    return int(fields[11]) + int(fields[12])


def ask(host, command):
    host.stdin.write(command + '\n')
    host.stdin.flush()
    lines = []
    while (line := host.stdout.readline().strip()) != 'ok':
        if not line and host.poll() is not None:
            raise RuntimeError(f'the host ended during "{command}"')
        lines.append(line)
    return lines


def measure(host, seconds):
    """Percent of one core used by the helper and by its children over `seconds`, the host's loop
    running meanwhile (its idle timer drives the editor)."""
    helpers = [int(p) for p in ask(host, 'helpers')[0].split()[1:]]
    processes = helpers + [c for h in helpers for c in helper_children(h)]
    before = {p: cpu_ticks(p) for p in processes}
    start = time.monotonic()
    ask(host, f'wait {seconds * 1000:.0f}')
    elapsed = time.monotonic() - start
    used = {p: cpu_ticks(p) - before[p] for p in processes}
    helper = sum(used[p] for p in helpers) / TICKS / elapsed * 100
    web = sum(used[p] for p in processes if p not in helpers) / TICKS / elapsed * 100
    return helper, web


def main():
    work = tempfile.mkdtemp(prefix='tolvane-editor-cpu.')
    with VirtualDisplay(work) as display:
        probe = Probe(os.path.join(work, 'probe.log'))
        env = dict(display.env, TOLVANE_WEBVIEW_PROBE=probe.path, HOME=work, XDG_DATA_HOME=os.path.join(work, 'data'))
        host = subprocess.Popen([os.path.join(TOOLS, 'vst3_window_host'), os.path.join(BIN, 'Tolvane.vst3')],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, env=env)
        host.stdout.readline()
        ask(host, 'open')
        end = time.time() + 30
        while probe.first('page-text') is None and time.time() < end:
            ask(host, 'wait 100')
        # the page settles: its sounds decoded and sent (on a busy machine that takes seconds), then
        # the first drawings done
        while probe.first('posted setstate patch') is None and time.time() < end + 30:
            ask(host, 'wait 100')
        ask(host, 'wait 2000')
        rows = []
        rows.append(('shown, nothing playing', 5.0) + measure(host, SECONDS))
        subprocess.run(['xdotool', 'mousemove', str(PLAY_BUTTON[0]), str(PLAY_BUTTON[1]), 'click', '1'],
                       env=display.env, check=False)
        ask(host, 'wait 1000')
        playing = float(ask(host, 'audio')[0].split()[2]) > 0.001
        rows.append(('shown, a note playing', 30.0) + measure(host, SECONDS))
        ask(host, 'hide')
        ask(host, 'wait 1000')
        rows.append(('hidden, the note playing on', 2.0) + measure(host, SECONDS))
        shown_at = probe.now()
        ask(host, 'show')
        ask(host, 'wait 1500')
        caught_up = any(stamp > shown_at and line.startswith('call windowMonitor') for stamp, line in probe.entries())
        ask(host, 'quit')
        host.wait(10)
    print(f'{"state":<30} {"helper %":>9} {"web %":>7} {"all %":>7} {"aim %":>6}')
    for name, aim, helper, web in rows:
        print(f'{name:<30} {helper:>9.1f} {web:>7.1f} {helper + web:>7.1f} {aim:>6.0f}'
              f'{"" if helper + web <= aim else "  over"}')
    print(f'(percent of one core over {SECONDS:.0f} s each; the note {"played" if playing else "did NOT play"}; '
          f'after showing again the page {"got" if caught_up else "did NOT get"} a monitor frame)')


if __name__ == '__main__':
    main()
