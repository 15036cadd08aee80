#!/usr/bin/env python3
"""The file work of tests/daw/ardour-test.sh, with nothing beyond Python's standard library:

  daw.py input WAV CHANNELS SAMPLES       a test signal: an impulse, tones and noise, different on every channel
  daw.py impulse WAV CHANNELS RATE TAPS   an impulse response: a direct sound and a decaying ring, per channel
  daw.py patch SESSION_DIR TRACK STATE WAV   (STATE "-": the input alone, for a plug-in given its state otherwise)
        writes WAV's channels into the files of TRACK's input region, turns the region's fades off, and gives the
        track's plug-in STATE (an XML state document as `parvelin load --state-out` writes it)
  daw.py compare REFERENCE_WAV BOUNCE_0.wav BOUNCE_1.wav ...
        exit 0 when every channel bounced equals the reference's channel bit for bit
  daw.py settings FILE LAYOUT STATE
        the Standalone's settings file: the layout, JACK's "system" as its device, and STATE as its correction
  daw.py lv2-preset BUNDLE_DIR PLUGIN_URI LABEL STATE
        an LV2 preset bundle that gives the plug-in at PLUGIN_URI the state STATE, as the framework's LV2 state holds it
  daw.py compare-raw REFERENCE_WAV RESULT_RAW
        exit 0 when the result (headerless interleaved 32-bit float, the reference's channel count) equals the
        reference bit for bit
  daw.py compare-shifted REFERENCE_WAV RECORDED_WAV [CHANNELS [TOLERANCE]]
        exit 0 when the recording holds the reference, bit for bit on every channel, after some whole delay;
        CHANNELS ("1,2,4") names the reference channel each recorded one is, when not all in order, and TOLERANCE
        allows that much difference on each sample
"""

import base64
import math
import re
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

FLOAT_FORMAT = 3
EXTENSIBLE = 0xFFFE


