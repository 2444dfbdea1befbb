#!/usr/bin/env python3
"""The plug-in state and parameter values the host tests set and expect back.

usage: make_fixture.py OUT_DIR
Writes OUT_DIR/states.json, mapping state keys to their exact texts, and OUT_DIR/params.lua, the
parameter values by name for the Ardour scripts. source0 is a stereo 440 Hz sine, source1 a mono
880 Hz square (1 s each at 48 kHz, whole periods so they loop cleanly); "settings" holds one
2-bar Crossfade from source0 to source1.
"""
import base64
import json
import math
import os
import struct
import sys

RATE = 48000
TRANSITION_BARS = 2

# (symbol, name, value): the values set before saving. Timing stays at "Sync to song" and Length
# Unit at "Bars" so the morph follows the song's tempo; Play Mode "Once" rests on the second sound.
TEST_PARAMS = [
    ('morph', 'Morph', 0.37), ('sync', 'Timing', 0), ('playMode', 'Play Mode', 2),
    ('lengthUnit', 'Length Unit', 0), ('keysTranspose', 'Keys transpose', 0), ('attack', 'Attack', 20),
    ('release', 'Release', 400), ('mix', 'Mix', 0.6), ('width', 'Width', 1.5), ('outputLevel', 'Output', -3),
]


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode('ascii')


def floats(samples) -> bytes:
    return struct.pack('<%df' % len(samples), *samples)


def sound_text(sound_id, name, left, right=None):
    """The sound state text as the plug-in writes it: six lines, the last empty for mono."""
    lines = [sound_id, b64(name.encode('utf-8')), str(RATE), '2' if right else '1',
             b64(floats(left)), b64(floats(right)) if right else '']
    return '\n'.join(lines)


def sine(freq, gain, phase=0.0):
    return [gain * math.sin(2 * math.pi * freq * i / RATE + phase) for i in range(RATE)]


def square(freq, gain):
    # sign of a sine, nudged so a sample that lands on zero takes a side
    return [gain if math.sin(2 * math.pi * freq * (i + 0.25) / RATE) >= 0 else -gain for i in range(RATE)]


def settings_text():
    # the settings carry engine values: "sync" is 1 when following the song
    engine = {sym: (1 - v if sym == 'sync' else v) for sym, _, v in TEST_PARAMS}
    lines = ['param %s %g' % (sym, engine[sym]) for sym, _, _ in TEST_PARAMS]
    lines += ['source 0 1 1 1 0', 'source 0 1 1 1 0']
    lines.append('transition %d 0 0 1' % TRANSITION_BARS)
    return '\n'.join(lines)


def patch_text():
    patch = {'patch': {'morph': 0.37, 'sources': [{'id': 'file-sine-440'}, {'id': 'file-square-880'}],
                       'transitions': [{'length': TRANSITION_BARS, 'type': 'crossfade'}]},
             'presetName': 'Host test \u2013 crossfade', 'category': 'Test', 'edited': True}
    return b64(json.dumps(patch, separators=(',', ':')).encode('utf-8'))


def fixture():
    return {
        'patch': patch_text(),
        'settings': b64(settings_text().encode('utf-8')),
        'source0': sound_text('file-sine-440', 'Sine 440 \u2013 stereo', sine(440, 0.5), sine(440, 0.4, 0.5)),
        'source1': sound_text('file-square-880', 'Square 880', square(880, 0.3)),
    }


def params_lua():
    rows = ''.join('  ["%s"] = %r,\n' % (name, value) for _, name, value in TEST_PARAMS)
    return 'return {\n%s}\n' % rows


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], 'states.json'), 'w') as f:
        json.dump(fixture(), f)
    with open(os.path.join(sys.argv[1], 'params.lua'), 'w') as f:
        f.write(params_lua())
