"""The standalone program keeps the plug-in state in its settings file and
restores it on the next start. Runs the real program under its own Xvfb."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

PROGRAM = os.environ.get("VELORIN_STANDALONE", "")

# The framework's own Base64 variant for memory blocks: "<size>.<chars>", six
# bits per character, least significant bits first.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
MAGIC = b"VC2!"


def decode_block(text):
    size, chars = text.split(".", 1)
    value = 0
    for i, c in enumerate(chars):
        value |= ALPHABET.index(c) << (6 * i)
    return value.to_bytes(int(size), "little") if int(size) else b""


def encode_block(data):
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(ALPHABET[(value >> (6 * i)) & 63] for i in range(count)))


def state_xml(block):
    assert block[:4] == MAGIC, block[:8]
    length = int.from_bytes(block[4:8], "little")
    return ET.fromstring(block[8:8 + length].decode("utf-8"))


def state_block(root):
    text = ET.tostring(root, encoding="utf-8")
    return MAGIC + len(text).to_bytes(4, "little") + text + b"\0"


class Xvfb:
    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)


class StandaloneState(unittest.TestCase):
    def setUp(self):
        if not PROGRAM:
            self.fail("VELORIN_STANDALONE must name the standalone program")
        self.home = tempfile.TemporaryDirectory()
        self.settings = os.path.join(self.home.name, "config", "Velorin", "Velorin.settings")

    def tearDown(self):
        self.home.cleanup()

    def run_once(self, display, ending=signal.SIGINT):
        """Starts the program, waits for its window, then ends it with the signal."""
        env = dict(os.environ, HOME=self.home.name, XDG_CONFIG_HOME=os.path.join(self.home.name, "config"),
                   DISPLAY=display)
        program = subprocess.Popen([PROGRAM], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Velorin$"],
                                   env=env, timeout=30, capture_output=True)
            self.assertEqual(found.returncode, 0, "no window appeared")
            program.send_signal(ending)
            try:
                status = program.wait(timeout=20)
            except subprocess.TimeoutExpired:
                # Say where it hangs before the test fails.
                try:
                    print(subprocess.run(["gdb", "-p", str(program.pid), "-batch", "-ex", "thread apply all bt 15"],
                                         capture_output=True, text=True, timeout=60).stdout, file=sys.stderr)
                except (OSError, subprocess.SubprocessError):
                    pass
                raise
            self.assertEqual(status, 0)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()

    def read_settings(self):
        root = ET.parse(self.settings).getroot()
        return {v.get("name"): v.get("val") for v in root.iter("VALUE")}, root

    def test_state_survives_a_restart(self):
        with Xvfb() as x:
            self.run_once(x.display)
            values, settings = self.read_settings()
            for key in ("filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY"):
                self.assertIn(key, values)
            state = state_xml(decode_block(values["filterState"]))
            self.assertEqual(state.tag, "VelorinState")
            self.assertTrue(re.fullmatch(r"Velorin \d+", state.get("instanceName")))

            # Change the stored state as a previous session would have left it,
            # then end the next session with each signal a user or a system sends.
            for ending, name, gain_value in ((signal.SIGINT, "Mastering", "12.3"),
                                             (signal.SIGTERM, "Mixing", "4.5"),
                                             (signal.SIGHUP, "Tracking", "20.1")):
                with self.subTest(signal=ending.name):
                    state.set("instanceName", name)
                    gain = next(p for p in state.iter("PARAM") if p.get("id") == "band.gain")
                    gain.set("value", gain_value)
                    for v in settings.iter("VALUE"):
                        if v.get("name") == "filterState":
                            v.set("val", encode_block(state_block(state)))
                    ET.ElementTree(settings).write(self.settings, encoding="UTF-8", xml_declaration=True)

                    self.run_once(x.display, ending)
                    values, settings = self.read_settings()
                    state = state_xml(decode_block(values["filterState"]))
                    self.assertEqual(state.get("instanceName"), name)
                    gain = next(p for p in state.iter("PARAM") if p.get("id") == "band.gain")
                    self.assertAlmostEqual(float(gain.get("value")), float(gain_value), places=4)


if __name__ == "__main__":
    unittest.main()
