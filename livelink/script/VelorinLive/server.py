"""The control surface: its listener and connections, the queue of jobs that hands
each command to Live's main thread, and its stop.

Every command but those answered on the connection's thread touches the set,
which only Live's main thread may do: the connection thread puts it in the
surface's own queue of jobs and waits for its reply; Live's main thread empties
the queue in update_display, which Live calls about every 100 ms. (The
framework's schedule_message is not safe off the main thread: its task list has
no lock, so a job handed over that way can be lost.)
"""

import collections
import json
import os
import queue
import socket
import sys
import threading
import time
import traceback
import uuid

import Live
from _Framework.ControlSurface import ControlSurface

from . import settings
from .framing import MAX_REQUEST_BYTES, NEED_MORE, NOT_AN_OBJECT, READ_SIZE, RequestReader, StreamError

LOADS_KEPT = 32  # devices remembered by the id they were loaded under

# A surface Live creates right after it reloaded the script may find its port
# still held: on Windows, connections the old surface accepted hold it for a
# while. It tries again from update_display: PORT_QUICK_TRIES times this often,
# then at a slow pace for as long as the surface lives. Tries are counted, not
# time: a set load or a dialog may hold Live's main thread for longer than
# every quick try would take, and no try is made meanwhile.
PORT_RETRY_INTERVAL_S = 0.5
PORT_QUICK_TRIES = 60
PORT_SLOW_RETRY_INTERVAL_S = 5.0

TIMED_OUT = "Live did not answer in time (a dialog open in Live blocks its scripts)"
STOPPED = "VelorinLive stopped before the command %s ran"
OTHER_SET = ("Live has opened another set, or reloaded VelorinLive, since this was asked; "
             "nothing was changed")
NOT_TAKING = "VelorinLive has stopped"


class _Job(object):
    """One command handed from a connection thread to Live's main thread.

    Its state goes pending -> running (the main thread took it) or pending ->
    cancelled (it timed out, or the surface stopped, first); never both, so a
    cancelled command never touches the set and a started one is always answered
    with its own outcome. Exactly one reply is given, whichever comes first.
    """

    def __init__(self, name, work):
        self.name = name
        self._work = work  # () -> reply; turns its own failures into replies
        self._state = "pending"
        self._lock = threading.Lock()
        self._replies = queue.Queue(1)

    def run(self):
        """Main thread: does the work unless the job was cancelled."""
        with self._lock:
            if self._state != "pending":
                return
            self._state = "running"
        reply = _error("The command stopped unexpectedly")
        try:
            reply = self._work()
        finally:
            self._replies.put(reply)

    def cancel(self, reply):
        """Answers with reply if the work has not started; false if it has."""
        with self._lock:
            if self._state != "pending":
                return False
            self._state = "cancelled"
        self._replies.put(reply)
        return True

    def wait(self, timeout):
        """The reply. A job still pending after timeout seconds is cancelled; one
        that started just in time is waited for, else the set would change behind a
        reported time-out and a retry would repeat it."""
        try:
            return self._replies.get(timeout=timeout)
        except queue.Empty:
            self.cancel(_error(TIMED_OUT))
            return self._replies.get()


def _success(result):
    return {"status": "success", "result": result}


def _error(message):
    return {"status": "error", "message": message}


