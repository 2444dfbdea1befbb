#!/usr/bin/env python3
"""The LV2 bundle's factory presets against the one source of truth: presets.ttl holds, for each
preset of presets/factory-presets.json in order, its name, its "patch" state (the preset's patch
and name), its "settings" state (the settings text the shared patch vectors give for it) and its
sources' built-in sounds, and no state for a slot it does not use; the manifest lists the sixteen
names in order.
usage: lv2_presets_check.py BUNDLE_DIR SOURCE_DIR"""
import base64
import json
import re
import sys

STATE = re.compile(r'<urn:distrho:(\w+)>\s*(?:"""(.*?)"""|"([^"]*)")', re.S)


def presets_of(ttl):
    blocks = re.split(r'\n(?=<urn:quendal:tolvane#preset\d{3}>)', ttl)
    out = {}
    for block in blocks:
        head = re.match(r'<urn:quendal:tolvane#preset(\d{3})>', block)
        if head:
            out[int(head.group(1))] = {m.group(1): m.group(2) if m.group(2) is not None else m.group(3)
                                       for m in STATE.finditer(block)}
    return out


def main():
    bundle, source = sys.argv[1], sys.argv[2]
    presets = json.load(open(f'{source}/presets/factory-presets.json'))['presets']
    vectors = {c['name']: c['settings'] for c in json.load(open(f'{source}/tests/vectors/patch-settings.json'))['cases']}
    manifest = open(f'{bundle}/manifest.ttl').read()
    labels = re.findall(r'<urn:quendal:tolvane#preset\d{3}>\s*a pset:Preset ;.*?rdfs:label "([^"]*)"', manifest, re.S)
    problems = []
    if labels != [p['name'] for p in presets]:
        problems.append(f'manifest names {labels}')
    stored = presets_of(open(f'{bundle}/presets.ttl').read())
    if len(stored) != len(presets):
        problems.append(f'{len(stored)} presets in presets.ttl')
    for number, preset in enumerate(presets, 1):
        states = stored.get(number, {})
        name = preset['name']
        settings = base64.b64decode(states.get('settings', '')).decode()
        if settings != vectors.get('factory: ' + name):
            problems.append(f'{name}: settings state differs from the patch vectors')
        record = json.loads(base64.b64decode(states.get('patch', '')) or b'null')
        if not record or record.get('patch') != preset['patch'] or record.get('presetName') != name:
            problems.append(f'{name}: patch state is not the preset')
        sources = preset['patch']['sources']
        for slot in range(8):
            key = f'source{slot}'
            if slot >= len(sources):
                # a state for a slot the preset leaves unused would empty the user's sound there
                if key in states:
                    problems.append(f'{name}: sets {key}, which it does not use')
                continue
            text = states.get(key, '')
            want = sources[slot]['sample']['id']
            if text.split('\n', 1)[0] != want:
                problems.append(f'{name}: {key} holds "{text[:40]}", not {want}')
    for p in problems:
        print('  ' + p)
    print(f'  {len(stored)} presets in presets.ttl ({len(open(bundle + "/presets.ttl", "rb").read()) // 1024} KiB), '
          f'{len(labels)} in the manifest')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
