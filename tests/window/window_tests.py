#!/usr/bin/env python3
"""The editor window on Linux, in real windows under a virtual X display: the VST3 editor inside a
small host's X11 window and the JACK standalone's own window. Each test prints
"RESULT <name> pass|fail"; screenshots go to the shots folder for people to look at.
usage: window_tests.py BIN_DIR TOOLS_DIR WORK_DIR SHOTS_DIR"""
import base64
import json
import os
import re
import signal
import struct
import subprocess
import sys
import time
import wave

from window_display import VirtualDisplay, JackServer, Probe, helper_children, alive
from window_png import Shot, near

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

    def __init__(self, display, probe_path, log_name, data=None):
        env = dict(os.environ, DISPLAY=display.name, TOLVANE_WEBVIEW_PROBE=probe_path,
                   XDG_DATA_HOME=data or os.path.join(WORK, 'vst3-data'))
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


def check_page(shot_path, probe, name, display):
    """The page is there: its text, the theme colours at known places (screenshots until they show:
    a busy machine paints late)."""
    text = probe.wait(r'page-text', 15)
    checks = [('logo salmon', (10, 15, 50, 45), SALMON, 40), ('logo teal', (10, 15, 50, 45), TEAL, 40),
              ('dark header', (500, 5, 800, 25), (39, 28, 50), 3000),
              ('source A salmon', (40, 138, 280, 146), SALMON, 400),
              ('source B teal', (300, 138, 540, 146), TEAL, 400),
              ('source C purple', (560, 138, 800, 146), PURPLE, 400)]
    end = time.time() + 15
    while True:
        subprocess.run([os.path.join(TOOLS, 'window_shot'), shot_path], env=display.env, check=True)
        problems = []
        if not text or 'TOLVANE' not in text:
            problems.append(f'no header text in {text!r}')
        shot = Shot(shot_path)
        for label, box, colour, least in checks:
            found = shot.count(box, colour)
            if found < least:
                problems.append(f'{label}: {found} pixels near {colour} in {box}, wanted {least}')
        if not problems or time.time() > end:
            return result(name, not problems, '; '.join(problems))
        time.sleep(0.5)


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
        ok = probe.wait('page-text', 60) is not None
        host.ask('wait 600')
        shot = os.path.join(SHOTS, 'tolvane-window-vst3.png')
        check_page(shot, probe, 'vst3-editor-page', display) if ok else result('vst3-editor-page', False, 'no page')
        greeting = probe.first('posted plugin hello')
        print(f'  greeting {greeting - opened:.0f} ms after the editor opened' if greeting else '  no greeting')

        # the page asked for its size; the host's window and the helper's window follow
        top, child, width, height = host.value('window')
        asked = probe.last('posted plugin size')
        sizes = subprocess.run(['xwininfo', '-children', '-id', child], env=display.env, capture_output=True,
                               text=True).stdout
        inner = re.findall(r'\s(\d+)x(\d+)\+0\+0', sizes)
        # a page content with the opening size asks for nothing: then both stay at 1240 x 860; the
        # page lays out to the designed 1240 x 860 in this web view as in the others
        want = asked.split()[-2:] if asked else ['1240', '860']
        result('vst3-editor-size', want == ['1240', '860'] and want == [width, height] and inner and
               list(inner[0]) == [width, height],
               f'page asked {want} (designed 1240 x 860), host window {width}x{height}, helper window {inner}')

        mark = probe.now()
        click(display, *PLAY_BUTTON)
        host.ask('wait 1500')
        blocks, peak = host.value('audio')
        result('vst3-play-monitor', monitor_moves(probe, mark) and float(peak) > 0.001,
               f'monitor did not move after Play, or output peak {peak}')

        # the host hides its window (a closed editor) and shows it again: the page pauses while hidden
        # and draws again when shown, with the monitor caught up
        hidden_at = probe.now()
        host.ask('hide')
        hidden = probe.wait('^hidden$', 10, since=hidden_at) is not None
        shown_at = probe.now()
        host.ask('show')
        shown = probe.wait('^shown$', 10, since=shown_at) is not None
        caught_up = probe.wait('^call windowMonitor', 10, since=shown_at) is not None
        problems = [] if hidden and shown and caught_up else \
            [f'helper saw hidden {hidden}, shown {shown}; monitor after showing {caught_up}']
        shot = os.path.join(SHOTS, 'tolvane-window-vst3-shown-again.png')
        check_page(shot, probe, 'vst3-hidden-then-shown-page', display)
        result('vst3-hidden-then-shown', not problems, '; '.join(problems))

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


