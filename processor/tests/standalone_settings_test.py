"""What the standalone program finds at its settings file's place is read only
when it is a settings file: a FIFO there would hang the start for ever, a huge
file stall it. Such a thing is moved aside, whole, and the program starts with
its defaults and saves its settings where they belong. Without a display it
runs its audio without a window, so no X server is needed.

The program is VELORIN_STANDALONE."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

START_SECONDS = 60  # a sanitizer build starts slowly on a loaded machine


def make_fifo(path):
    os.mkfifo(path)


def make_huge(path):
    with open(path, "wb") as f:
        f.truncate(40 * 1024 * 1024)


class UnreadableSettings(unittest.TestCase):
    def test_anything_but_a_settings_file_is_moved_aside_and_the_program_starts(self):
        for what, make, is_kind in (("a FIFO", make_fifo, lambda p: os.path.exists(p) and not os.path.isfile(p)),
                                    ("a 40 MB file", make_huge, lambda p: os.path.getsize(p) == 40 * 1024 * 1024)):
            with self.subTest(what), tempfile.TemporaryDirectory() as home:
                config = os.path.join(home, ".config")
                folder = os.path.join(config, "Velorin")
                os.makedirs(folder)
                settings = os.path.join(folder, "Velorin.settings")
                make(settings)
                env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config)
                env.pop("DISPLAY", None)
                program = subprocess.Popen([os.environ["VELORIN_STANDALONE"]], env=env,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT)
                try:
                    aside = settings + ".unreadable"
                    deadline = time.monotonic() + START_SECONDS
                    while time.monotonic() < deadline and program.poll() is None and not os.path.lexists(aside):
                        time.sleep(0.1)
                    self.assertTrue(os.path.lexists(aside), "nothing was moved aside: the start hung or read it")
                    self.assertTrue(is_kind(aside), "what was there is kept whole")
                    program.send_signal(signal.SIGTERM)
                    output, _ = program.communicate(timeout=START_SECONDS)
                    text = output.decode(errors="replace")
                    self.assertEqual(program.returncode, 0, text[-4000:])
                    self.assertIn("was not read", text)
                    self.assertTrue(os.path.isfile(settings), "the settings are saved where they belong")
                    self.assertLess(os.path.getsize(settings), 1024 * 1024)
                finally:
                    if program.poll() is None:
                        program.kill()
                        program.wait()


if __name__ == "__main__":
    unittest.main()
