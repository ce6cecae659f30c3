"""The script's listener, its threads, the main-thread wait and its stop."""

import json
import socket
import threading
import time
import unittest

from host_case import HostTestCase
from live_standin import liveset, sets
from live_standin.host import CInstance, Host, load_script
from live_standin.process import ConnectionClosed, HostProcess


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]

TIMED_OUT = "Live did not answer in time (a dialog open in Live blocks its scripts)"


def request_text(type_, **params):
    return json.dumps({"type": type_, "params": params})


class _Clock(object):
    """The script's clock, moved by the test: time.monotonic as the script reads it."""

    def __init__(self):
        self.now = 1000.0

    def monotonic(self):
        return self.now

    sleep = staticmethod(time.sleep)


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
        hello = connection.call("hello")
        self.assertRegex(hello.pop("set_token"), "^[0-9a-f]{32}$")
        self.assertEqual(hello, {
            "bridge": "VelorinLive", "version": "0.2.0", "port": self.host.port,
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

    def test_unattended_requests_run_whenever_the_main_thread_comes_and_get_no_reply(self):
        """What a host removing the last Velorin hands over: no one waits for it,
        so no time-out cancels it (the main thread is held here past the
        script's wait, which cancels an ordinary command), it runs in the order
        sent, and no reply is written for it."""
        self.addCleanup(self.host.control, "reset")
        connection = self.connect()
        self.host.control("block 1.5")
        connection.send("".join(json.dumps({"type": "set_track_name", "params": {"track_index": 0, "name": name},
                                            "unattended": True})
                                for name in ("Handed 1", "Handed 2"))
                        + request_text("ping"))
        self.assertTrue(connection.reply(timeout=1.0)["result"]["pong"])
        connection.close()
        done = "VelorinLive: unattended set_track_name done"
        self.assertTrue(wait_until(lambda: self.host.log()["log"].count(done) == 2, timeout=20))
        self.assertEqual(self.connect().call("get_tracks")["tracks"][0]["name"], "Handed 2")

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


class MainThreadQueueTests(HostTestCase):
    """Commands reach Live's main thread through the script's own queue, which the
    main thread empties in update_display; the stand-in refuses the framework's
    schedule_message off the main thread (a violation, checked after each test)."""

    command_timeout = 10.0  # no job here may time out, even on a slow machine

    def setUp(self):
        self.host.control("reset")

    def test_jobs_handed_over_while_the_main_thread_is_busy_are_neither_lost_nor_run_twice(self):
        live = self.connect()
        live.call("create_midi_clip", track_index=2, clip_index=3, length=16)
        connections = [self.connect() for _ in range(6)]
        expected = []
        self.host.control("block 0.5")
        for c, connection in enumerate(connections):
            requests = []
            for n in range(10):
                note = {"pitch": 20 + 10 * c + n, "start": n, "duration": 0.5}
                expected.append([note["pitch"], float(n), 0.5, 100.0, False])
                requests.append(request_text("add_clip_notes", track_index=2, clip_index=3,
                                             notes=[note]))
            connection.send("".join(requests))  # one after the other, each as the last is answered
        for connection in connections:
            for _ in range(10):
                self.assertEqual(connection.reply(timeout=20),
                                 {"status": "success",
                                  "result": {"track": "Pads", "clip": "", "added": 1}})
        notes = self.host.dump()["tracks"][2]["slots"][3]["clip"]["notes"]
        self.assertEqual(sorted(notes), sorted(expected))

    def test_many_requests_from_several_connections_at_once_are_all_answered(self):
        count, per_connection = 8, 30
        connections = [self.connect() for _ in range(count)]
        expected = [[] for _ in connections]
        texts = []
        for c in range(count):
            requests = []
            for n in range(per_connection):
                kind = n % 3
                if kind == 0:
                    requests.append(request_text("get_session_info"))
                    expected[c].append(("tempo", 124.0))
                elif kind == 1:
                    name = "Pads %d.%d" % (c, n)
                    requests.append(request_text("set_track_name", track_index=2, name=name))
                    expected[c].append(("name", name))
                else:
                    requests.append(request_text("get_clip_notes", track_index=0))
                    expected[c].append(("clip", "Four on the floor"))
            texts.append("".join(requests))
        start = threading.Barrier(count)
        replies = [[] for _ in connections]

        def client(c):
            start.wait()
            connections[c].send(texts[c])
            for _ in range(per_connection):
                replies[c].append(connections[c].reply(timeout=30))

        threads = [threading.Thread(target=client, args=(c,)) for c in range(count)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        for c in range(count):
            with self.subTest(connection=c):
                self.assertEqual([r["status"] for r in replies[c]], ["success"] * per_connection)
                self.assertEqual([r["result"][key] for r, (key, _) in zip(replies[c], expected[c])],
                                 [value for _, value in expected[c]])


class StopTests(HostTestCase):
    # A job left waiting at the stop would hold its connection thread this long.
    command_timeout = 30.0

    def threads(self):
        return json.loads(self.host.control("threads"))

    def test_jobs_queued_when_the_surface_stops_are_answered_and_never_run(self):
        connections = [self.connect() for _ in range(3)]
        self.host.control("block 1.5")
        for i, connection in enumerate(connections):
            connection.send(request_text("set_track_name", track_index=i, name="Late %d" % i))
        time.sleep(0.6)  # the requests wait in the queue while the main thread is held
        started = time.monotonic()
        # Handled as the block ends, before the tick that would run the jobs.
        self.assertEqual(self.host.control("restart"), str(self.host.port))
        for connection in connections:
            try:
                reply = connection.reply(timeout=5)
            except ConnectionClosed:
                continue  # the reply lost the race with the connection's close
            self.assertEqual(reply, {"status": "error", "message":
                                     "VelorinLive stopped before the command set_track_name ran"})
        self.assertTrue(wait_until(lambda: "VelorinLive client" not in self.threads()), self.threads())
        self.assertLess(time.monotonic() - started, 10)
        live = self.connect()
        self.assertEqual([t["name"] for t in live.call("get_tracks")["tracks"]][:3],
                         ["Kick", "Bass", "Pads"])
        self.assertIn("VelorinLive: 3 queued command(s) cancelled at stop", self.host.log()["log"])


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


class ReloadTests(HostTestCase):

    def test_a_surface_created_while_the_port_is_still_held_takes_it_once_free(self):
        """Live reloads the script while the old surface's connections hold the
        port (Windows): the new surface keeps trying from update_display, and
        takes the port once it is free."""
        self.assertTrue(self.connect().call("ping")["pong"])
        self.assertEqual(self.host.control("reload_held 0.5"), "busy")
        listening = "VelorinLive: listening on port %d" % self.host.port
        self.assertTrue(wait_until(lambda: listening in self.host.log()["log"], timeout=10))
        self.assertEqual(self.connect().call("get_tracks")["tracks"][0]["name"], "Kick")
        log = self.host.log()
        failures = [l for l in log["log"] if "could not open port" in l or "gave up" in l]
        self.assertEqual(len(failures), 1, failures)
        self.assertTrue(failures[0].startswith("VelorinLive: could not open port %d: " % self.host.port))
        self.assertTrue(failures[0].endswith("; trying again"), failures)
        self.assertEqual(log["status"][-1], "Velorin: listening on port %d" % self.host.port)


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

    def test_a_stand_in_that_picked_its_port_picks_again_when_it_was_taken(self):
        holder = socket.socket()
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        taken = holder.getsockname()[1]
        for picked, listening in ((True, True), (False, False)):
            with self.subTest(picked=picked):
                host = Host(taken, "fast", "default", port_picked=picked)
                failure = host._create_first_surface()
                self.addCleanup(host._stop_surface)
                self.assertEqual(failure is None, listening, failure)
                self.assertEqual(host.port != taken, listening)

    def test_the_port_is_asked_for_exclusively_on_windows(self):
        """On Windows SO_REUSEADDR would let a second Live listen on the port as
        well: there the port is asked for with SO_EXCLUSIVEADDRUSE (Windows'
        value where this Python lacks the name) instead."""
        server = load_script(None).server
        exclusive = getattr(socket, "SO_EXCLUSIVEADDRUSE", -5)
        self.assertEqual(server._listening_options(True), [(socket.SOL_SOCKET, exclusive, 1)])
        self.assertEqual(server._listening_options(False),
                         [(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)])

    def test_the_port_comes_from_the_environment(self):
        for text, port in (("10000", 10000), (" 10000\n", 10000), ("", 9879), (None, 9879),
                           ("abc", 9879), ("0", 9879), ("70000", 9879), ("-5", 9879),
                           ("1e4", 9879), ("10_000", 9879)):
            with self.subTest(text=text):
                self.assertEqual(load_script(text).settings.PORT, port)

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
    """The surface in this process: this test's thread plays Live's main thread,
    calling update_display itself."""

    def surface(self):
        application = sets.default_set()
        liveset.install(application)
        c_instance = CInstance(application)
        script = load_script(str(_free_port()))
        surface = script.create_instance(c_instance)
        self.addCleanup(surface.disconnect)
        return script, surface, c_instance

    def test_a_command_that_starts_just_before_its_time_out_answers_with_its_outcome(self):
        script, surface, c_instance = self.surface()
        settings = script.settings
        self.addCleanup(setattr, settings, "COMMAND_TIMEOUT_S", settings.COMMAND_TIMEOUT_S)
        settings.COMMAND_TIMEOUT_S = 0.2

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


    def test_jobs_queued_when_the_surface_stops_are_answered_at_once_and_never_run(self):
        script, surface, c_instance = self.surface()
        ran = []
        replies = []

        def rename(_surface, _params):
            ran.append(True)
            return "renamed"

        def hand_over():
            replies.append(surface._run_on_main_thread("set_track_name", rename, {}))

        workers = [threading.Thread(target=hand_over) for _ in range(3)]
        for worker in workers:
            worker.start()
        # All three wait in the queue: no tick comes.
        self.assertTrue(wait_until(lambda: len(surface._jobs) == 3))
        self.assertEqual(replies, [])
        started = time.monotonic()
        surface.disconnect()
        for worker in workers:
            worker.join(5)
        self.assertLess(time.monotonic() - started, 1.0)  # not the 8 s time-out
        self.assertEqual(replies, [{"status": "error", "message":
                                    "VelorinLive stopped before the command set_track_name ran"}] * 3)
        surface.update_display()
        self.assertEqual(ran, [])
        self.assertIn("VelorinLive: 3 queued command(s) cancelled at stop", c_instance.log_lines)

        # Handed over after the stop: Live could not take it.
        worker = threading.Thread(target=hand_over)
        worker.start()
        worker.join(5)
        self.assertEqual(replies[-1], {"status": "error", "message":
                                       "Live could not take the command set_track_name: "
                                       "VelorinLive has stopped"})
        self.assertEqual(ran, [])

    def test_a_port_still_held_is_tried_again_for_as_long_as_the_surface_lives(self):
        """Each try is one bind on Live's main thread, which never waits. A set
        load or a dialog that holds the main thread for longer than all the
        quick tries would take uses up none of them; after the quick tries
        the surface says so in Live's log and status bar and goes on trying
        slowly, and takes the port once it is free."""
        application = sets.default_set()
        liveset.install(application)
        for held_s, released_after in ((31.0, "quick tries"), (0.5, "slow tries")):
            with self.subTest(held_s=held_s, released_after=released_after):
                holder = socket.socket()
                self.addCleanup(holder.close)
                holder.bind(("127.0.0.1", 0))
                holder.listen(1)
                port = holder.getsockname()[1]
                c_instance = CInstance(application)
                script = load_script(str(port))
                clock = _Clock()
                script.server.time = clock
                script.server.PORT_QUICK_TRIES = 3
                surface = script.create_instance(c_instance)
                self.addCleanup(surface.disconnect)
                self.assertFalse(surface.running)

                def tick(after_s):
                    clock.now += after_s
                    surface.update_display()

                tick(held_s)  # the main thread ran again after this long
                tick(0.5)
                slow = [l for l in c_instance.log_lines if "trying again every" in l]
                self.assertEqual(slow, [])
                if released_after == "slow tries":
                    tick(0.5)  # the last quick try
                    slow = [l for l in c_instance.log_lines if "trying again every" in l]
                    self.assertEqual(len(slow), 1, c_instance.log_lines)
                    self.assertTrue(slow[0].startswith("VelorinLive: port %d is still busy (" % port), slow)
                    self.assertTrue(c_instance.status_messages[-1].startswith("Velorin: port %d is busy (" % port))
                    for _ in range(100):
                        tick(script.server.PORT_SLOW_RETRY_INTERVAL_S)
                    self.assertFalse(surface.running)
                holder.close()
                tick(script.server.PORT_SLOW_RETRY_INTERVAL_S)
                self.assertTrue(surface.running)
                self.assertEqual(c_instance.status_messages[-1], "Velorin: listening on port %d" % port)
                with socket.create_connection(("127.0.0.1", port), 2) as connection:
                    connection.sendall(request_text("ping").encode())
                    self.assertIn(b'"pong": true', connection.recv(4096))

    def test_update_display_still_runs_the_frameworks_own_work(self):
        script, surface, c_instance = self.surface()
        ran = []
        surface.schedule_message(1, lambda: ran.append("scheduled"))
        surface.update_display()
        self.assertEqual(ran, ["scheduled"])

    def test_the_stand_in_refuses_schedule_message_off_the_main_thread(self):
        script, surface, c_instance = self.surface()
        before = len(liveset.VIOLATIONS)
        self.addCleanup(lambda: liveset.VIOLATIONS.__delitem__(slice(before, None)))
        failures = []

        def schedule():
            try:
                surface.schedule_message(1, lambda: None)
            except RuntimeError as e:
                failures.append(str(e))

        worker = threading.Thread(target=schedule, name="a connection")
        worker.start()
        worker.join(5)
        self.assertEqual(failures, ["schedule_message is not safe off Live's main thread"])
        self.assertEqual(liveset.VIOLATIONS[before:],
                         ["ControlSurface.schedule_message on thread a connection"])

    def test_the_stand_in_reports_an_update_display_that_skips_the_frameworks(self):
        from _Framework.ControlSurface import ControlSurface

        class Skipping(ControlSurface):
            def update_display(self):
                pass

        before = len(liveset.VIOLATIONS)
        self.addCleanup(lambda: liveset.VIOLATIONS.__delitem__(slice(before, None)))
        host = Host(_free_port(), "fast", "default")
        surface = Skipping(CInstance(sets.default_set()))
        for _ in range(3):
            host._update_display(surface)
        self.assertEqual(liveset.VIOLATIONS[before:],
                         ["Skipping.update_display did not call ControlSurface.update_display"])


if __name__ == "__main__":
    unittest.main()
