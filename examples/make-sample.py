#!/usr/bin/env python3
"""Writes the demo's sample firmware: app.hex (flash), ee.eep (EEPROM) and demo.hct.

Run once; the output is committed byte for byte (CR LF line ends, as the tools
that build such firmware write them). The application's bytes come from
Python's own random generator, which is why this stays a Python script with a
record writer of its own; the C++ tests and tools share tests/support/HexRecords.h.
"""
import pathlib
import random

HERE = pathlib.Path(__file__).resolve().parent
RECORD_SIZE = 16


def record(address, kind, data):
    body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, kind]) + bytes(data)
    checksum = -sum(body) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper()


def hex_text(image, base=0):
    lines = []
    for offset in range(0, len(image), RECORD_SIZE):
        lines.append(record(base + offset, 0x00, image[offset:offset + RECORD_SIZE]))
    lines.append(record(0, 0x01, b""))
    return "\r\n".join(lines) + "\r\n"


def application():
    rng = random.Random(2101)
    # A vector table of jumps, then "code", then a version string: enough to look real.
    vectors = b"".join(bytes([0x0C, 0x94, 0x34 + 2 * i, 0x00]) for i in range(26))
    code = bytes(rng.randrange(256) for _ in range(3000))
    banner = b"Korvel sample application 1.3\x00"
    image = vectors + code + banner
    return image + b"\xFF" * (-len(image) % 2)  # flash words are 16 bits


def eeprom():
    settings = b"KRV\x01" + bytes([0x13, 0x00, 0x4B, 0x00]) + b"serial-0042\x00"
    calibration = bytes([0x80, 0x7F, 0x81, 0x7E, 0x10, 0x20, 0x30, 0x40])
    return settings + b"\xFF" * 12 + calibration


def main():
    (HERE / "app.hex").write_bytes(hex_text(application()).encode("ascii"))
    (HERE / "ee.eep").write_bytes(hex_text(eeprom()).encode("ascii"))
    (HERE / "demo.hct").write_bytes(b"1.3\r\napp.hex\r\nee.eep\r\n")


if __name__ == "__main__":
    main()
