"""The script's listener, its threads, the main-thread wait and its stop."""

import json
import os
import socket
import threading
import time
import unittest

from host_case import HostTestCase
from live_standin import liveset, sets
from live_standin.host import CInstance, load_script
from live_standin.process import ConnectionClosed, HostProcess


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]

TIMED_OUT = "Live did not answer in time (a dialog open in Live blocks its scripts)"


def wait_until(condition, timeout=3.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


class ServerTests(HostTestCase):
    command_timeout = 1.0

    def test_hello_and_ping_answer_on_the_connection(self):
        connection = self.connect()
        self.assertEqual(connection.call("hello"), {
            "bridge": "VelorinLive", "version": "0.1.0", "port": self.host.port,
            "live_version": "12.1.5"})
        pong = connection.call("ping")
        self.assertIs(pong["pong"], True)
        self.assertAlmostEqual(pong["time"], time.time(), delta=5)

    def test_a_blocked_main_thread(self):
        """A modal dialog in Live: hello and ping still answer, other commands time
        out (after 1 s in this host), and a command that timed out before it
        started never runs."""
        writer = self.connect()
        prober = self.connect()
        # Longer than one time-out, shorter than two: the command after the
        # timed-out one still finds the main thread in time.
        self.host.control("block 1.5")
        started = time.monotonic()
        writer.send('{"type": "set_track_name", "params": {"track_index": 0, "name": "Late"}}')
        for _ in range(3):
            self.assertTrue(prober.call("ping", timeout=1.0)["pong"])
            self.assertEqual(prober.call("hello", timeout=1.0)["live_version"], "12.1.5")
        reply = writer.reply(timeout=10)
        self.assertEqual(reply, {"status": "error", "message": TIMED_OUT})
        self.assertGreaterEqual(time.monotonic() - started, 0.95)
        # Jobs run in the order they were scheduled: once this one has answered,
        # the cancelled rename has had its turn.
        self.assertEqual(writer.call("get_tracks", timeout=5)["tracks"][0]["name"], "Kick")

    def test_main_thread_commands_go_through_a_framework_that_refuses_delay_0(self):
        connection = self.connect()
        for _ in range(3):
            self.assertEqual(connection.call("get_session_info")["tempo"], 124.0)

    def test_an_unserialisable_result_is_an_error_reply(self):
        self.host.control("meter 1 nan")
        self.addCleanup(self.host.control, "meter 1 0")
        connection = self.connect()
        reply = connection.request("get_track_meters", {"track_index": 1})
        self.assertEqual(reply["status"], "error")
        self.assertTrue(reply["message"].startswith("Unserialisable result: "), reply)
        self.assertTrue(connection.call("ping")["pong"])

    def test_a_failing_handler_is_logged_with_its_stack_trace(self):
        connection = self.connect()
        reply = connection.request("set_track_name", {"track_index": 0})
        self.assertEqual(reply, {"status": "error", "message": "name"})
        logged = [l for l in self.host.log()["log"] if l.startswith("VelorinLive set_track_name failed: name\n")]
        self.assertEqual(len(logged), 1)
        self.assertIn("Traceback", logged[0])


class RestartTests(HostTestCase):

    def test_disconnect_then_an_immediate_restart_on_the_same_port(self):
        idle = self.connect()  # its thread sits in recv
        busy = self.connect()
        self.assertTrue(busy.call("ping")["pong"])
        for _ in range(3):
            self.assertEqual(self.host.control("restart"), str(self.host.port))
        for connection in (idle, busy):
            with self.assertRaises(ConnectionClosed):
                connection.reply(timeout=2)
        fresh = self.connect()
        self.assertEqual(fresh.call("hello")["port"], self.host.port)

        def threads():
            return json.loads(self.host.control("threads"))

        self.assertTrue(wait_until(lambda: threads().count("VelorinLive client") == 1), threads())
        self.assertEqual(threads().count("VelorinLive accept"), 1)
        log = self.host.log()["log"]
        self.assertEqual(log.count("VelorinLive stopped"), 3)
        self.assertEqual([l for l in log if "error" in l], [])


class PortTests(unittest.TestCase):

    def test_a_busy_port_leaves_the_surface_without_a_listener(self):
        holder = socket.socket()
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        host = HostProcess(port=port)
        self.addCleanup(host.close)
        self.assertTrue(host.first_line.startswith("failed Velorin: port %d is busy (" % port),
                        host.first_line)

    def test_the_port_comes_from_the_environment(self):
        for text, port in (("10000", 10000), (" 10000\n", 10000), ("", 9879), (None, 9879),
                           ("abc", 9879), ("0", 9879), ("70000", 9879), ("-5", 9879),
                           ("1e4", 9879), ("10_000", 9879)):
            with self.subTest(text=text):
                self.assertEqual(load_script(text).PORT, port)

    def test_the_command_time_out_comes_from_the_environment(self):
        for text, seconds in (("2.5", 2.5), (" 1 ", 1.0), ("", 8.0), (None, 8.0), ("abc", 8.0),
                              ("0", 8.0), ("-1", 8.0), ("nan", 8.0), ("inf", 8.0)):
            with self.subTest(text=text):
                saved = os.environ.pop("VELORIN_LIVE_COMMAND_TIMEOUT", None)
                if text is not None:
                    os.environ["VELORIN_LIVE_COMMAND_TIMEOUT"] = text
                try:
                    self.assertEqual(load_script(None).COMMAND_TIMEOUT_S, seconds)
                finally:
                    os.environ.pop("VELORIN_LIVE_COMMAND_TIMEOUT", None)
                    if saved is not None:
                        os.environ["VELORIN_LIVE_COMMAND_TIMEOUT"] = saved

    def test_a_bad_port_setting_is_logged_once(self):
        holder = socket.socket()
        self.addCleanup(holder.close)
        try:
            holder.bind(("127.0.0.1", 9879))
            holder.listen(1)
        except OSError:
            self.skipTest("port 9879 is in use")
        application = sets.default_set()
        liveset.install(application)
        c_instance = CInstance(application)
        surface = load_script("nine").create_instance(c_instance)
        self.addCleanup(surface.disconnect)
        self.assertFalse(surface.running)
        self.assertEqual([l for l in c_instance.log_lines if "VELORIN_LIVE_PORT" in l],
                         ["VelorinLive: VELORIN_LIVE_PORT='nine' is not a port number; using 9879"])
        self.assertTrue(c_instance.status_messages[-1].startswith("Velorin: port 9879 is busy ("))


class MainThreadRaceTests(unittest.TestCase):
    def test_a_command_that_starts_just_before_its_time_out_answers_with_its_outcome(self):
        application = sets.default_set()
        liveset.install(application)
        c_instance = CInstance(application)
        script = load_script(str(_free_port()))
        surface = script.create_instance(c_instance)
        self.addCleanup(surface.disconnect)
        self.addCleanup(setattr, script, "COMMAND_TIMEOUT_S", script.COMMAND_TIMEOUT_S)
        script.COMMAND_TIMEOUT_S = 0.2

        ran = []

        def slow(_surface, _params):
            time.sleep(0.5)  # still running when the wait for it ends
            ran.append(True)
            return "done"

        replies = []
        worker = threading.Thread(target=lambda: replies.append(
            surface._run_on_main_thread("slow", slow, {})))
        worker.start()
        time.sleep(0.1)
        surface.update_display()  # Live's main thread picks the job up in time
        worker.join(5)
        self.assertEqual(ran, [True])
        self.assertEqual(replies, [{"status": "success", "result": "done"}])

        # One that has not started when the time-out comes never runs.
        worker = threading.Thread(target=lambda: replies.append(
            surface._run_on_main_thread("slow", slow, {})))
        worker.start()
        worker.join(5)
        surface.update_display()
        self.assertEqual(ran, [True])
        self.assertEqual(replies[1]["status"], "error")


if __name__ == "__main__":
    unittest.main()
