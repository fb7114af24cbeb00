#!/usr/bin/env python3
"""Writes the two small metafiles that the image editor's tests load: a 200 x 100 picture whose left
half is red and whose right half is blue, once as a placeable Windows metafile (two-colour.wmf) and
once as an enhanced metafile (two-colour.emf). Run it in this folder to make them again."""

import struct

RED = 0x000000FF    # colours are 0x00BBGGRR
BLUE = 0x00FF0000
WIDTH, HEIGHT = 200, 100


def wmf_record(function, *words):
    body = b"".join(struct.pack("<h", w) if w < 0x8000 else struct.pack("<H", w) for w in words)
    size_words = 3 + len(words)
    return struct.pack("<IH", size_words, function) + body


def colour_words(colour):
    return colour & 0xFFFF, colour >> 16


def make_wmf():
    records = [
        wmf_record(0x020B, 0, 0),                                   # SETWINDOWORG y, x
        wmf_record(0x020C, HEIGHT, WIDTH),                          # SETWINDOWEXT y, x
        wmf_record(0x02FA, 5, 0, 0, 0, 0),                          # CREATEPENINDIRECT null pen
        wmf_record(0x012D, 0),                                      # SELECTOBJECT pen
        wmf_record(0x02FC, 0, *colour_words(RED), 0),               # CREATEBRUSHINDIRECT solid red
        wmf_record(0x012D, 1),                                      # SELECTOBJECT
        wmf_record(0x041B, HEIGHT, WIDTH // 2, 0, 0),               # RECTANGLE bottom, right, top, left
        wmf_record(0x01F0, 1),                                      # DELETEOBJECT red brush
        wmf_record(0x02FC, 0, *colour_words(BLUE), 0),              # CREATEBRUSHINDIRECT solid blue
        wmf_record(0x012D, 1),
        wmf_record(0x041B, HEIGHT, WIDTH, 0, WIDTH // 2),
        wmf_record(0x0000),                                         # EOF
    ]
    body = b"".join(records)
    max_record = max(len(r) for r in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 2, max_record, 0)
    words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, WIDTH, HEIGHT, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", words):
        checksum ^= word
    return words + struct.pack("<H", checksum) + header + body


def emf_record(kind, payload):
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def make_emf():
    records = [
        emf_record(37, struct.pack("<I", 0x80000008)),                    # SELECTOBJECT stock null pen
        emf_record(39, struct.pack("<IIII", 1, 0, RED, 0)),               # CREATEBRUSHINDIRECT 1 red
        emf_record(37, struct.pack("<I", 1)),                             # SELECTOBJECT 1
        emf_record(43, struct.pack("<iiii", 0, 0, WIDTH // 2, HEIGHT)),   # RECTANGLE
        emf_record(40, struct.pack("<I", 1)),                             # DELETEOBJECT 1
        emf_record(39, struct.pack("<IIII", 2, 0, BLUE, 0)),              # CREATEBRUSHINDIRECT 2 blue
        emf_record(37, struct.pack("<I", 2)),
        emf_record(43, struct.pack("<iiii", WIDTH // 2, 0, WIDTH, HEIGHT)),
        emf_record(14, struct.pack("<III", 0, 16, 20)),                   # EOF
    ]
    body = b"".join(records)
    header_size = 108
    device = (1024, 768)            # reference device in pixels ...
    millimetres = (320, 240)        # ... and in millimetres: 0.3125 mm a pixel
    frame = (0, 0, round(WIDTH * 31.25) - 1, round(HEIGHT * 31.25) - 1)
    total = header_size + len(body)
    header = struct.pack("<II", 1, header_size)
    header += struct.pack("<iiii", 0, 0, WIDTH - 1, HEIGHT - 1)    # bounds, inclusive
    header += struct.pack("<iiii", *frame)                         # frame in 0.01 mm, inclusive
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x00010000, total, len(records) + 1, 3, 0, 0, 0, 0)
    header += struct.pack("<iiii", *device, *millimetres)
    header += struct.pack("<III", 0, 0, 0)                         # no pixel format, no OpenGL
    header += struct.pack("<ii", millimetres[0] * 1000, millimetres[1] * 1000)
    assert len(header) == header_size
    return header + body


if __name__ == "__main__":
    with open("two-colour.wmf", "wb") as out:
        out.write(make_wmf())
    with open("two-colour.emf", "wb") as out:
        out.write(make_emf())
