"""An X server of a test's own, on a display number it picks itself."""

import os
import subprocess


class Xvfb:
    """Starts Xvfb with one screen of the given size (e.g. "1280x800x24");
    `display` names it once entered."""

    def __init__(self, screen):
        self.screen = screen

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)
