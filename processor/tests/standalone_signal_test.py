"""The standalone program ends cleanly on SIGTERM and SIGHUP whichever of its
threads takes the signal, not only its message thread. Without a display it
runs its audio without a window, so no X server is needed; under
ThreadSanitizer the flag the handler raises for the message thread is where a
data race would show.

The program is VELORIN_STANDALONE."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

START_SECONDS = 60  # a sanitizer build starts slowly on a loaded machine


def blocks(task_status, signum):
    for line in task_status.splitlines():
        if line.startswith("SigBlk:"):
            return (int(line.split()[1], 16) >> (signum - 1)) & 1 == 1
    return True


def thread_other_than_main(pid, signum):
    """A thread of the process, not its first, that does not block the signal."""
    for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
        if int(tid) == pid:
            continue
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                if not blocks(f.read(), signum):
                    return int(tid)
        except FileNotFoundError:
            continue
    return None


class SignalOnAnyThread(unittest.TestCase):
    def test_a_signal_taken_by_another_thread_ends_the_program_cleanly(self):
        for ending in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=ending.name), tempfile.TemporaryDirectory() as home:
                config = os.path.join(home, ".config")
                env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config)
                env.pop("DISPLAY", None)
                program = subprocess.Popen([os.environ["VELORIN_STANDALONE"]], env=env,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT)
                try:
                    # The settings folder is made right after the handlers are installed.
                    settings = os.path.join(config, "Velorin")
                    deadline = time.monotonic() + START_SECONDS
                    tid = None
                    while time.monotonic() < deadline and program.poll() is None:
                        if os.path.isdir(settings):
                            tid = thread_other_than_main(program.pid, ending)
                            if tid is not None:
                                break
                        time.sleep(0.1)
                    self.assertIsNotNone(tid, "the program did not start with a second thread that takes the signal")
                    os.kill(tid, ending)
                    output, _ = program.communicate(timeout=START_SECONDS)
                    self.assertEqual(program.returncode, 0, output.decode(errors="replace")[-4000:])
                finally:
                    if program.poll() is None:
                        program.kill()
                        program.wait()


if __name__ == "__main__":
    unittest.main()