def smallest_scale_test(display):
    """A user who chose the smallest scale (0.45): in the real web view the page's text shrinks with
    it, so nothing overlaps and the lowest row is inside the window (a web view's smallest font
    size once kept zoomed text large: "5.0 ms250 ms", the lower rows cut)."""
    data = os.path.join(WORK, 'small-data')
    os.makedirs(os.path.join(data, 'Quendal', 'Tolvane'), exist_ok=True)
    with open(os.path.join(data, 'Quendal', 'Tolvane', 'window-storage.txt'), 'w') as f:
        f.write('tolvaneWindowScale\t' + base64.b64encode(b'0.45').decode() + '\n')  # values travel as Base64
    probe = Probe(os.path.join(WORK, 'small-probe.log'))
    host = Vst3Host(display, probe.path, 'small-host.log', data)
    try:
        host.ask('open')
        problems = [] if probe.wait('page-text', 60) else ['no page']
        # the window takes the page's size request; the text is measured after the window's last resize
        end, fit, size = time.time() + 30, None, None
        while time.time() < end and not problems:
            host.ask('wait 500')
            size = host.value('window')[2:]
            found = probe.last('page-fit ')
            fit = json.loads(found.split(' ', 1)[1]) if found else None
            asked = probe.last('posted plugin size')
            wanted = asked.split()[-2:] if asked else ['558', '387']
            if size == wanted and fit and [str(fit['width']), str(fit['height'])] == size:
                break
        shot = os.path.join(SHOTS, 'tolvane-window-vst3-scale-0.45.png')
        subprocess.run([os.path.join(TOOLS, 'window_shot'), shot], env=display.env, check=True)
        # the width of scale 0.45; the height the page asked for (its content may be a little taller)
        if not problems and (size != wanted or size[0] != '558'):
            problems.append(f'the window is {size}, not the {wanted} the page asked for at scale 0.45')
        if not problems and not fit:
            problems.append('the page did not report how its text fits')
        elif not problems:
            print(f'  scale 0.45: {fit["pieces"]} pieces of text, lowest edge {fit["bottom"]:.1f} of {fit["height"]}, '
                  f'rightmost {fit["right"]:.1f} of {fit["width"]}')
            if fit['overlaps']:
                problems.append(f'{fit["overlaps"]} pieces of text overlap, e.g. {fit["first"]}')
            if fit['bottom'] > fit['height'] or fit['right'] > fit['width']:
                problems.append(f'text reaches {fit["right"]:.1f} x {fit["bottom"]:.1f}, outside the window')
        result('vst3-smallest-scale-fits', not problems, '; '.join(problems))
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
    end = time.time() + 15  # WebKit's processes see the helper gone late on a busy machine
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
            if probe.wait('page-text', 60) is None:
                return result('standalone-editor-page', False, 'no page')
            time.sleep(0.6)
            shot = os.path.join(SHOTS, 'tolvane-window-standalone.png')
            check_page(shot, probe, 'standalone-editor-page', display)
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


def window_tree(display, window):
    """(id, width, height) of a window and every window below it, in xwininfo's order."""
    text = subprocess.run(['xwininfo', '-tree', '-id', window], env=display.env, capture_output=True,
                          text=True).stdout
    own = re.search(r'Width: (\d+).*?Height: (\d+)', text, re.S)
    tree = [(window, int(own.group(1)), int(own.group(2)))] if own else []
    for found in re.finditer(r'^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+', text, re.M):
        tree.append((found.group(1), int(found.group(2)), int(found.group(3))))
    return tree


def jalv_window(display):
    """jalv's top window (its title is the plug-in's name)."""
    found = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--class', 'jalv'], env=display.env,
                           capture_output=True, text=True, timeout=20).stdout.split()
    sizes = [(w, window_tree(display, hex(int(w)))[0]) for w in found]
    sizes = [(w, t) for w, t in sizes if t[1] > 100]
    return hex(int(sizes[0][0])) if sizes else None


def helper_window(display, top):
    """The helper's window inside jalv's: the one the web view helper's class names."""
    text = subprocess.run(['xwininfo', '-tree', '-id', top], env=display.env, capture_output=True,
                          text=True).stdout
    found = re.search(r'^\s+(0x[0-9a-f]+) "Tolvane": \("tolvane-webview".*?(\d+)x(\d+)\+', text, re.M)
    return (found.group(1), int(found.group(2)), int(found.group(3))) if found else None


def page_colours(shot_path, box):
    """Problems with the page's theme colours anywhere inside box of a screenshot (the zoom decides
    where); every second pixel each way is enough and keeps it quick."""
    shot = Shot(shot_path)
    wanted = [('salmon', SALMON, 200, 24), ('teal', TEAL, 200, 24), ('purple', PURPLE, 100, 24),
              ('dark ground', GROUND, 12000, 12)]
    counts = [0] * len(wanted)
    x0, y0, x1, y1 = box
    for y in range(y0, min(y1, shot.height), 2):
        for x in range(x0, min(x1, shot.width), 2):
            pixel = shot.pixel(x, y)
            for i, (_, colour, _, tolerance) in enumerate(wanted):
                if near(pixel, colour, tolerance):
                    counts[i] += 1
    return [f'{label}: {found} sampled pixels near {colour}, wanted {least}'
            for (label, colour, least, _), found in zip(wanted, counts) if found < least]


