#!/usr/bin/env python3
"""The editor window on Linux, in real windows under a virtual X display: the VST3 editor inside a
small host's X11 window and the JACK standalone's own window. Each test prints
"RESULT <name> pass|fail"; screenshots go to the shots folder for people to look at.
usage: window_tests.py BIN_DIR TOOLS_DIR WORK_DIR SHOTS_DIR"""
import os
import re
import signal
import struct
import subprocess
import sys
import time
import wave

from window_display import VirtualDisplay, JackServer, Probe, helper_children, alive
from window_png import Shot

BIN, TOOLS, WORK, SHOTS = (os.path.abspath(a) for a in sys.argv[1:5])
VST3 = os.path.join(BIN, 'Tolvane.vst3')

# The theme as the page draws it (the first factory preset, scale 1 on a 2560 x 1600 screen).
SALMON, TEAL, PURPLE, GROUND = (255, 143, 128), (94, 230, 200), (180, 140, 255), (25, 20, 31)
PLAY_BUTTON = (225, 31)


def result(name, ok, why=''):
    if not ok and why:
        print(f'  {name}: {why}')
    print(f'RESULT {name} {"pass" if ok else "fail"}', flush=True)
    return ok


class Vst3Host:
    """vst3_window_host driven over its standard input."""

    def __init__(self, display, probe_path, log_name):
        env = dict(os.environ, DISPLAY=display.name, TOLVANE_WEBVIEW_PROBE=probe_path)
        self.log = open(os.path.join(WORK, log_name), 'w')
        self.process = subprocess.Popen([os.path.join(TOOLS, 'vst3_window_host'), VST3], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.log, text=True, env=env)
        assert self.process.stdout.readline().strip() == 'ready'

    def ask(self, command):
        self.process.stdin.write(command + '\n')
        self.process.stdin.flush()
        lines = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError(f'the host ended during "{command}"')
            if line.strip() == 'ok':
                return lines
            lines.append(line.strip())

    def value(self, command):
        return self.ask(command)[0].split()[1:]

    def close(self):
        if self.process.poll() is None:
            try:
                self.ask('quit')
                self.process.wait(10)
            except (RuntimeError, BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        self.log.close()


def check_page(shot_path, probe, name):
    """The page is there: its text, the theme colours at known places."""
    text = probe.wait(r'page-text', 15)
    problems = []
    if not text or 'TOLVANE' not in text:
        problems.append(f'no header text in {text!r}')
    shot = Shot(shot_path)
    checks = [('logo salmon', (10, 15, 50, 45), SALMON, 40), ('logo teal', (10, 15, 50, 45), TEAL, 40),
              ('dark header', (500, 5, 800, 25), (39, 28, 50), 3000),
              ('source A salmon', (40, 138, 280, 146), SALMON, 400),
              ('source B teal', (300, 138, 540, 146), TEAL, 400),
              ('source C purple', (560, 138, 800, 146), PURPLE, 400)]
    for label, box, colour, least in checks:
        found = shot.count(box, colour)
        if found < least:
            problems.append(f'{label}: {found} pixels near {colour} in {box}, wanted {least}')
    return result(name, not problems, '; '.join(problems))


def monitor_moves(probe, since):
    """After `since`, windowMonitor reaches the page with the timeline playing and moving."""
    positions = []
    end = time.time() + 6
    while time.time() < end and len(set(positions)) < 3:
        for stamp, line in probe.entries():
            if stamp > since and line.startswith('call windowMonitor') and '"playing":true' in line:
                found = re.search(r'"position":([-0-9.e]+)', line)
                if found:
                    positions.append(found.group(1))
        time.sleep(0.2)
    return len(set(positions)) >= 3


def click(display, x, y):
    subprocess.run(['xdotool', 'mousemove', str(x), str(y), 'click', '1'], env=display.env, check=False)


def vst3_tests(display):
    probe = Probe(os.path.join(WORK, 'vst3-probe.log'))
    host = Vst3Host(display, probe.path, 'vst3-host.log')
    try:
        opened = float(host.value('open')[0])
        ok = probe.wait('page-text', 20) is not None
        host.ask('wait 600')
        shot = os.path.join(SHOTS, 'tolvane-window-vst3.png')
        subprocess.run([os.path.join(TOOLS, 'window_shot'), shot], env=display.env, check=True)
        check_page(shot, probe, 'vst3-editor-page') if ok else result('vst3-editor-page', False, 'no page')
        greeting = probe.first('posted plugin hello')
        print(f'  greeting {greeting - opened:.0f} ms after the editor opened' if greeting else '  no greeting')

        # the page asked for its size; the host's window and the helper's window follow
        top, child, width, height = host.value('window')
        asked = probe.last('posted plugin size')
        sizes = subprocess.run(['xwininfo', '-children', '-id', child], env=display.env, capture_output=True,
                               text=True).stdout
        inner = re.findall(r'\s(\d+)x(\d+)\+0\+0', sizes)
        want = asked.split()[-2:] if asked else None
        result('vst3-editor-size', want == [width, height] and inner and list(inner[0]) == [width, height],
               f'page asked {want}, host window {width}x{height}, helper window {inner}')

        mark = probe.now()
        click(display, *PLAY_BUTTON)
        host.ask('wait 1500')
        blocks, peak = host.value('audio')
        result('vst3-play-monitor', monitor_moves(probe, mark) and float(peak) > 0.001,
               f'monitor did not move after Play, or output peak {peak}')

        # kill the helper while the note plays: audio goes on, the host lives, no helper is left
        helpers = host.value('helpers')
        for pid in helpers:
            os.kill(int(pid), signal.SIGKILL)
        host.ask('wait 800')
        blocks_before = int(host.value('audio')[0])
        host.ask('wait 500')
        blocks_after, peak_after = host.value('audio')
        still = host.value('helpers')
        result('vst3-helper-killed', bool(helpers) and host.process.poll() is None and
               int(blocks_after) > blocks_before + 30 and float(peak_after) > 0.001 and not still,
               f'helpers {helpers}, blocks {blocks_before}->{blocks_after}, peak {peak_after}, left {still}')
        host.ask('close')

        # twenty opens and closes in one process: no helper left, no memory growth beyond noise
        host.ask('cycle 3 900')
        rss_start = int(host.value('rss')[0])
        host.ask('cycle 20 900')
        host.ask('wait 300')
        rss_end = int(host.value('rss')[0])
        left = host.value('helpers')
        messages = host.value('messages')
        zombies = subprocess.run(['ps', '--ppid', str(host.process.pid), '-o', 'stat='], capture_output=True,
                                 text=True).stdout.split()
        growth = rss_end - rss_start
        print(f'  host memory after 3 cycles {rss_start} kB, after 20 more {rss_end} kB ({growth:+d} kB)')
        result('vst3-open-close-20', not left and growth < 4096 and messages[0] == '0' and
               not any(s.startswith('Z') for s in zombies),
               f'helpers left {left}, growth {growth} kB, live messages {messages}, children {zombies}')
    finally:
        host.close()


def host_death_test(display):
    probe = Probe(os.path.join(WORK, 'death-probe.log'))
    host = Vst3Host(display, probe.path, 'death-host.log')
    host.ask('open')
    probe.wait('posted plugin hello', 20)
    helpers = [int(p) for p in host.value('helpers')]
    family = helpers + [c for h in helpers for c in helper_children(h)]
    host.process.kill()
    host.process.wait()
    end = time.time() + 3
    while time.time() < end and any(alive(p) for p in family):
        time.sleep(0.05)
    left = [p for p in family if alive(p)]
    host.log.close()
    return result('vst3-host-death', bool(helpers) and not left, f'helper and web processes {family}, left {left}')


def record_peak(env, path, seconds=1):
    """Records the standalone's two outputs for a while and gives their peak level."""
    subprocess.run(['jack_rec', '-f', path, '-d', str(seconds), '-b', '16', 'Tolvane:audio_out_1',
                    'Tolvane:audio_out_2'], env=env, capture_output=True, timeout=30)
    with wave.open(path) as w:
        raw = w.readframes(w.getnframes())
    samples = struct.unpack('<%dh' % (len(raw) // 2), raw)
    return max((abs(x) for x in samples), default=0) / 32768


def standalone_test(display):
    probe = Probe(os.path.join(WORK, 'standalone-probe.log'))
    with JackServer(WORK) as jack:
        env = dict(display.env, **jack.env, TOLVANE_WEBVIEW_PROBE=probe.path)
        log = open(os.path.join(WORK, 'standalone.log'), 'w')
        app = subprocess.Popen([os.path.join(BIN, 'Tolvane')], env=env, stdout=log, stderr=log)
        try:
            if probe.wait('page-text', 25) is None:
                return result('standalone-editor-page', False, 'no page')
            time.sleep(0.6)
            shot = os.path.join(SHOTS, 'tolvane-window-standalone.png')
            subprocess.run([os.path.join(TOOLS, 'window_shot'), shot], env=display.env, check=True)
            check_page(shot, probe, 'standalone-editor-page')
            mark = probe.now()
            click(display, *PLAY_BUTTON)
            result('standalone-play-monitor', monitor_moves(probe, mark), 'monitor did not move after Play')
            peak = record_peak(dict(os.environ, **jack.env), os.path.join(WORK, 'standalone-out.wav'))
            result('standalone-plays-sound', peak > 0.01, f'output peak {peak} after Play')
            helpers = [int(p) for p in helper_children(app.pid)]
            app.send_signal(signal.SIGTERM)
            app.wait(10)
            time.sleep(0.2)
            left = [p for p in helpers if alive(p)]
            result('standalone-quits-cleanly', app.returncode == 0 and helpers and not left,
                   f'exit {app.returncode}, helpers {helpers}, left {left}')
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
            log.close()


def main():
    os.makedirs(WORK, exist_ok=True)
    os.makedirs(SHOTS, exist_ok=True)
    with VirtualDisplay(WORK) as display:
        vst3_tests(display)
        host_death_test(display)
        standalone_test(display)


if __name__ == '__main__':
    main()
