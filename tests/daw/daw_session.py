"""Edits of Ardour 7 session files that the DAW checks need and Ardour's Lua cannot do:
audio regions from files (the headless session has no import), and the pedal's saved
state as each plug-in format stores it in the session (to read it back or damage it)."""

import base64
import os
import re
import struct
import xml.etree.ElementTree as ET

from daw_audio import read_wav, write_wav

# Ardour 7 counts session time in superclock ticks.
SUPERCLOCK_RATE = 282240000

# The pedal's state blob: magic, text length, XML text, terminator.
STATE_MAGIC = b"VC2!"

# The VST3 state container Ardour writes: 'VST3', version, class id, offset of the chunk
# list; the chunks; then 'List', their count and (id, offset, size) for each.
VST3_HEADER_SIZE = 4 + 4 + 32 + 8

# JUCE's own base64 alphabet, which its LV2 client uses for the state string.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def session_file(session_dir):
    return os.path.join(session_dir, os.path.basename(session_dir) + ".ardour")


def add_regions(session_dir, tracks):
    """Puts one whole-file region at the session start on each named track's playlist,
    from the given WAV ({track name: path}), and sets the session range to the longest."""
    name = os.path.basename(session_dir)
    path = session_file(session_dir)
    tree = ET.parse(path)
    root = tree.getroot()
    ticks_per_sample = SUPERCLOCK_RATE // int(root.get("sample-rate"))
    next_id = int(root.get("id-counter"))

    def new_id():
        nonlocal next_id
        next_id += 1
        return str(next_id)

    audiofiles = os.path.join(session_dir, "interchange", name, "audiofiles")
    longest = 0
    # A track's playlist names the track it was made for: Ardour 7 gives it the track's name,
    # Ardour 8 the name with ".1" after it.
    track_names = {route.get("id"): route.get("name") for route in root.find("Routes").findall("Route")}
    for playlist in root.find("Playlists").findall("Playlist"):
        track = track_names.get(playlist.get("orig-track-id"), playlist.get("name"))
        if track not in tracks:
            continue
        samples, rate = read_wav(tracks[track])
        length = samples.shape[0]
        longest = max(longest, length)
        region = {"name": track, "muted": "0", "opaque": "1", "locked": "0", "whole-file": "1",
                  "start": "a0", "length": f"a{length * ticks_per_sample}@a0", "position-locked": "0",
                  "envelope-active": "0", "default-fade-in": "0", "default-fade-out": "0",
                  "fade-in-active": "0", "fade-out-active": "0", "scale-amplitude": "1", "type": "audio",
                  "layering-index": "0", "channels": str(samples.shape[1])}
        for channel in range(samples.shape[1]):
            file_name = f"{track}-{channel}.wav"
            write_wav(os.path.join(audiofiles, file_name), samples[:, channel], rate)
            source = new_id()
            ET.SubElement(root.find("Sources"), "Source",
                          {"name": file_name, "type": "audio", "flags": "", "id": source, "channel": "0",
                           "natural-position": "a0", "origin": "", "gain": "1", "take-id": "", "captured-for": ""})
            region[f"source-{channel}"] = region[f"master-source-{channel}"] = source
        ET.SubElement(root.find("Regions"), "Region", dict(region, id=new_id()))
        ET.SubElement(playlist, "Region", dict(region, id=new_id(), name=track + ".1", **{"whole-file": "0"}))
    ET.SubElement(root.find("Locations"), "Location",
                  {"id": new_id(), "name": "session", "start": "a0", "end": f"a{longest * ticks_per_sample}",
                   "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    root.set("id-counter", str(next_id + 1))
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def juce_base64_decode(text):
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= JUCE_BASE64.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def juce_base64_encode(data):
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(JUCE_BASE64[(value >> (6 * i)) & 63] for i in range(count))


def _plugin_processor(root, track):
    for route in root.find("Routes").findall("Route"):
        if route.get("name") == track:
            for processor in route.findall("Processor"):
                if processor.get("type") in ("vst3", "lv2") and processor.get("name") == "KolvaneTube":
                    return processor
    raise KeyError(f"no KolvaneTube on track {track}")


def _vst3_chunks(container):
    list_offset = struct.unpack("<q", container[40:48])[0]
    assert container[list_offset:list_offset + 4] == b"List"
    count = struct.unpack("<i", container[list_offset + 4:list_offset + 8])[0]
    chunks = []
    for i in range(count):
        at = list_offset + 8 + i * 20
        cid = container[at:at + 4]
        offset, size = struct.unpack("<qq", container[at + 4:at + 20])
        chunks.append((cid, container[offset:offset + size]))
    return chunks


def _vst3_container(header, chunks):
    body = bytearray(header[:40] + b"\0" * 8)
    entries = []
    for cid, data in chunks:
        entries.append((cid, len(body), len(data)))
        body += data
    body[40:48] = struct.pack("<q", len(body))
    body += b"List" + struct.pack("<i", len(entries))
    for cid, offset, size in entries:
        body += cid + struct.pack("<qq", offset, size)
    return bytes(body)


def _split_blob(data):
    """The pedal's blob at the start of the stored data, and what the framework appends."""
    if data[:4] != STATE_MAGIC:
        raise ValueError("the stored state does not start with the pedal's blob")
    end = 8 + struct.unpack("<I", data[4:8])[0] + 1
    return data[:end], data[end:]


def _lv2_state_file(session_dir, processor):
    state_dir = processor.find("lv2").get("state-dir")
    return os.path.join(session_dir, "plugins", processor.get("id"), state_dir, "state.ttl")


LV2_STATE_STRING = re.compile(r'(<[^>]*:StateString>\s*")([^"]*)(")')


def read_state(session_dir, track):
    """The pedal's state blob as the session stores it for the plug-in on the track."""
    root = ET.parse(session_file(session_dir)).getroot()
    processor = _plugin_processor(root, track)
    if processor.get("type") == "vst3":
        container = base64.b64decode(processor.find("vst3").find("chunk").text)
        component = dict(_vst3_chunks(container))[b"Comp"]
        return _split_blob(component)[0]
    text = open(_lv2_state_file(session_dir, processor)).read()
    return _split_blob(juce_base64_decode(LV2_STATE_STRING.search(text).group(2)))[0]


def replace_state(session_dir, track, blob):
    """Stores the given bytes in place of the pedal's blob, keeping the host's and the
    framework's wrapping intact, so the plug-in itself is handed them on load."""
    path = session_file(session_dir)
    tree = ET.parse(path)
    processor = _plugin_processor(tree.getroot(), track)
    if processor.get("type") == "vst3":
        chunk = processor.find("vst3").find("chunk")
        container = base64.b64decode(chunk.text)
        chunks = [(cid, blob + _split_blob(data)[1] if cid == b"Comp" else data)
                  for cid, data in _vst3_chunks(container)]
        chunk.text = base64.b64encode(_vst3_container(container[:VST3_HEADER_SIZE], chunks)).decode()
        tree.write(path, encoding="UTF-8", xml_declaration=True)
        return
    state_file = _lv2_state_file(session_dir, processor)
    text = open(state_file).read()
    text = LV2_STATE_STRING.sub(lambda m: m.group(1) + juce_base64_encode(blob) + m.group(3), text)
    open(state_file, "w").write(text)


def state_values(blob):
    """Parameter values in the pedal's blob ({id: float}); None when it is no valid blob."""
    try:
        text, _ = _split_blob(blob)
        xml = ET.fromstring(text[8:-1].decode("utf-8"))
    except (ValueError, ET.ParseError, UnicodeDecodeError, struct.error):
        return None
    return {p.get("id"): float(p.get("value")) for p in xml.iter("PARAM")}
