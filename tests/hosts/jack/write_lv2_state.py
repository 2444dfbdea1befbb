#!/usr/bin/env python3
"""Writes an LV2 state folder (for `jalv -l`) from the fixture: the framework keeps each state as
<urn:distrho:KEY>, and the control ports take the test's parameter values.

usage: write_lv2_state.py STATES.json PLUGIN_URI DIR
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from make_fixture import TEST_PARAMS  # noqa: E402

PORT_VALUES = {symbol: value for symbol, _, value in TEST_PARAMS}


def literal(text):
    return '"%s"' % text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n').replace('\r', '\\r')


def main(fixture_path, uri, folder):
    fixture = json.load(open(fixture_path))
    os.makedirs(folder, exist_ok=True)
    prefixes = ('@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n'
                '@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
                '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n'
                '@prefix state: <http://lv2plug.in/ns/ext/state#> .\n')
    with open(os.path.join(folder, 'manifest.ttl'), 'w') as f:
        f.write(prefixes + '<state.ttl> a pset:Preset ; lv2:appliesTo <%s> ; rdfs:seeAlso <state.ttl> .\n' % uri)
    ports = ' ,\n  '.join('[ lv2:symbol "%s" ; pset:value %s ]' % (k, float(v)) for k, v in PORT_VALUES.items())
    states = ' ;\n  '.join('<urn:distrho:%s> %s' % (k, literal(v)) for k, v in sorted(fixture.items()))
    with open(os.path.join(folder, 'state.ttl'), 'w') as f:
        f.write(prefixes + '<> a pset:Preset ; lv2:appliesTo <%s> ;\n  lv2:port %s ;\n  state:state [\n  %s ] .\n'
                % (uri, ports, states))


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