class VelorinLive(ControlSurface):

    def __init__(self, c_instance, bridge_version, commands, connection_thread_commands):
        """commands maps each command's name to its handler, (surface, params) ->
        result; those in connection_thread_commands are answered on the
        connection's thread and must not touch the set."""
        ControlSurface.__init__(self, c_instance)
        self._bridge_version = bridge_version
        self._commands = commands
        self._connection_thread_commands = connection_thread_commands
        self.log_message("VelorinLive %s starting" % bridge_version)
        if settings._PORT_PROBLEM:
            self.log_message(settings._PORT_PROBLEM)
        self.server = None
        self.server_thread = None
        self.client_sockets = []
        self._clients_lock = threading.Lock()
        self.running = False
        self._main_thread = threading.current_thread()
        # Jobs for the main thread, in the order they came; None once the surface
        # has stopped and takes no more.
        self._jobs = []
        self._jobs_lock = threading.Lock()
        self._song = self.song()
        # Made anew whenever Live creates the surface, which it does when it loads
        # another set or reloads the script: a change made under one token
        # belongs to that set, and a request carrying an older one is refused.
        self.set_token = uuid.uuid4().hex
        # id -> _Remembered, oldest first; main thread only.
        self._loads = collections.OrderedDict()
        # "hello" is answered off the main thread, where Live must not be touched.
        self._live_version = _live_version()
        # (time of the next try, quick tries left) while the port is still to be
        # taken; main thread only.
        self._port_tries = None
        failure = self._start_server()
        if self.running:
            self.show_message("Velorin: listening on port %d" % settings.PORT)
        else:
            self.log_message("VelorinLive: could not open port %d: %s; trying again"
                             % (settings.PORT, failure))
            self.show_message("Velorin: port %d is busy (%s)" % (settings.PORT, failure))
            self._port_tries = (time.monotonic() + PORT_RETRY_INTERVAL_S, PORT_QUICK_TRIES)

    # -- listener and connections (accept and connection threads) -----------

    def _start_server(self):
        """Opens the listener and starts its thread; the failure when the port
        cannot be had, else None. Never blocks: Live's main thread calls it."""
        server = None
        try:
            server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            for level, option, value in _listening_options(_on_windows()):
                server.setsockopt(level, option, value)
            server.bind((settings.HOST, settings.PORT))
            server.listen(5)
            server.settimeout(1.0)
            self.server = server
            self.running = True
            self.server_thread = threading.Thread(
                target=self._accept_loop, name="VelorinLive accept")
            self.server_thread.daemon = True
            self.server_thread.start()
        except Exception as e:
            self.running = False
            self.server = None
            _close(server)
            return e
        return None

    def _try_port_again(self):
        """Main thread, from update_display: one more try at the port when one is
        due. The last quick one, failing, says in Live's log and status bar that
        the surface goes on trying slowly."""
        if self._port_tries is None:
            return
        next_try, quick_left = self._port_tries
        now = time.monotonic()
        if now < next_try:
            return
        failure = self._start_server()
        if self.running:
            self._port_tries = None
            self.log_message("VelorinLive: listening on port %d" % settings.PORT)
            self.show_message("Velorin: listening on port %d" % settings.PORT)
            return
        quick_left -= 1
        if quick_left == 0:
            self.log_message("VelorinLive: port %d is still busy (%s); trying again every %g s"
                             % (settings.PORT, failure, PORT_SLOW_RETRY_INTERVAL_S))
            self.show_message("Velorin: port %d is busy (%s)" % (settings.PORT, failure))
        interval = PORT_RETRY_INTERVAL_S if quick_left > 0 else PORT_SLOW_RETRY_INTERVAL_S
        self._port_tries = (now + interval, max(quick_left, 0))

    def _accept_loop(self):
        server = self.server
        while self.running:
            try:
                client, _ = server.accept()
            except socket.timeout:
                continue
            except Exception as e:
                if not self.running:
                    break
                self.log_message("VelorinLive accept error: %s" % e)
                time.sleep(0.5)
                continue
            client.settimeout(None)
            with self._clients_lock:
                if not self.running:
                    _close(client)
                    break
                self.client_sockets.append(client)
            thread = threading.Thread(
                target=self._client_loop, args=(client,), name="VelorinLive client")
            thread.daemon = True
            thread.start()

    def _client_loop(self, sock):
        reader = RequestReader(MAX_REQUEST_BYTES)
        try:
            while self.running:
                data = sock.recv(READ_SIZE)
                if not data:
                    break
                try:
                    reader.feed(data)
                    while True:
                        request = reader.next_value()
                        if request is NEED_MORE:
                            break
                        if isinstance(request, dict) and request.get("unattended") is True:
                            self._hand_over_unattended(request)
                        elif isinstance(request, dict):
                            self._send(sock, self._process(request))
                        else:
                            self._send(sock, _error(NOT_AN_OBJECT))
                except StreamError as e:
                    # Where the next request starts is unknown, and what follows may
                    # not be ours at all (a web page posting to a loopback port).
                    self._send(sock, _error(str(e)))
                    break
        except Exception as e:
            if self.running:
                self.log_message("VelorinLive client error: %s" % e)
        finally:
            _close(sock)
            with self._clients_lock:
                if sock in self.client_sockets:
                    self.client_sockets.remove(sock)

    def _send(self, sock, reply):
        try:
            # The native side's parser cannot read NaN or Infinity.
            text = json.dumps(reply, allow_nan=False)
        except (TypeError, ValueError) as e:
            text = json.dumps(_error("Unserialisable result: %s" % e))
        sock.sendall(text.encode("utf-8"))

    # -- dispatch -------------------------------------------------------------

    def _process(self, request):
        name = request.get("type")
        if name is None:
            name = ""
        params = request.get("params")
        if not params:
            params = {}
        handler = self._commands.get(name) if isinstance(name, str) else None
        if handler is None:
            return _error("Unknown command: %s" % (name,))
        if not isinstance(params, dict):
            return _error("The params of %s must be an object" % name)
        if handler in self._connection_thread_commands:
            return self._run(name, handler, params)
        return self._run_on_main_thread(name, handler, params)

    def _hand_over_unattended(self, request):
        """A request marked "unattended": its asker has gone (a host removing the
        last Velorin hands over what must still reach the set, a put-back above
        all, and cannot wait, since Live's main thread is the one it holds). It
        gets no reply and no time-out: it is queued for Live's main thread like
        any command, behind those already queued, and runs whenever that thread
        comes, unless the surface stops first. Its outcome goes to Live's log."""
        name = request.get("type")
        params = request.get("params") or {}
        handler = self._commands.get(name) if isinstance(name, str) else None
        if (handler is None or handler in self._connection_thread_commands
                or not isinstance(params, dict)):
            self.log_message("VelorinLive: unattended request %r not run: it is no command on the set"
                             % (name,))
            return

        def work():
            reply = self._run(name, handler, params)
            if reply["status"] == "success":
                self.log_message("VelorinLive: unattended %s done" % name)
            else:
                self.log_message("VelorinLive: unattended %s failed: %s" % (name, reply["message"]))
            return reply

        job = _Job(name, work)
        with self._jobs_lock:
            jobs = self._jobs
            if jobs is not None:
                jobs.append(job)
        if jobs is None:
            self.log_message("VelorinLive: unattended %s not run: %s" % (name, NOT_TAKING))

    def _run(self, name, handler, params):
        """Runs one handler and turns any failure into an error reply. A request
        made for the set under another "set_token" is refused before it runs."""
        token = params.get("set_token")
        if token is not None and token != self.set_token:
            return _error(OTHER_SET)
        try:
            return _success(handler(self, params))
        except Exception as e:
            text = str(e) or type(e).__name__
            self.log_message("VelorinLive %s failed: %s\n%s" % (name, text, traceback.format_exc()))
            return _error(text)

    def _run_on_main_thread(self, name, handler, params):
        job = _Job(name, lambda: self._run(name, handler, params))
        if threading.current_thread() is self._main_thread:
            job.run()
        else:
            with self._jobs_lock:
                jobs = self._jobs
                if jobs is not None:
                    jobs.append(job)
            if jobs is None:
                return _error("Live could not take the command %s: %s" % (name, NOT_TAKING))
        return job.wait(settings.COMMAND_TIMEOUT_S)

    # -- Live's tick (main thread) ---------------------------------------------

    def update_display(self):
        """Live calls this on its main thread about every 100 ms: the framework's
        own work, then the jobs the connection threads handed over, oldest first.
        A job handed over meanwhile waits for the next tick."""
        try:
            ControlSurface.update_display(self)
        finally:
            self._run_jobs()
            self._try_port_again()

    def _run_jobs(self):
        with self._jobs_lock:
            jobs = self._jobs
            if not jobs:
                return
            self._jobs = []
        for job in jobs:
            try:
                job.run()
            except Exception as e:
                self.log_message("VelorinLive job failed: %s\n%s" % (e, traceback.format_exc()))

    # -- devices remembered under an id (main thread) ---------------------------

    def remember_load(self, load_id, device, name):
        """A device load_device loaded: remembered with its parameters' values as
        they came, so that a delete by its id can tell whether the producer has
        worked on it since."""
        self._remember(load_id, _Remembered(device, name, _values_of(device)))

    def remember_device(self, device_id, device):
        """A device a change was made on, remembered by identity so that putting
        the change back finds this one and not a copy the producer made. An id
        already known keeps the device it names."""
        if device_id not in self._loads:
            self._remember(device_id, _Remembered(device, device.name, None))

    def _remember(self, device_id, remembered):
        self._loads.pop(device_id, None)
        self._loads[device_id] = remembered
        while len(self._loads) > LOADS_KEPT:
            self._loads.popitem(last=False)

    def loaded_device(self, load_id):
        """(device, the name it was loaded for); None for no id, or one not (or no
        longer) known: the oldest are forgotten, and all of them when Live
        reloads the script."""
        remembered = self._loads.get(load_id)
        return None if remembered is None else (remembered.device, remembered.name)

    def changed_since_load(self, load_id):
        """True when a device loaded under load_id no longer holds the values it
        came with (the producer has worked on it); false for a device only
        remembered, not loaded."""
        remembered = self._loads.get(load_id)
        if remembered is None or remembered.values is None:
            return False
        now = _values_of(remembered.device)
        return len(now) != len(remembered.values) or any(
            abs(a - b) > 1e-6 * max(1.0, abs(b)) for a, b in zip(now, remembered.values))

    # -- stop (main thread) ---------------------------------------------------

    def disconnect(self):
        self.running = False
        self._port_tries = None
        # Jobs still queued are answered now, not left waiting for a tick that
        # will not come; none runs.
        with self._jobs_lock:
            jobs = self._jobs or []
            self._jobs = None
        for job in jobs:
            job.cancel(_error(STOPPED % job.name))
        if jobs:
            self.log_message("VelorinLive: %d queued command(s) cancelled at stop" % len(jobs))
        _close(self.server)
        with self._clients_lock:
            clients = list(self.client_sockets)
            del self.client_sockets[:]
        for client in clients:
            _close(client)
        if self.server_thread is not None and self.server_thread.is_alive():
            self.server_thread.join(1.0)
        ControlSurface.disconnect(self)
        self.log_message("VelorinLive stopped")


