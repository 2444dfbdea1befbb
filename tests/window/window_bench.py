#!/usr/bin/env python3
"""Start-up of the editor window: for each of several opens of the VST3 editor in the test host,
the time from opening the editor to the page's greeting ("plugin hello") and to its first paint
after the greeting, and the memory (RSS and PSS) of the helper and WebKit's processes once the
page is up. The first open is cold (nothing cached), the others warm.
usage: window_bench.py BUILD_BIN_DIR [TEST_TOOLS_DIR] [OPENS]"""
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
OPENS = int(sys.argv[3]) if len(sys.argv) > 3 else 6


def memory_kb(pid):
    """RSS and PSS in kB from smaps_rollup."""
    values = {}
    try:
        with open(f'/proc/{pid}/smaps_rollup') as f:
            for line in f:
                key, _, rest = line.partition(':')
                if key in ('Rss', 'Pss'):
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return values.get('Rss', 0), values.get('Pss', 0)


def name_of(pid):
    try:
        with open(f'/proc/{pid}/comm') as f:
            return f.read().strip()
    except OSError:
        return '?'


def ask(host, command):
    host.stdin.write(command + '\n')
    host.stdin.flush()
    lines = []
    while (line := host.stdout.readline().strip()) != 'ok':
        lines.append(line)
    return lines


def main():
    work = tempfile.mkdtemp(prefix='tolvane-window-bench.')
    with VirtualDisplay(work) as display:
        probe = Probe(os.path.join(work, 'probe.log'))
        env = dict(display.env, TOLVANE_WEBVIEW_PROBE=probe.path)
        host = subprocess.Popen([os.path.join(TOOLS, 'vst3_window_host'), os.path.join(BIN, 'Tolvane.vst3')],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, env=env)
        host.stdout.readline()
        print(f'{"open":>5} {"greeting ms":>12} {"first paint ms":>15} {"helper RSS/PSS MB":>18} '
              f'{"web processes RSS/PSS MB":>25} {"all RSS/PSS MB":>15}')
        for n in range(OPENS):
            opened = float(ask(host, 'open')[0].split()[1])
            greeting = None
            end = time.time() + 20
            while greeting is None and time.time() < end:
                greeting = probe.first('posted plugin hello', since=opened)
                time.sleep(0.01)
            paint = None
            while greeting is not None and paint is None and time.time() < end:
                paint = probe.first('draw', since=greeting)
                time.sleep(0.01)
            ask(host, 'wait 1500')  # the page settles: sounds sent, first renders done
            helpers = [int(p) for p in ask(host, 'helpers')[0].split()[1:]]
            own = [memory_kb(p) for p in helpers]
            web = [(name_of(c), memory_kb(c)) for h in helpers for c in helper_children(h)]
            own_rss, own_pss = sum(r for r, _ in own), sum(p for _, p in own)
            web_rss, web_pss = sum(m[0] for _, m in web), sum(m[1] for _, m in web)
            fmt = lambda ms: f'{ms:.0f}' if ms is not None else '-'  # noqa: E731
            print(f'{n + 1:>5} {fmt(greeting - opened if greeting else None):>12} '
                  f'{fmt(paint - opened if paint else None):>15} '
                  f'{own_rss / 1024:>8.0f}/{own_pss / 1024:<9.0f} {web_rss / 1024:>12.0f}/{web_pss / 1024:<12.0f} '
                  f'{(own_rss + web_rss) / 1024:>7.0f}/{(own_pss + web_pss) / 1024:<7.0f}'
                  f'  ({", ".join(sorted({name for name, _ in web}))})', flush=True)
            ask(host, 'close')
            ask(host, 'wait 200')
        ask(host, 'quit')
        host.wait(10)
    print('aims: greeting within 800 ms warm; under 250 MB in all')


if __name__ == '__main__':
    main()
