#!/usr/bin/env python3
"""Checks of the Ardour VST3 test, on the phase logs and the saved session files.

usage:
  check_session.py params PHASE1.log               ten named parameters as in the table, all
                                                   automatable, only the two MIDI controllers
                                                   per channel besides them
  check_session.py values STATES.json LOG:SESSION...
                                                   each reloaded phase printed the test values,
                                                   and its saved session holds the fixture's state
                                                   texts byte for byte and the same parameters
"""
import json
import os
import re
import sys

import session_state

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from make_fixture import TEST_PARAMS  # noqa: E402

# name: (minimum, maximum, default) as the plug-in publishes them
TABLE = {
    'Morph': (0, 1, 0), 'Timing': (0, 1, 0), 'Play Mode': (0, 2, 0), 'Length Unit': (0, 1, 0),
    'Keys transpose': (0, 1, 1), 'Attack': (1, 2000, 5), 'Release': (5, 4000, 250), 'Mix': (0, 1, 1),
    'Width': (0, 2, 1), 'Output': (-24, 6, 0),
}
# name: (symbol in the plug-in's own stream, value set before the first save)
SET = {name: (symbol, value) for symbol, name, value in TEST_PARAMS}
# the controllers an instrument hears, per channel: 1, 6, 38, 64, 74, 100, 101, 120, 123, channel
# pressure and pitch bend (the program parameter is not among Ardour's inputs)
MIDI_CONTROLLER_PARAMS = 11 * 16


def close(a, b, span):
    return abs(a - b) <= 1e-4 * max(1.0, span)


def check_params(log):
    ok = True
    rows = [line.strip().split('|') for line in open(log) if line.startswith('PARAM|')]
    named = {r[2]: r for r in rows if r[2] != 'hidden'}
    hidden = len(rows) - len(named)
    if list(named) != list(TABLE):
        print('  parameters in order: %s' % list(named)); ok = False
    if hidden != MIDI_CONTROLLER_PARAMS:
        print('  %d hidden parameters, expected %d' % (hidden, MIDI_CONTROLLER_PARAMS)); ok = False
    for name, (lo, hi, default) in TABLE.items():
        r = named.get(name)
        if r is None:
            continue
        got = tuple(float(x) for x in r[3:6])
        if not all(close(g, w, hi - lo) for g, w in zip(got, (lo, hi, default))):
            print('  %s: range/default %s, expected %s' % (name, got, (lo, hi, default))); ok = False
        if r[6] != 'true':
            print('  %s is not automatable' % name); ok = False
    if ok:
        print('  %d parameters with names, ranges and defaults, all automatable; %d controller parameters'
              % (len(named), hidden))
    return ok


def check_values(log):
    ok = True
    values = {m.group(1): float(m.group(2)) for m in re.finditer(r'^VALUE\|([^|]+)\|(\S+)$', open(log).read(), re.M)}
    for name, (_, want) in SET.items():
        lo, hi, _ = TABLE[name]
        if name not in values or not close(values[name], want, hi - lo):
            print('  %s: host reads %s, set %s' % (name, values.get(name), want)); ok = False
    return ok


def check_session(path, fixture):
    ok = True
    states, params = session_state.read_session(path)
    for key, text in fixture.items():
        if states.get(key) != text:
            got = states.get(key)
            print('  %s: state "%s" differs (%s bytes, expected %d)' % (
                path.rsplit('/', 1)[-1], key, 'no' if got is None else len(got), len(text)))
            ok = False
    for name, (symbol, want) in SET.items():
        lo, hi, _ = TABLE[name]
        if symbol not in params or not close(float(params[symbol]), want, hi - lo):
            print('  %s: saved %s = %s, set %s' % (path.rsplit('/', 1)[-1], symbol, params.get(symbol), want))
            ok = False
    return ok


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'params':
        sys.exit(0 if check_params(sys.argv[2]) else 1)
    if len(sys.argv) >= 4 and sys.argv[1] == 'values':
        fixture = json.load(open(sys.argv[2]))
        ok = True
        for pair in sys.argv[3:]:
            log, session = pair.split(':', 1)
            ok &= check_values(log)
            ok &= check_session(session, fixture)
        if ok:
            print('  parameters and %d state texts kept through %d reloads' % (len(fixture), len(sys.argv) - 3))
        sys.exit(0 if ok else 1)
    sys.exit(__doc__)
