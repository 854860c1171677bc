#!/usr/bin/env python3
"""Writes the voice file that the chooser's picture shows: a kind-1 block with continuation
blocks, a stereo extended block with its data, a 16-bit stereo new-format block and a short one.
"""
import math
import struct
import sys


def block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body


def tone(n, freq, rate, bits=8, channels=1):
    out = bytearray()
    for i in range(n):
        v = math.sin(2 * math.pi * freq * i / rate)
        for _ in range(channels):
            if bits == 8:
                out.append(int(128 + 100 * v))
            else:
                out += struct.pack("<h", int(20000 * v))
    return bytes(out)


header = b"Vantorix Voice File\x1a" + struct.pack("<HHH", 26, 0x0114, 0x111F)
blocks = [
    block(1, bytes([165, 0]) + tone(30000, 440, 10989)),
    block(2, tone(20000, 440, 10989)),
    block(8, struct.pack("<HBB", 62633, 0, 1)),
    block(1, bytes([0, 0]) + tone(88000, 660, 44092, channels=2)),
    block(9, struct.pack("<IBBH4x", 44100, 16, 2, 4) + tone(44100, 880, 44100, 16, 2)),
    block(9, struct.pack("<IBBH4x", 8000, 8, 1, 0) + tone(900, 300, 8000)),
]
with open(sys.argv[1], "wb") as f:
    f.write(header + b"".join(blocks) + b"\0")
