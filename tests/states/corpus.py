#!/usr/bin/env python3
"""The saved-state corpus' helpers.

corpus.py hash WAV               the SHA-256 of a WAV file's sample data (its header aside)
corpus.py fields OLD.xml NEW.xml  every field the old state held that the new one (the old one restored and saved
                                  again) lost or changed, one a line; nothing when none
"""
import hashlib
import sys
import xml.etree.ElementTree as ET


def wav_data(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if tag == b"data":
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise SystemExit(f"{path}: no data chunk")


def document(path):
    text = open(path, "rb").read()
    # A state as a host holds it may carry the framework's binary wrapping; the XML starts at its first '<'.
    return ET.fromstring(text[text.index(b"<"):].rstrip(b"\0"))


def keyed(parent):
    """The children that carry a correction, by tag and channel index."""
    out = {}
    for child in parent:
        if child.tag in ("CHANNEL", "IMPULSE", "MEASUREMENT", "FILTER", "PHASE", "SET", "PARAM"):
            key = (child.tag, child.get("index", child.get("id", child.get("name", ""))))
            n = sum(1 for k in out if k[:2] == key)
            out[key + (n,)] = child
    return out


def compare(old, new, where, lost):
    for name, value in old.attrib.items():
        if name == "version":
            continue  # a state saved again is in the newest layout
        if new.get(name) != value:
            lost.append(f"{where}: {name}={value!r} became {new.get(name)!r}")
    if (old.text or "").strip() != (new.text or "").strip():
        lost.append(f"{where}: its text changed")
    new_children = keyed(new)
    for key, child in keyed(old).items():
        if key not in new_children:
            lost.append(f"{where}/{key[0]}[{key[1]}] is gone")
        else:
            compare(child, new_children[key], f"{where}/{key[0]}[{key[1]}]", lost)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "hash":
        print(hashlib.sha256(wav_data(sys.argv[2])).hexdigest()[:16])
    elif len(sys.argv) == 4 and sys.argv[1] == "fields":
        old, new = document(sys.argv[2]), document(sys.argv[3])
        lost = []
        for tag in ("REW",):
            o, n = old.find(tag), new.find(tag)
            if o is not None:
                if n is None:
                    lost.append(f"{tag} is gone")
                else:
                    compare(o, n, tag, lost)
        print("\n".join(lost))
    else:
        raise SystemExit(__doc__)


main()
