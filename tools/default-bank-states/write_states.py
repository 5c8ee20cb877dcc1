#!/usr/bin/env python3
"""Writes the built-in instruments' stored states into the default preset bank.

    python3 tools/default-bank-states/write_states.py [bank file]   (default: resources/default.xml)

Each preset named in SOUNDS below gets, on its PLUGIN line, a `state` attribute holding the
instrument's saved state: the parameter tree (root "Velora" or "Tambrel", one PARAM {id, value} per
parameter, every parameter listed, defaults where a sound does not say otherwise) in the
framework's binary value-tree form, encoded as the framework's MemoryBlock base64 text ("<size>."
followed by 6-bit groups taken least significant bit first). Only the PLUGIN lines change; the
file keeps its line endings. Running the script again gives the same file.
"""

import re
import struct
import sys
from pathlib import Path

VELORA = [("arp_mode", 0), ("arp_range", 1), ("arp_rate", 0.1), ("arp_state", 0), ("engine", 0), ("harmonics", 0.5),
          ("timbre", 0.5), ("morph", 0.5), ("pitch_bend", 0), ("cutoff", 0.5), ("resonance", 0.5), ("drive", 0.5),
          ("reverb", 0), ("size", 2), ("reverb_decay", 0.2), ("diffusion", 1), ("modSpeed", 1), ("modDepth", 0),
          ("freeze", 0), ("attack", 0.1), ("decay", 0.1), ("sustain", 1), ("release", 0.1)]
TAMBREL = [("drum_1", 0), ("drum_2", 0), ("drum_select_1", 0), ("drum_select_2", 0), ("cutoff", 0.5), ("resonance", 0.5),
           ("drive", 0.5), ("reverb", 0), ("size", 2), ("reverb_decay", 0.2), ("diffusion", 1), ("modSpeed", 1),
           ("modDepth", 0), ("freeze", 0)]

# Engines: 0 virtual analogue, 1 waveshaping, 2 FM, 3 grain, 4 additive, 5 modal.
SOUNDS = {
    "Arp Heaven": {"arp_state": 1, "arp_mode": 2, "arp_rate": 0.6, "engine": 2, "reverb": 0.4, "reverb_decay": 0.7},
    "Overdriven Sequence": {"arp_state": 1, "arp_rate": 0.7, "engine": 1, "drive": 0.85, "cutoff": 0.35},
    "Beautiful Vibrato": {"engine": 4, "attack": 0.2, "release": 0.8, "reverb": 0.3, "reverb_decay": 0.6},
    "Wedding Arp": {"arp_state": 1, "arp_range": 2, "arp_rate": 0.5, "engine": 5, "reverb": 0.5, "reverb_decay": 0.6},
    "Chords Ahoy": {"release": 0.6, "reverb": 0.3, "reverb_decay": 0.5},
    "True Ring Modulation": {"arp_state": 1, "arp_rate": 0.4, "engine": 2, "harmonics": 0.8},
    "Pulse-Width Modulation": {"morph": 0.3, "release": 0.4},
    "Through The Glass Castle": {"engine": 5, "reverb": 0.7, "size": 3, "reverb_decay": 0.9, "modDepth": 0.3},
    "80s Snare": {"drum_select_1": 1, "reverb": 0.5, "size": 1.5, "reverb_decay": 0.6, "drive": 0.7, "cutoff": 0.45},
}

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def compressed_int(value):
    magnitude, data = abs(value), b""
    while magnitude:
        data += bytes([magnitude & 0xFF])
        magnitude >>= 8
    return bytes([len(data) | (0x80 if value < 0 else 0)]) + data


def name(text):
    return text.encode() + b"\0"


def text_value(text):
    data = b"\x05" + text.encode() + b"\0"
    return compressed_int(len(data)) + data


def double_value(number):
    data = b"\x04" + struct.pack("<d", float(number))
    return compressed_int(len(data)) + data


def state_tree(root, parameters):
    out = name(root) + compressed_int(0) + compressed_int(len(parameters))
    for pid, value in parameters:
        out += name("PARAM") + compressed_int(2) + name("id") + text_value(pid) + name("value") + double_value(value)
        out += compressed_int(0)
    return out


def base64(data):
    bits = int.from_bytes(data, "little")
    groups = (len(data) * 8) // 6 + 1
    return str(len(data)) + "." + "".join(TABLE[(bits >> (6 * i)) & 63] for i in range(groups))


def main():
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "resources" / "default.xml"
    text = path.read_bytes().decode("ascii")
    lines = text.split("\r\n")
    preset = None
    for i, line in enumerate(lines):
        found = re.search(r'custom_preset_name="([^"]*)"', line)
        if "<PRESET " in line:
            preset = found.group(1) if found else None
        plugin = re.search(r'<PLUGIN id="[^"]*" name="(\w+)" version="[^"]*"', line)
        if plugin and preset in SOUNDS:
            defaults = VELORA if plugin.group(1) == "Velora" else TAMBREL
            settings = SOUNDS[preset]
            parameters = [(pid, settings.get(pid, value)) for pid, value in defaults]
            encoded = base64(state_tree(plugin.group(1), parameters))
            line = re.sub(r' state="[^"]*"', "", line)
            lines[i] = line.replace(plugin.group(0), plugin.group(0) + ' state="' + encoded + '"')
    path.write_bytes("\r\n".join(lines).encode("ascii"))


if __name__ == "__main__":
    main()
