#!/usr/bin/env python3
"""Reads and replaces the plug-in state that Ardour keeps in a session file.

Ardour stores a VST3 plug-in's state as <chunk> (Base64) holding a .vstpreset-like container:
"VST3", version (int32), class id (32 ASCII hex), offset of the chunk list (int64), the chunk data,
then "List", a count (int32) and entries of id (4 bytes), offset (int64), size (int64). The "Comp"
chunk is the framework's stream: NUL-separated keys and values, the states between
__dpf_state_begin__ and __dpf_state_end__, the parameters (by symbol) between
__dpf_parameters_begin__ and __dpf_parameters_end__, then the byte 0xFE.

usage: session_state.py inject SESSION.ardour FIXTURE.json   (replaces the states, keeps the rest)
"""
import base64
import json
import re
import struct
import sys

HEADER = 48  # "VST3" + version + class id + list offset


def _chunk_text(xml):
    found = re.findall(r'<chunk>([^<]*)</chunk>', xml)
    if len(found) != 1:
        raise ValueError('expected one plug-in chunk, found %d' % len(found))
    return found[0]


def split_container(raw):
    """Returns (class id, {chunk id: bytes})."""
    if raw[:4] != b'VST3':
        raise ValueError('not a VST3 state container')
    class_id = raw[8:40].decode('ascii')
    list_at = struct.unpack('<q', raw[40:48])[0]
    if raw[list_at:list_at + 4] != b'List':
        raise ValueError('chunk list missing')
    count = struct.unpack('<i', raw[list_at + 4:list_at + 8])[0]
    chunks = {}
    for k in range(count):
        at = list_at + 8 + k * 20
        cid = raw[at:at + 4].decode('ascii')
        offset, size = struct.unpack('<qq', raw[at + 4:at + 20])
        chunks[cid] = raw[offset:offset + size]
    return class_id, chunks


def join_container(class_id, chunks):
    body, entries, offset = b'', [], HEADER
    for cid, data in chunks.items():
        entries.append(cid.encode('ascii') + struct.pack('<qq', offset, len(data)))
        body += data
        offset += len(data)
    head = b'VST3' + struct.pack('<i', 1) + class_id.encode('ascii') + struct.pack('<q', offset)
    return head + body + b'List' + struct.pack('<i', len(entries)) + b''.join(entries)


def parse_stream(comp):
    """The framework stream as (states, parameters), both {key: text}."""
    end = comp.index(b'\xfe')
    parts = comp[:end].split(b'\x00')
    states, params, section = {}, {}, None
    i = 0
    while i < len(parts):
        word = parts[i].decode('utf-8')
        if word in ('__dpf_state_begin__', '__dpf_parameters_begin__'):
            section = states if word == '__dpf_state_begin__' else params
            i += 1
        elif word in ('__dpf_state_end__', '__dpf_parameters_end__'):
            section = None
            i += 1
        elif section is not None and i + 1 < len(parts):
            section[word] = parts[i + 1].decode('utf-8')
            i += 2
        else:
            i += 1
    return states, params


def build_stream(states, params):
    out = [b'__dpf_state_begin__']
    for key in sorted(states):
        out += [key.encode('utf-8'), states[key].encode('utf-8')]
    out += [b'__dpf_state_end__', b'__dpf_parameters_begin__']
    for key, value in params.items():
        out += [key.encode('utf-8'), value.encode('utf-8')]
    out.append(b'__dpf_parameters_end__')
    return b'\x00'.join(out) + b'\x00\xfe\x00'


def read_session(path):
    """(states, parameters) of the one plug-in in an Ardour session file."""
    class_id, chunks = split_container(base64.b64decode(_chunk_text(open(path).read())))
    return parse_stream(chunks['Comp'])


def inject(path, new_states):
    xml = open(path).read()
    class_id, chunks = split_container(base64.b64decode(_chunk_text(xml)))
    states, params = parse_stream(chunks['Comp'])
    states.update(new_states)
    chunks['Comp'] = build_stream(states, params)
    text = base64.b64encode(join_container(class_id, chunks)).decode('ascii')
    xml = re.sub(r'<chunk>[^<]*</chunk>', lambda _: '<chunk>%s</chunk>' % text, xml)
    open(path, 'w').write(xml)


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'inject':
        inject(sys.argv[2], json.load(open(sys.argv[3])))
    else:
        sys.exit(__doc__)