class _Remembered(object):
    def __init__(self, device, name, values):
        self.device = device
        self.name = name
        self.values = values  # its parameters' values when it was loaded; None if not loaded


def _values_of(device):
    return [float(parameter.value) for parameter in device.parameters]


def _live_version():
    try:
        app = Live.Application.get_application()
        return "%d.%d.%d" % (app.get_major_version(), app.get_minor_version(),
                             app.get_bugfix_version())
    except Exception:
        return ""


# Windows' value (~SO_REUSEADDR there), for a Python whose socket module lacks the name.
_SO_EXCLUSIVEADDRUSE = -5


def _on_windows():
    return sys.platform == "win32" or os.name == "nt"


def _listening_options(windows):
    """(level, option, value) for setsockopt on the listening socket, before it
    binds. On Windows SO_REUSEADDR lets a second socket bind a port that another
    is listening on: with two Lives open, both would say they listen and the
    bridge's connections would reach either. There the port is asked for
    exclusively, and the second Live finds it busy. Elsewhere SO_REUSEADDR only
    lets Live take the port back at once after a restart."""
    if windows:
        return [(socket.SOL_SOCKET, getattr(socket, "SO_EXCLUSIVEADDRUSE", _SO_EXCLUSIVEADDRUSE), 1)]
    return [(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)]


def _close(sock):
    """Shuts a socket down before closing it: close alone wakes no thread blocked in
    accept or recv, and a listener kept alive that way keeps its port."""
    if sock is None:
        return
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except Exception:
        pass
    try:
        sock.close()
    except Exception:
        pass