def painted(display, shot, box, timeout=20):
    """Screenshots of the screen until the page's colours show (a busy machine paints late); the
    problems of the last one."""
    end = time.time() + timeout
    while True:
        # the whole screen: a window's own image can miss what the helper draws inside it
        subprocess.run([os.path.join(TOOLS, 'window_shot'), shot], env=display.env, check=True)
        problems = page_colours(shot, box)
        if not problems or time.time() > end:
            return problems
        time.sleep(0.5)


def lv2_tests(display):
    """The LV2 editor in jalv.gtk3 (embedded through suil): the page, not jalv's sliders, at the
    editor's size, following jalv's window when it is resized."""
    probe = Probe(os.path.join(WORK, 'lv2-probe.log'))
    bundles = os.path.join(WORK, 'lv2')
    os.makedirs(bundles, exist_ok=True)
    if not os.path.exists(os.path.join(bundles, 'Tolvane.lv2')):
        os.symlink(os.path.join(BIN, 'Tolvane.lv2'), os.path.join(bundles, 'Tolvane.lv2'))
    home = os.path.join(WORK, 'lv2-home')
    os.makedirs(home, exist_ok=True)
    with JackServer(WORK) as jack:
        env = dict(display.env, **jack.env, LV2_PATH=bundles, HOME=home, XDG_DATA_HOME=os.path.join(home, 'data'),
                   XDG_CONFIG_HOME=os.path.join(home, 'config'), TOLVANE_WEBVIEW_PROBE=probe.path)
        log = open(os.path.join(WORK, 'jalv.log'), 'w')
        # jalv reads commands from its input and quits when it closes: hold a pipe open
        jalv = subprocess.Popen(['jalv.gtk3', 'urn:quendal:tolvane'], env=env, stdin=subprocess.PIPE, stdout=log,
                                stderr=log)
        try:
            text = probe.wait('page-text', 60)
            top = jalv_window(display)
            helper = helper_window(display, top) if top else None
            shot = os.path.join(SHOTS, 'tolvane-window-lv2-jalv.png')
            box = (0, 0) + tuple(window_tree(display, top)[0][1:]) if top else (0, 0, 1240, 885)
            colour_problems = painted(display, shot, box)
            problems = [] if text and 'TOLVANE' in text else [f'no page text: {text!r}']
            if helper is None:
                problems.append('no helper window inside jalv\'s window (jalv showed its own controls?)')
            # the page's first size request tells the size it was first laid out in
            # (a page content with that size asks for nothing: then the window kept it)
            first = next((rest for _, rest in probe.entries() if rest.startswith('posted plugin size')), '')
            opened = first.split()[3:5] if first else [str(v) for v in helper[1:]] if helper else []
            if opened != ['1240', '860']:
                problems.append(f'the editor opened at {opened}, not 1240 x 860')
            problems += colour_problems
            result('lv2-jalv-editor-page', not problems, '; '.join(problems))

            # the user makes jalv's window larger: the editor's window follows the space jalv gives
            # it (jalv's plug window), whatever the page asks for afterwards
            settled, before, last = None, helper, None
            if top:
                subprocess.run(['xdotool', 'windowsize', top, '1500', '1100'], env=display.env, check=False)
                end = time.time() + 10
                while time.time() < end:
                    tree = window_tree(display, top)
                    sizes = {w: (width, height) for w, width, height in tree}
                    now = helper_window(display, top)
                    ids = [w for w, _, _ in tree]
                    # the helper's window, ours above it, jalv's plug above that
                    plug = sizes[ids[ids.index(now[0]) - 2]] if now and now[0] in ids else None
                    current = (now[1:] if now else None, plug)
                    if current == last and plug and current[0] == plug and plug[0] > 1240:
                        settled = current
                        break
                    last = current
                    time.sleep(0.3)
            # the page draws into the new size
            shot = os.path.join(SHOTS, 'tolvane-window-lv2-jalv-larger.png')
            box = (0, 0) + tuple(window_tree(display, top)[0][1:]) if top else (0, 0, 1500, 1100)
            colour_problems = painted(display, shot, box)
            problems = [] if settled else [f'the editor\'s window {last[0]} did not follow jalv\'s {last[1]} '
                                           f'(it opened at {before[1:] if before else None})']
            problems += colour_problems
            result('lv2-jalv-editor-follows', not problems, '; '.join(problems))
        finally:
            jalv.stdin.close()
            try:
                jalv.wait(10)
            except subprocess.TimeoutExpired:
                jalv.kill()
                jalv.wait()
            log.close()


def main():
    os.makedirs(WORK, exist_ok=True)
    os.makedirs(SHOTS, exist_ok=True)
    with VirtualDisplay(WORK) as display:
        vst3_tests(display)
        smallest_scale_test(display)
        host_death_test(display)
        standalone_test(display)
        lv2_tests(display)


if __name__ == '__main__':
    main()
