#!/usr/bin/env python3
"""The Arduino platform korvel:avr as the IDE uses it: a sketch built for every
board by arduino-builder, uploaded by the IDE's own command line through
korvel-load into korvel-board, and Burn Bootloader's avrdude commands, expanded
from the platform as the IDE expands them, run against a stand-in ISP
programmer.

    test_platform.py BUILD_DIR [unittest arguments, e.g. Burn]"""
import json
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
BIN = os.path.join(BUILD or "", "bin")
FIRMWARE = os.path.join(BUILD or "", "firmware")
HARDWARE = os.path.join(BUILD or "", "packaging", "arduino", "hardware")
ARDUINO = "/usr/share/arduino"
SKETCH = os.path.join(HERE, "Greeting", "Greeting.ino")
GREETING = "Hello from a Korvel sketch"
# Generous: the IDE starts a Java machine and compiles the core on a busy machine.
SLOW = 600


class Board:
    def __init__(self, board, mcu, low, high, extended, boot_start, image, rate):
        self.board, self.mcu, self.rate = board, mcu, rate
        self.fuses = {"low": low, "high": high, "extended": extended}
        self.boot_start, self.image = boot_start, image

    def fqbn(self, reach="dtr", rate=None):
        return f"korvel:avr:{self.board}:rate={rate or self.rate},reach={reach}"

    def image_path(self, rate=None):
        return os.path.join(FIRMWARE, f"{self.image}-boot-standard-{rate or self.rate}.hex")


# The fuses of the target's documentation, not the platform's own table: what
# the platform writes is checked against them. Each board burns another rate.
BOARDS = [
    Board("uno", "atmega328p", 0xFF, 0xDA, 0xFD, 0x7800, "korvel", 19200),
    Board("mega2560", "atmega2560", 0xFF, 0xDC, 0xFD, 0x3F800, "korvel-atmega2560", 1000000),
    Board("atmega1284p", "atmega1284p", 0xFF, 0xDC, 0xFD, 0x1F800, "korvel-atmega1284p", 115200),
    Board("atmega644p", "atmega644p", 0xFF, 0xDC, 0xFD, 0xF800, "korvel-atmega644p", 500000),
    Board("atmega168", "atmega168", 0xFF, 0xDD, 0xF8, 0x3800, "korvel-atmega168", 19200),
]
BY_NAME = {b.board: b for b in BOARDS}
# avrdude writes only the extended fuse's bits that exist: BOOTSZ and BOOTRST on
# the ATmega168, BODLEVEL on the others, three bits on each.
FUSE_BITS = {"low": 0xFF, "high": 0xFF, "extended": 0x07}


def read_properties(path_or_text, is_text=False):
    if not is_text:
        with open(path_or_text) as file:
            path_or_text = file.read()
    properties = {}
    for line in path_or_text.splitlines():
        line = line.strip()
        if line and not line.startswith("#") and "=" in line:
            key, value = line.split("=", 1)
            properties[key.strip()] = value.strip()
    return properties


def expand(pattern, properties):
    """{name} replaced until nothing changes, then split on blanks outside
    quotes: what the IDE does to a recipe before it runs it."""
    for _ in range(10):
        expanded = re.sub(r"\{([^{}]+)\}", lambda m: properties.get(m.group(1), m.group(0)), pattern)
        if expanded == pattern:
            break
        pattern = expanded
    return shlex.split(pattern)


def builder(*arguments, build_path):
    os.makedirs(build_path, exist_ok=True)
    return subprocess.run(
        ["arduino-builder", "-hardware", f"{ARDUINO}/hardware", "-hardware", HARDWARE,
         "-tools", f"{ARDUINO}/hardware/tools", "-build-path", build_path, *arguments],
        capture_output=True, text=True, timeout=SLOW)