def read_wav(path):
    """(channels, rate, frames as lists of raw 32-bit float words per channel) of a 32-bit float WAV."""
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path}: no format or data")
    tag, channels, rate, _, _, bits = fmt
    if tag not in (FLOAT_FORMAT, EXTENSIBLE) or bits != 32:
        sys.exit(f"{path}: not 32-bit float (format {tag}, {bits} bits)")
    words = struct.unpack(f"<{len(samples) // 4}I", samples[:len(samples) // 4 * 4])
    return channels, rate, [list(words[c::channels]) for c in range(channels)]


def write_wav(path, rate, channels):
    """A 32-bit float WAV of these channels, each a list of raw float words."""
    frames = len(channels[0])
    interleaved = [channels[c][i] for i in range(frames) for c in range(len(channels))]
    body = struct.pack(f"<{len(interleaved)}I", *interleaved)
    n = len(channels)
    fmt = struct.pack("<HHIIHH", FLOAT_FORMAT, n, rate, rate * 4 * n, 4 * n, 32)
    fact = struct.pack("<I", frames)
    riff = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<I", 4) + fact
    riff += b"data" + struct.pack("<I", len(body)) + body
    Path(path).write_bytes(b"RIFF" + struct.pack("<I", len(riff)) + riff)


def float_word(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def make_input(path, channels, frames):
    state = 12345
    out = []
    for c in range(channels):
        words = []
        for i in range(frames):
            state = (state * 1103515245 + 12345) % 2**31
            noise = (state / 2**31 - 0.5) * 0.2
            tone = 0.25 * math.sin(2 * math.pi * (60 + 97 * c) * i / 48000) + 0.1 * math.sin(2 * math.pi * 3150 * i / 48000)
            words.append(float_word(1.0 if i == 0 else tone + noise))
        out.append(words)
    write_wav(path, 48000, out)


def processor_state(state_path):
    """The framework's binary form of an XML state document: a marker, the text's length, the text."""
    xml = Path(state_path).read_bytes().rstrip(b"\0") + b"\0"
    return struct.pack("<II", 0x21324356, len(xml)) + xml


def vst3_chunk(class_id, component_state):
    """A VST3 preset stream, as Ardour keeps a plug-in's state: header, the component's state, the chunk list."""
    header = b"VST3" + struct.pack("<i", 1) + class_id.encode("ascii") + struct.pack("<q", 48 + len(component_state))
    chunk_list = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", 48, len(component_state))
    return header + component_state + chunk_list


def patch(session_dir, track, state_path, wav_path):
    session_dir = Path(session_dir)
    session_file = session_dir / "daw.ardour"
    text = session_file.read_text()
    root = ET.fromstring(text)

    # The input region's files, found through the region's sources.
    region = next(r for r in root.iter("Region") if r.get("name") == f"input-{track}")
    sources = {s.get("id"): s.get("name") for s in root.iter("Source")}
    channels, rate, data = read_wav(wav_path)
    if int(region.get("channels")) != channels:
        sys.exit(f"{track}: the region has {region.get('channels')} channels, the input {channels}")
    audio = next(session_dir.glob("interchange/*/audiofiles"))
    for c in range(channels):
        write_wav(audio / sources[region.get(f"source-{c}")], rate, [data[c]])

    # The input plays as it is: no fades on any region.
    text = re.sub(r'fade-(in|out)-active="1"', r'fade-\1-active="0"', text)

    # The plug-in's state, inside a VST3 preset stream; an LV2 plug-in's comes from a preset ("-" here).
    if state_path == "-":
        session_file.write_text(text)
        return

    component = processor_state(state_path)
    route = next(r for r in root.iter("Route") if r.get("name") == track)
    processor = next(p for p in route.iter("Processor") if p.get("type") == "vst3")
    old = processor.find("vst3/chunk").text
    new = base64.b64encode(vst3_chunk(processor.get("unique-id"), component)).decode("ascii")
    # Two tracks with the same plug-in start with the same state: the one after this track's route is its own.
    route_at = re.search(rf'<Route [^>]*name="{re.escape(track)}"', text)
    at = text.find(old, route_at.start()) if route_at else -1
    if at < 0:
        sys.exit(f"{track}: the plug-in's state is not where it was expected")
    session_file.write_text(text[:at] + new + text[at + len(old):])


def framework_base64(data):
    """Binary data as the framework's own base64 text (MemoryBlock::toBase64Encoding): the byte count, a dot, then
    six bits a character, least significant first, from its own alphabet."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(alphabet[(value >> (6 * i)) & 63] for i in range(len(data) * 8 // 6 + 3))


def standalone_settings(path, layout, state_path):
    state = framework_base64(processor_state(state_path))
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_text(f"""<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="parvelinLayout" val="{layout}"/>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="filterState" val="{state}"/>
</PROPERTIES>
""")


def compare_shifted(reference, recorded, picks=None, tolerance=None):
    channels, _, expected = read_wav(reference)
    if picks:
        expected = [expected[int(p) - 1] for p in picks.split(",")]
        channels = len(expected)
    got_channels, _, got = read_wav(recorded)
    if got_channels < channels:
        print(f"{got_channels} channels recorded, the reference has {channels}")
        return 1
    n = len(expected[0])
    if tolerance is not None:
        limit = float(tolerance)
        as_floats = lambda words: struct.unpack(f"<{len(words)}f", struct.pack(f"<{len(words)}I", *words))
        expected_values = [as_floats(e) for e in expected]
        got_values = [as_floats(g) for g in got]
        for delay in range(len(got[0]) - n + 1):
            if all(abs(a - b) <= limit for c in range(channels)
                   for a, b in zip(got_values[c][delay:delay + n], expected_values[c])):
                print(f"every channel equals the reference within {limit:g}, {delay} samples late")
                return 0
    for delay in range(len(got[0]) - n + 1):
        if all(got[c][delay:delay + n] == expected[c] for c in range(channels)):
            print(f"every channel equals the reference bit for bit, {delay} samples late")
            return 0
    # Name the closest miss: the delay where channel 0 starts as the reference does.
    first = next((i for i, w in enumerate(expected[0]) if w != 0), 0)
    delay = next((d for d in range(len(got[0]) - n + 1) if got[0][d + first] == expected[0][first]), None)
    print(f"no delay makes the recording equal the reference (channel 0 lines up at {delay})")
    if delay is not None:
        for c in range(channels):
            for i in range(n):
                if got[c][delay + i] != expected[c][i]:
                    fa, fb = (struct.unpack("<f", struct.pack("<I", w))[0] for w in (got[c][delay + i], expected[c][i]))
                    print(f"  channel {c}, sample {i}: recorded {fa!r}, expected {fb!r}")
                    break
    return 1


def compare(reference, bounces):
    channels, _, expected = read_wav(reference)
    if len(bounces) != channels:
        print(f"{len(bounces)} channels bounced, the reference has {channels}")
        return 1
    for c, path in enumerate(bounces):
        _, _, got = read_wav(path)
        got = got[0]
        if len(got) != len(expected[c]):
            print(f"channel {c}: {len(got)} samples bounced, {len(expected[c])} expected")
            return 1
        for i, (a, b) in enumerate(zip(got, expected[c])):
            if a != b:
                fa, fb = (struct.unpack("<f", struct.pack("<I", w))[0] for w in (a, b))
                print(f"channel {c}, sample {i}: bounced {fa!r}, expected {fb!r}")
                return 1
    return 0


def compare_raw(reference, result):
    channels, _, expected = read_wav(reference)
    data = Path(result).read_bytes()
    words = struct.unpack(f"<{len(data) // 4}I", data[:len(data) // 4 * 4])
    got = [list(words[c::channels]) for c in range(channels)]
    for c in range(channels):
        if len(got[c]) != len(expected[c]):
            print(f"channel {c}: {len(got[c])} samples, {len(expected[c])} expected")
            return 1
        for i, (a, b) in enumerate(zip(got[c], expected[c])):
            if a != b:
                fa, fb = (struct.unpack("<f", struct.pack("<I", w))[0] for w in (a, b))
                print(f"channel {c}, sample {i}: got {fa!r}, expected {fb!r}")
                return 1
    return 0


def lv2_preset(bundle, plugin_uri, label, state_path):
    """A preset whose state is the processor's state as the framework's LV2 wrapper stores it: its binary form in
    the framework's base64, under the plug-in's "StateString" key."""
    state = framework_base64(processor_state(state_path))
    # One preset a label: several bundles of them may sit side by side on the host's path.
    urn = "urn:parvelin-test:preset:" + re.sub(r"[^A-Za-z0-9]", "-", label)
    bundle = Path(bundle)
    bundle.mkdir(parents=True, exist_ok=True)
    prefixes = """@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
"""
    (bundle / "manifest.ttl").write_text(prefixes + f"""
<{urn}>
    a pset:Preset ;
    lv2:appliesTo <{plugin_uri}> ;
    rdfs:seeAlso <preset.ttl> .
""")
    (bundle / "preset.ttl").write_text(prefixes + f"""
<{urn}>
    a pset:Preset ;
    lv2:appliesTo <{plugin_uri}> ;
    rdfs:label "{label}" ;
    state:state [
        <{plugin_uri}:StateString> "{state}"
    ] .
""")


def make_impulse(path, channels, rate, taps):
    out = []
    for c in range(channels):
        words = []
        for i in range(taps):
            t = i / rate
            ring = 0.2 * math.exp(-t * 400.0) * math.sin(2 * math.pi * (90 + 40 * c) * t)
            words.append(float_word((0.7 if i == 3 + c else 0.0) + ring))
        out.append(words)
    write_wav(path, rate, out)


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "input":
        make_input(args[0], int(args[1]), int(args[2]))
    elif command == "impulse":
        make_impulse(args[0], int(args[1]), int(args[2]), int(args[3]))
    elif command == "patch":
        patch(*args)
    elif command == "compare":
        sys.exit(compare(args[0], args[1:]))
    elif command == "settings":
        standalone_settings(*args)
    elif command == "lv2-preset":
        lv2_preset(*args)
    elif command == "compare-raw":
        sys.exit(compare_raw(*args))
    elif command == "compare-shifted":
        sys.exit(compare_shifted(*args))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
