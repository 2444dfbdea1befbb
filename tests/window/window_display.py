"""What the window tests and the benchmark run in: a virtual X display (Xvfb), a JACK server on
the dummy driver, the helper's probe trace, and process checks."""
import os
import re
import subprocess
import time


def now_ms():
    """The clock of the helper's probe lines (CLOCK_MONOTONIC, milliseconds)."""
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0


class VirtualDisplay:
    """Xvfb on a free display number, large enough that the page shows at scale 1."""

    def __init__(self, work, size='2560x1600x24'):
        self.work, self.size = work, size

    def __enter__(self):
        self.log = open(os.path.join(self.work, 'xvfb.log'), 'w')
        for number in range(70, 100):
            if os.path.exists(f'/tmp/.X{number}-lock') or os.path.exists(f'/tmp/.X11-unix/X{number}'):
                continue
            self.process = subprocess.Popen(['Xvfb', f':{number}', '-screen', '0', self.size, '-nolisten', 'tcp'],
                                            stdout=self.log, stderr=self.log)
            end = time.time() + 10
            while time.time() < end and self.process.poll() is None:
                if os.path.exists(f'/tmp/.X11-unix/X{number}'):
                    break
                time.sleep(0.05)
            if self.process.poll() is None:
                break
        else:
            raise RuntimeError('Xvfb did not start')
        self.name = f':{number}'
        runtime = os.path.join(self.work, 'runtime')
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=self.name, XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE='1')
        os.environ.update(DISPLAY=self.name, XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE='1')
        return self

    def __exit__(self, *error):
        self.process.terminate()
        self.process.wait()
        self.log.close()


class JackServer:
    """jackd on the dummy driver under a name no other run is using (as tests/hosts/jack does)."""

    def __init__(self, work):
        self.work = work

    def __enter__(self):
        base = dict(os.environ, JACK_NO_AUDIO_RESERVATION='1', JACK_NO_START_SERVER='1')
        for n in range(1, 5):
            self.env = dict(base, JACK_DEFAULT_SERVER=f'tolvane-window-test-{n}')
            if subprocess.run(['jack_lsp'], env=self.env, capture_output=True).returncode == 0:
                continue
            self.log = open(os.path.join(self.work, 'jackd.log'), 'w')
            self.process = subprocess.Popen(['jackd', '-n', self.env['JACK_DEFAULT_SERVER'], '-d', 'dummy', '-r',
                                             '48000', '-p', '512'], env=self.env, stdout=self.log, stderr=self.log)
            if subprocess.run(['jack_wait', '-w', '-t', '10'], env=self.env, capture_output=True).returncode == 0:
                self.env = {k: v for k, v in self.env.items() if k.startswith('JACK_')}
                return self
            raise RuntimeError('jackd did not start')
        raise RuntimeError('no free JACK server name')

    def __exit__(self, *error):
        self.process.terminate()
        try:
            self.process.wait(3)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


class Probe:
    """The trace the helper writes when TOLVANE_WEBVIEW_PROBE names a file."""

    def __init__(self, path):
        self.path = path
        if os.path.exists(path):
            os.remove(path)

    @staticmethod
    def now():
        return now_ms()

    def entries(self):
        try:
            with open(self.path, encoding='utf-8', errors='replace') as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            stamp, _, rest = line.partition(' ')
            try:
                out.append((float(stamp), rest))
            except ValueError:
                pass
        return out

    def wait(self, pattern, timeout, since=0.0):
        end = time.time() + timeout
        while time.time() < end:
            for stamp, rest in self.entries():
                if stamp > since and re.search(pattern, rest):
                    return rest
            time.sleep(0.05)
        return None

    def first(self, prefix, since=0.0):
        return next((stamp for stamp, rest in self.entries() if stamp > since and rest.startswith(prefix)), None)

    def last(self, prefix):
        found = [rest for _, rest in self.entries() if rest.startswith(prefix)]
        return found[-1] if found else None


def helper_children(pid):
    """The processes whose parent is pid."""
    children = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(')') + 2:].split()
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


def alive(pid):
    """Running and not a zombie."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rfind(')') + 2] != 'Z'
