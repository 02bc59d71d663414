#!/usr/bin/env python3
"""A stand-in ISP programmer on a pseudo-terminal: the stk500v1 protocol of the
ArduinoISP sketch (avrdude -c stk500v1), in front of a chip that is memory
only. It records what avrdude does to the chip, in order, as JSON lines, and
writes the chip's flash as a raw image when it ends (SIGTERM).

    isp_double.py --mcu atmega328p --link PATH --events FILE --flash-out FILE

Fuses and lock bits read back what was written; a chip erase empties flash and
opens the lock bits, as on the chip."""
import argparse
import json
import os
import select
import signal
import sys
import tty

# signature, flash bytes, initial low/high/extended fuse (a new chip's)
CHIPS = {
    "atmega168": (b"\x1e\x94\x06", 16 * 1024, (0x62, 0xDF, 0xF9)),
    "atmega328p": (b"\x1e\x95\x0f", 32 * 1024, (0x62, 0xD9, 0xFF)),
    "atmega644p": (b"\x1e\x96\x0a", 64 * 1024, (0x62, 0x99, 0xFF)),
    "atmega1284p": (b"\x1e\x97\x05", 128 * 1024, (0x62, 0x99, 0xFF)),
    "atmega2560": (b"\x1e\x98\x01", 256 * 1024, (0x62, 0x99, 0xFF)),
}

STK_OK, STK_FAILED, STK_INSYNC, STK_NOSYNC, CRC_EOP = 0x10, 0x11, 0x14, 0x15, 0x20
# What ArduinoISP reports: hardware 2, software 1.18.
PARAMETERS = {0x80: 2, 0x81: 1, 0x82: 18, 0x93: ord("S")}
# Universal (ISP) instructions: first two bytes -> the fuse or lock byte.
FUSE_READS = {(0x50, 0x00): "low", (0x58, 0x08): "high", (0x50, 0x08): "extended", (0x58, 0x00): "lock"}
FUSE_WRITES = {0xA0: "low", 0xA8: "high", 0xA4: "extended"}


class Chip:
    def __init__(self, mcu, record):
        self.signature, size, (low, high, extended) = CHIPS[mcu]
        self.flash = bytearray(b"\xff" * size)
        # Locked, as a board comes with its maker's bootloader: the erase must open it.
        self.fuses = {"low": low, "high": high, "extended": extended, "lock": 0xCF}
        self.extended_address = 0  # bits 16 up of the word address (0x4D)
        self.record = record

    def universal(self, a, b, c, d):
        """One four-byte ISP instruction; returns the chip's fourth byte."""
        if a == 0x30:
            return self.signature[c % 3]
        if (a, b) in FUSE_READS:
            name = FUSE_READS[(a, b)]
            if name == "lock":  # where avrdude finds the value it wants, it writes nothing
                self.record(event="read", name=name, value=self.fuses[name])
            return self.fuses[name]
        if a == 0xAC and b == 0x80:
            self.flash[:] = b"\xff" * len(self.flash)
            self.fuses["lock"] = 0xFF
            self.record(event="erase")
        elif a == 0xAC and b in FUSE_WRITES:
            self.fuses[FUSE_WRITES[b]] = d
            self.record(event="fuse", name=FUSE_WRITES[b], value=d)
        elif a == 0xAC and (b & 0xE0) == 0xE0:
            self.fuses["lock"] = d
            self.record(event="lock", value=d)
        elif a == 0x4D:
            self.extended_address = c
        elif a in (0x20, 0x28):
            address = (((self.extended_address << 16) | (b << 8) | c) * 2) + (a == 0x28)
            return self.flash[address % len(self.flash)]
        elif a not in (0xAC, 0x38, 0xF0):
            self.record(event="unknown", instruction=[a, b, c, d])
        return 0

    def byte_address(self, word_address):
        return ((self.extended_address << 16) | word_address) * 2


class Programmer:
    """ArduinoISP's side of stk500v1, command by command."""

    def __init__(self, fd, chip):
        self.fd, self.chip = fd, chip
        self.word_address = 0
        self.pending = bytearray()

    def read(self, count):
        while len(self.pending) < count:
            ready, _, _ = select.select([self.fd], [], [])
            try:
                data = os.read(self.fd, 4096)
            except OSError:  # nobody has the other end open: wait for the next
                data = b""
            if not data:
                select.select([], [], [], 0.01)
            self.pending += data
        taken = bytes(self.pending[:count])
        del self.pending[:count]
        return taken

    def reply(self, body=b""):
        if self.read(1)[0] != CRC_EOP:
            os.write(self.fd, bytes([STK_NOSYNC]))
            return
        os.write(self.fd, bytes([STK_INSYNC]) + body + bytes([STK_OK]))

    def serve_one(self):
        command = self.read(1)[0]
        if command == ord("A"):
            self.reply(bytes([PARAMETERS.get(self.read(1)[0], 0)]))
        elif command == ord("B"):
            self.read(20)
            self.reply()
        elif command == ord("E"):
            self.read(5)
            self.reply()
        elif command == ord("U"):
            low, high = self.read(2)
            self.word_address = low | (high << 8)
            self.reply()
        elif command == ord("V"):
            self.reply(bytes([self.chip.universal(*self.read(4))]))
        elif command == ord("d"):
            high, low, memory = self.read(3)
            data = self.read((high << 8) | low)
            if memory == ord("F"):
                start = self.chip.byte_address(self.word_address)
                self.chip.flash[start:start + len(data)] = data
                self.chip.record(event="page", address=start, length=len(data))
            self.reply()
        elif command == ord("t"):
            high, low, memory = self.read(3)
            length = (high << 8) | low
            start = self.chip.byte_address(self.word_address)
            body = bytes(self.chip.flash[start:start + length]) if memory == ord("F") else b"\xff" * length
            self.reply(body)
        elif command == ord("u"):
            self.reply(self.chip.signature)
        elif command in b"0PQR":  # sync, enter and leave programming mode, erase
            self.reply()
        elif command == CRC_EOP:
            os.write(self.fd, bytes([STK_NOSYNC]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mcu", required=True, choices=sorted(CHIPS))
    parser.add_argument("--link", required=True)
    parser.add_argument("--events", required=True)
    parser.add_argument("--flash-out", required=True)
    args = parser.parse_args()

    events = open(args.events, "w", buffering=1)

    def record(**event):
        events.write(json.dumps(event) + "\n")

    chip = Chip(args.mcu, record)

    def finish(*_):
        with open(args.flash_out + ".new", "wb") as out:
            out.write(chip.flash)
        os.replace(args.flash_out + ".new", args.flash_out)
        sys.exit(0)

    signal.signal(signal.SIGTERM, finish)
    master, slave = os.openpty()
    tty.setraw(slave)
    # The slave stays open here, so that avrdude may close and reopen it.
    try:
        os.unlink(args.link)
    except FileNotFoundError:
        pass
    os.symlink(os.ttyname(slave), args.link)
    print(os.ttyname(slave), flush=True)
    programmer = Programmer(master, chip)
    while True:
        programmer.serve_one()


if __name__ == "__main__":
    main()
