"""The standalone program keeps the plug-in state in its settings file and
restores it on the next start. Runs the real program under its own Xvfb."""

import contextlib
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testsupport"))
from xvfb import Xvfb  # noqa: E402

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



class StandaloneState(unittest.TestCase):
    def setUp(self):
        if not PROGRAM:
            self.fail("VELORIN_STANDALONE must name the standalone program")
        self.home = tempfile.TemporaryDirectory()
        self.settings = os.path.join(self.home.name, "config", "Velorin", "Velorin.settings")

    def tearDown(self):
        self.home.cleanup()

    @contextlib.contextmanager
    def running(self, display):
        """Starts the program in a process group of its own (with the web view's
        helper process it starts) and waits for its window; kills it if the
        test leaves it running."""
        env = dict(os.environ, HOME=self.home.name, XDG_CONFIG_HOME=os.path.join(self.home.name, "config"),
                   DISPLAY=display)
        log_path = os.path.join(self.home.name, "program.log")
        with open(log_path, "ab") as log:
            program = subprocess.Popen([PROGRAM], env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        try:
            # A search can fail when a window it looks at goes away meanwhile
            # (the program makes and drops windows while it starts): ask again.
            deadline = time.monotonic() + 90
            while True:
                found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Velorin$"],
                                       env=env, timeout=max(1, deadline - time.monotonic()), capture_output=True)
                if found.returncode == 0 or program.poll() is not None or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
            if found.returncode != 0:
                with open(log_path, errors="replace") as log:
                    said = log.read()[-2000:]
                self.fail("no window appeared (program %s); it said:\n%s"
                          % ("running" if program.poll() is None else "ended with %s" % program.returncode, said))
            yield program
        finally:
            if program.poll() is None:
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()

    def end(self, program, ending, to_group=False, within=20):
        """Ends the program with the signal, sent to it or to its whole group
        (as a closed terminal or a service manager does); it must quit the
        ordinary way."""
        if to_group:
            os.killpg(program.pid, ending)
        else:
            program.send_signal(ending)
        try:
            status = program.wait(timeout=within)
        except subprocess.TimeoutExpired:
            # Say where it hangs before the test fails.
            try:
                print(subprocess.run(["gdb", "-p", str(program.pid), "-batch", "-ex", "thread apply all bt 15"],
                                     capture_output=True, text=True, timeout=60).stdout, file=sys.stderr)
            except (OSError, subprocess.SubprocessError):
                pass
            raise
        self.assertEqual(status, 0)

    def run_once(self, display, ending=signal.SIGINT, to_group=False):
        """Starts the program, waits for its window, then ends it with the signal."""
        with self.running(display) as program:
            self.end(program, ending, to_group)

    def read_settings(self):
        root = ET.parse(self.settings).getroot()
        return {v.get("name"): v.get("val") for v in root.iter("VALUE")}, root

    def test_state_survives_a_restart(self):
        with Xvfb("1280x800x24") as x:
            self.run_once(x.display)
            values, settings = self.read_settings()
            for key in ("filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY"):
                self.assertIn(key, values)
            state = state_xml(decode_block(values["filterState"]))
            self.assertEqual(state.tag, "VelorinState")
            self.assertTrue(re.fullmatch(r"Velorin \d+", state.get("instanceName")))

            # Change the stored state as a previous session would have left it,
            # then end the next session with each signal a user or a system sends.
            for ending, to_group, name, gain_value in ((signal.SIGINT, False, "Mastering", "12.3"),
                                                       (signal.SIGTERM, False, "Mixing", "4.5"),
                                                       (signal.SIGHUP, False, "Tracking", "20.1"),
                                                       (signal.SIGTERM, True, "Editing", "7.5"),
                                                       (signal.SIGHUP, True, "Recording", "16.2")):
                with self.subTest(signal=ending.name, to_group=to_group):
                    state.set("instanceName", name)
                    gain = next(p for p in state.iter("PARAM") if p.get("id") == "band.gain")
                    gain.set("value", gain_value)
                    for v in settings.iter("VALUE"):
                        if v.get("name") == "filterState":
                            v.set("val", encode_block(state_block(state)))
                    ET.ElementTree(settings).write(self.settings, encoding="UTF-8", xml_declaration=True)

                    self.run_once(x.display, ending, to_group)
                    values, settings = self.read_settings()
                    state = state_xml(decode_block(values["filterState"]))
                    self.assertEqual(state.get("instanceName"), name)
                    gain = next(p for p in state.iter("PARAM") if p.get("id") == "band.gain")
                    self.assertAlmostEqual(float(gain.get("value")), float(gain_value), places=4)

    def test_a_dead_web_view_helper_costs_only_the_page(self):
        with Xvfb("1280x800x24") as x, self.running(x.display) as program:
            # The window can show before the web view has started its helper.
            deadline = time.monotonic() + 15
            while not (helpers := web_view_helpers(program.pid)) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertTrue(helpers, "the web view's helper process was not found")
            for helper in helpers:
                os.kill(helper, signal.SIGKILL)
            time.sleep(1)
            # A reader spinning on the closed pipe would take the whole 2 s.
            before = cpu_seconds(program.pid)
            time.sleep(2)
            used = cpu_seconds(program.pid) - before
            self.assertLess(used, 0.8, "the program works %.2f s of CPU in 2 s without its helper" % used)
            self.end(program, signal.SIGTERM, within=8)
        values, _ = self.read_settings()
        self.assertEqual(state_xml(decode_block(values["filterState"])).tag, "VelorinState")


def web_view_helpers(parent):
    """The children of the process that are the web view's helper."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                arguments = f.read().split(b"\0")
        except OSError:
            continue
        if ppid == parent and b"--juce-gtkwebkitfork-child" in arguments:
            found.append(int(entry))
    return found


def cpu_seconds(pid):
    """User and system CPU time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


if __name__ == "__main__":
    unittest.main()