class Work(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="korvel-arduino-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)

        def stop():
            if process.poll() is None:
                process.terminate()
            process.communicate(timeout=60)
        self.addCleanup(stop)
        process.stop = stop
        return process

    def assert_image(self, hex_files, image):
        check = subprocess.run([os.path.join(BIN, "korvel-hexcheck"), *hex_files, image],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


class Compile(Work):
    def test_the_sketch_builds_for_every_board(self):
        for board in BOARDS:
            with self.subTest(board=board.board):
                out = os.path.join(self.work, board.board)
                result = builder("-compile", "-fqbn", board.fqbn(), SKETCH, build_path=out)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertTrue(os.path.getsize(os.path.join(out, "Greeting.ino.hex")) > 0)


class Burn(Work):
    """Burn Bootloader as the IDE runs it: the board's properties as the IDE's
    builder merges them (platform, board, menus), the programmer's, the core's
    avrdude tool's; its erase recipe, then its bootloader recipe."""

    def burn_commands(self, board, port):
        dump = builder("-dump-prefs", "-fqbn", board.fqbn(), SKETCH,
                       build_path=os.path.join(self.work, "dump"))
        self.assertEqual(dump.returncode, 0, dump.stderr)
        properties = read_properties(dump.stdout, is_text=True)
        self.assertEqual(properties["bootloader.tool"], "arduino:avrdude")
        programmers = read_properties(f"{ARDUINO}/hardware/arduino/avr/programmers.txt")
        properties.update({key[len("arduinoasisp."):]: value for key, value in programmers.items()
                           if key.startswith("arduinoasisp.")})
        tool = "tools.avrdude."
        properties.update({key[len(tool):]: value for key, value in properties.items()
                           if key.startswith(tool)})
        properties["serial.port"] = port
        properties["erase.verbose"] = properties["erase.params.quiet"]
        properties["bootloader.verbose"] = properties["bootloader.params.quiet"]
        return [expand(properties[recipe], properties) for recipe in ("erase.pattern", "bootloader.pattern")]

    def test_every_board_gets_our_image_its_fuses_and_open_lock_bits_last(self):
        for board in BOARDS:
            with self.subTest(board=board.board, rate=board.rate):
                port = os.path.join(self.work, f"isp-{board.board}")
                events_file = os.path.join(self.work, f"{board.board}.events")
                flash = os.path.join(self.work, f"{board.board}.flash")
                double = self.start([sys.executable, os.path.join(HERE, "isp_double.py"), "--mcu", board.mcu,
                                     "--link", port, "--events", events_file, "--flash-out", flash])
                self.assertTrue(double.stdout.readline(), "the stand-in programmer did not start")
                for command in self.burn_commands(board, port):
                    result = subprocess.run(command, capture_output=True, text=True, timeout=SLOW)
                    self.assertEqual(result.returncode, 0, f"{shlex.join(command)}\n{result.stderr}")
                double.stop()
                with open(events_file) as lines:
                    events = [json.loads(line) for line in lines]

                self.assertEqual(events[0], {"event": "erase"}, "the chip is erased first")
                written = {e["name"]: e["value"] for e in events if e["event"] == "fuse"}
                for name, bits in FUSE_BITS.items():
                    self.assertEqual(written.get(name, -1) & bits, board.fuses[name] & bits, name)
                pages = [i for i, e in enumerate(events) if e["event"] == "page"]
                self.assertTrue(pages, "no flash page written")
                self.assertTrue(all(events[i]["address"] >= board.boot_start for i in pages),
                                "a page below the boot section")
                self.assert_image([board.image_path()], flash)
                # avrdude writes no lock bits that already read as wanted: the
                # erase opened them, and their turn comes after the flash.
                last = events[-1]
                self.assertTrue(last["event"] == "lock" or last.get("name") == "lock",
                                f"the lock bits are not last: {last}")
                self.assertEqual(last["value"], 0xFF)


class Upload(Work):
    """Upload from the IDE's command line (under Xvfb) through korvel-load into
    the emulated board, reset as an Uno's port does when it opens."""

    def ide_upload(self, board, sketch, reach):
        home = os.path.join(self.work, "home")
        sketchbook = os.path.join(home, "Arduino")
        os.makedirs(os.path.join(sketchbook, "hardware"), exist_ok=True)
        korvel = os.path.join(sketchbook, "hardware", "korvel")
        if not os.path.exists(korvel):
            os.symlink(os.path.join(HARDWARE, "korvel"), korvel)
        build_path = os.path.join(self.work, "build-" + os.path.basename(os.path.dirname(sketch)))
        os.makedirs(build_path, exist_ok=True)
        environment = dict(os.environ, HOME=home)
        result = subprocess.run(
            ["xvfb-run", "-a", "arduino", "--upload", "--board", board.fqbn(reach, rate=19200),
             "--port", self.port, "--pref", f"sketchbook.path={sketchbook}",
             "--pref", f"build.path={build_path}", sketch],
            capture_output=True, text=True, timeout=SLOW, env=environment)
        output = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, output)
        # korvel-load's own words on the IDE's console
        self.assertIn("successfully downloaded", output)
        return os.path.join(build_path, os.path.basename(sketch) + ".hex")

    def greeting(self, expected):
        """What the sketch says on the line, read as a terminal would, at the
        sketch's own rate (Serial.begin(19200)): the board garbles any other."""
        fd = os.open(self.port, os.O_RDWR | os.O_NOCTTY)
        try:
            tty.setraw(fd)
            attributes = termios.tcgetattr(fd)
            attributes[4] = attributes[5] = termios.B19200
            termios.tcsetattr(fd, termios.TCSANOW, attributes)
            seen, deadline = b"", time.monotonic() + 60
            while expected.encode() not in seen and time.monotonic() < deadline:
                if select.select([fd], [], [], 1)[0]:
                    seen += os.read(fd, 256)
            return seen.decode(errors="replace")
        finally:
            os.close(fd)

    def sketch_saying(self, text):
        folder = os.path.join(self.work, "Again")
        os.makedirs(folder, exist_ok=True)
        with open(SKETCH) as original:
            source = original.read().replace(f'"{GREETING}"', f'"{text}"')
        path = os.path.join(folder, "Again.ino")
        with open(path, "w") as copy:
            copy.write(source)
        return path

    def run_board(self, board):
        self.port = os.path.join(self.work, f"board-{board.board}")
        self.flash = os.path.join(self.work, f"{board.board}.flash")
        process = self.start([os.path.join(BIN, "korvel-board"), "--mcu", board.mcu, "--link", self.port,
                              "--reset-on-open", "--flash-out", self.flash])
        self.assertTrue(process.stdout.readline(), "the emulated board did not start")
        return process

    def test_the_ide_uploads_to_the_atmega328p_then_jumps_to_its_bootloader_for_the_next(self):
        board = BY_NAME["uno"]
        process = self.run_board(board)
        first = self.ide_upload(board, SKETCH, "open")
        self.assertIn(GREETING, self.greeting(GREETING))
        again = "Hello again from a Korvel sketch"
        second = self.ide_upload(board, self.sketch_saying(again), "jump")
        self.assertIn(again, self.greeting(again))
        process.stop()
        self.assert_image([second, board.image_path(19200)], self.flash)
        with open(first) as one, open(second) as other:
            self.assertNotEqual(one.read(), other.read())

    def test_the_ide_uploads_to_the_atmega2560(self):
        board = BY_NAME["mega2560"]
        process = self.run_board(board)
        sent = self.ide_upload(board, SKETCH, "open")
        self.assertIn(GREETING, self.greeting(GREETING))
        process.stop()
        self.assert_image([sent, board.image_path(19200)], self.flash)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
