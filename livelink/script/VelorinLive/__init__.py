"""VelorinLive: the control surface through which Velorin reads and writes the Live set.

Live loads this package when the user picks "VelorinLive" as a Control Surface. It
listens on 127.0.0.1, reads one JSON request object at a time from each connection
and answers with one JSON reply object:
    {"type": name, "params": {...}}  ->  {"status": "success", "result": ...}
                                          {"status": "error", "message": text}
Every command but hello and ping touches the set, which only Live's main thread may
do: the connection thread puts it in the surface's own queue of jobs and waits for
its reply; Live's main thread empties the queue in update_display, which Live calls
about every 100 ms. (The framework's schedule_message is not safe off the main
thread: its task list has no lock, so a job handed over that way can be lost.)
Live runs this file with its own Python 3.7 interpreter: keep to 3.7 syntax and the
standard library.
"""

BRIDGE_VERSION = "0.1.0"

import codecs
import collections
import json
import math
import os
import queue
import re
import socket
import sys
import threading
import time
import traceback

import Live
from _Framework.ControlSurface import ControlSurface

HOST = "127.0.0.1"
DEFAULT_PORT = 9879
MAX_REQUEST_BYTES = 1024 * 1024  # counted in decoded characters
DEFAULT_COMMAND_TIMEOUT_S = 8.0
READ_SIZE = 8192
PRODUCT_NAME = "velorin"
LOADS_KEPT = 32  # devices remembered by the id they were loaded under


def _port_from_environment():
    """(port, log line or None). A bad value must not keep the surface from loading."""
    text = os.environ.get("VELORIN_LIVE_PORT", "")
    if not text.strip():
        return DEFAULT_PORT, None
    if re.match(r"^\s*[0-9]+\s*$", text) and 0 < int(text) < 65536:
        return int(text), None
    return DEFAULT_PORT, ("VelorinLive: VELORIN_LIVE_PORT=%r is not a port number; using %d"
                          % (text, DEFAULT_PORT))


PORT, _PORT_PROBLEM = _port_from_environment()


def _command_timeout_from_environment():
    """(seconds, log line or None): how long a command waits for Live's main
    thread. Settable so that test hosts need not wait the full time."""
    text = os.environ.get("VELORIN_LIVE_COMMAND_TIMEOUT", "")
    if not text.strip():
        return DEFAULT_COMMAND_TIMEOUT_S, None
    try:
        seconds = float(text)
    except ValueError:
        seconds = float("nan")
    if 0 < seconds < 3600:
        return seconds, None
    return DEFAULT_COMMAND_TIMEOUT_S, ("VelorinLive: VELORIN_LIVE_COMMAND_TIMEOUT=%r is not a number of "
                                       "seconds; using %g" % (text, DEFAULT_COMMAND_TIMEOUT_S))


COMMAND_TIMEOUT_S, _COMMAND_TIMEOUT_PROBLEM = _command_timeout_from_environment()

TIMED_OUT = "Live did not answer in time (a dialog open in Live blocks its scripts)"
STOPPED = "VelorinLive stopped before the command %s ran"
NOT_TAKING = "VelorinLive has stopped"
NOT_UTF8 = "Request is not UTF-8"
TOO_LARGE = "Request too large"
INVALID_JSON = "Invalid JSON"
NOT_AN_OBJECT = "Request must be an object"


class CommandError(Exception):
    """A failure whose text is shown to the user as it stands."""


class StreamError(Exception):
    """The connection's byte stream cannot be followed any further."""


def create_instance(c_instance):
    return VelorinLive(c_instance)


# ---------------------------------------------------------------------------
# Reading requests off the wire (connection threads)

NEED_MORE = object()

# Everything up to the next bracket: runs of plain text and whole strings.
_SKIP = re.compile(r'(?:[^"{}\[\]]+|"[^"\\]*(?:\\.[^"\\]*)*")*', re.DOTALL)
# The rest of a string whose opening quote was already seen.
_STRING_REST = re.compile(r'[^"\\]*(?:\\.[^"\\]*)*', re.DOTALL)
# First characters of JSON values other than objects and arrays.
_OTHER_VALUE_STARTS = '-0123456789"tfn'


class RequestReader(object):
    """Cuts one connection's bytes into JSON values.

    The end of the front object or array is found by counting brackets outside
    strings, carried on from where the previous read stopped, so each byte is looked
    at once and the value is parsed once. Anything else at the front ends the
    stream at once. Any StreamError means the position in the stream is lost: the
    caller answers it and closes the connection.
    """

    def __init__(self, limit=MAX_REQUEST_BYTES):
        self._limit = limit
        self._utf8 = codecs.getincrementaldecoder("utf-8")()
        self._text = ""
        self._restart_scan()

    def _restart_scan(self):
        self._pos = 0
        self._depth = 0
        self._in_string = False

    def feed(self, data):
        try:
            text = self._utf8.decode(data)
        except UnicodeDecodeError:
            raise StreamError(NOT_UTF8)
        self._text = (self._text + text) if self._text else text.lstrip()

    def next_value(self):
        """The next complete value at the front, or NEED_MORE."""
        text = self._text
        if not text:
            return NEED_MORE
        if text[0] in "{[":
            end = self._find_end()
            if end is None:
                if len(text) > self._limit:
                    raise StreamError(TOO_LARGE)
                return NEED_MORE
            if end > self._limit:
                raise StreamError(TOO_LARGE)
            try:
                value = json.loads(text[:end])
            except (ValueError, RecursionError):
                raise StreamError(INVALID_JSON)
        elif text[0] in _OTHER_VALUE_STARTS:
            # A request is an object: nothing that starts a number, a string or
            # a literal can become one. Waiting for its end would decode the
            # growing buffer again after every read.
            raise StreamError(NOT_AN_OBJECT)
        else:
            raise StreamError(INVALID_JSON)
        self._text = text[end:].lstrip()
        self._restart_scan()
        return value

    def _find_end(self):
        """Index just past the bracket that closes the front value, or None."""
        text = self._text
        n = len(text)
        pos = self._pos
        while pos < n:
            if self._in_string:
                end = _STRING_REST.match(text, pos).end()
                if end < n and text[end] == '"':
                    self._in_string = False
                    pos = end + 1
                    continue
                pos = end  # the end of the text, or a lone backslash just before it
                break
            pos = _SKIP.match(text, pos).end()
            if pos == n:
                break
            c = text[pos]
            pos += 1
            if c == '"':
                self._in_string = True
            elif c == "{" or c == "[":
                self._depth += 1
            else:
                self._depth -= 1
                if self._depth == 0:
                    self._pos = pos
                    return pos
        self._pos = pos
        return None


# ---------------------------------------------------------------------------
# Work for Live's main thread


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


# ---------------------------------------------------------------------------
# The control surface


def _success(result):
    return {"status": "success", "result": result}


def _error(message):
    return {"status": "error", "message": message}


class VelorinLive(ControlSurface):

    def __init__(self, c_instance):
        ControlSurface.__init__(self, c_instance)
        self.log_message("VelorinLive %s starting" % BRIDGE_VERSION)
        for problem in (_PORT_PROBLEM, _COMMAND_TIMEOUT_PROBLEM):
            if problem:
                self.log_message(problem)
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
        # load_id -> (device, the name it was loaded for), oldest first; main thread only.
        self._loads = collections.OrderedDict()
        # "hello" is answered off the main thread, where Live must not be touched.
        self._live_version = _live_version()
        self._start_server()
        if self.running:
            self.show_message("Velorin: listening on port %d" % PORT)

    # -- listener and connections (accept and connection threads) -----------

    def _start_server(self):
        server = None
        try:
            server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            for level, option, value in _listening_options(_on_windows()):
                server.setsockopt(level, option, value)
            server.bind((HOST, PORT))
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
            self.log_message("VelorinLive: could not open port %d: %s" % (PORT, e))
            self.show_message("Velorin: port %d is busy (%s)" % (PORT, e))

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
                        if isinstance(request, dict):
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
        handler = COMMANDS.get(name) if isinstance(name, str) else None
        if handler is None:
            return _error("Unknown command: %s" % (name,))
        if not isinstance(params, dict):
            return _error("The params of %s must be an object" % name)
        if handler in CONNECTION_THREAD_COMMANDS:
            return self._run(name, handler, params)
        return self._run_on_main_thread(name, handler, params)

    def _run(self, name, handler, params):
        """Runs one handler and turns any failure into an error reply."""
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
        return job.wait(COMMAND_TIMEOUT_S)

    # -- Live's tick (main thread) ---------------------------------------------

    def update_display(self):
        """Live calls this on its main thread about every 100 ms: the framework's
        own work, then the jobs the connection threads handed over, oldest first.
        A job handed over meanwhile waits for the next tick."""
        try:
            ControlSurface.update_display(self)
        finally:
            self._run_jobs()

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

    # -- devices loaded under an id (main thread) ------------------------------

    def remember_load(self, load_id, device, name):
        self._loads.pop(load_id, None)
        self._loads[load_id] = (device, name)
        while len(self._loads) > LOADS_KEPT:
            self._loads.popitem(last=False)

    def loaded_device(self, load_id):
        """(device, the name it was loaded for); None for no id, or one not (or no
        longer) known: the oldest are forgotten, and all of them when Live
        reloads the script."""
        return self._loads.get(load_id)

    # -- stop (main thread) ---------------------------------------------------

    def disconnect(self):
        self.running = False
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


# ---------------------------------------------------------------------------
# Values and addresses (main thread)


def _required(params, key):
    if not isinstance(params, dict) or key not in params:
        raise CommandError(key)
    return params[key]


def _index(params, key, default=0):
    """Index values drop any fraction (2.9 is 2); true and false are 1 and 0."""
    if key not in params:
        return default
    return int(params[key])


def _number(value):
    number = float(value)
    if math.isnan(number) or math.isinf(number):
        raise CommandError("%s is not a finite number" % (value,))
    return number


def _prop(obj, name, default):
    """Reads a property that not every object has. Live answers a missing one with
    its own error (the master track has no 'mute'), not an AttributeError."""
    try:
        return getattr(obj, name)
    except Exception:
        return default


def _track(song, params):
    if "return_index" in params:
        index = _index(params, "return_index")
        returns = song.return_tracks
        if not 0 <= index < len(returns):
            raise CommandError("Return track %d does not exist" % index)
        return returns[index]
    index = _index(params, "track_index")
    if index == -1:
        return song.master_track
    tracks = song.tracks
    if not 0 <= index < len(tracks):
        raise CommandError("Track %d does not exist" % index)
    return tracks[index]


def _track_called(song, params, outcome):
    """The track a change was made on, by its address and "track_name", its name
    then: the addressed track while it still has that name, else the one track
    (or the master track) called so, wherever tracks deleted or added have moved
    it. Without "track_name", the addressed track. outcome ends a refusal
    ("nothing was deleted")."""
    name = params.get("track_name")
    if name is None:
        return _track(song, params)
    name = str(name)
    try:
        track = _track(song, params)
    except CommandError:
        track = None
    if track is not None and track.name == name:
        return track
    called = [t for t in song.tracks if t.name == name]
    if song.master_track.name == name:
        called.append(song.master_track)
    if not called:
        raise CommandError("No track is called %s any more; %s" % (name, outcome))
    if len(called) > 1:
        raise CommandError("%d tracks are called %s; %s" % (len(called), name, outcome))
    return called[0]


def _track_place(song, track):
    """("track_index", its place now; -1 the master track), or ("return_index", n)."""
    if track == song.master_track:
        return "track_index", -1
    for key, tracks in (("track_index", song.tracks), ("return_index", song.return_tracks)):
        for i, other in enumerate(tracks):
            if other == track:
                return key, i
    raise CommandError("%s is no longer in the set" % track.name)


def _device(song, params):
    track = _track(song, params)
    index = _index(params, "device_index")
    devices = track.devices
    if not 0 <= index < len(devices):
        raise CommandError("Device %d does not exist on %s" % (index, track.name))
    return track, devices[index]


def _parameter(device, params):
    """A whole number is a position in the device's list; anything else a name."""
    key = params.get("parameter", 0)
    parameters = device.parameters
    if isinstance(key, int) or (isinstance(key, float) and key.is_integer()):
        index = int(key)
        if not 0 <= index < len(parameters):
            raise CommandError("Parameter %d does not exist" % index)
        return parameters[index]
    for parameter in parameters:
        if parameter.name == key:
            return parameter
    raise CommandError("Parameter not found: %s" % (key,))


def _position_of(track, device):
    """device's place in track's chain now; -1 when it is not there (deleted, or
    moved to another track)."""
    for i, other in enumerate(track.devices):
        try:
            if other == device:
                return i
        except Exception:  # a device Live has deleted may not compare
            pass
    return -1


def _load_id(params):
    """The request's "load_id" as text; None without one."""
    load_id = params.get("load_id")
    return None if load_id is None else str(load_id)


def _clip_slot(song, params):
    track = _track(song, params)
    index = _index(params, "clip_index")
    slots = track.clip_slots
    if not 0 <= index < len(slots):
        raise CommandError("Clip slot %d does not exist on %s" % (index, track.name))
    return track, slots[index], index


def _clip(song, params):
    track, slot, index = _clip_slot(song, params)
    if not slot.has_clip:
        raise CommandError("Slot %d on %s has no clip" % (index, track.name))
    return track, slot, slot.clip


def _note_specs(params):
    """The notes to add for the request's "notes", all checked and built
    before anything in the set changes, so that a bad note costs nothing. Live
    documents no check of its own in MidiNoteSpecification, and add_new_notes may
    fail only after the old notes are gone: every note is checked here."""
    notes = params.get("notes")
    if notes is None:
        return []
    if not isinstance(notes, list):
        raise CommandError("notes must be a list")
    return [_note_spec(note, "Note %d of %d" % (i + 1, len(notes)))
            for i, note in enumerate(notes)]


def _note_spec(note, which):
    """One note to add, as Live takes it; a refusal names the note (which) and the fault.
    A missing key fails with its name, as elsewhere."""
    if not isinstance(note, dict):
        raise CommandError("%s must be an object with pitch, start and duration, not %s"
                           % (which, _shown(note)))
    value = _required(note, "pitch")
    pitch = _note_number(value)
    if pitch is None or pitch != int(pitch) or not 0 <= pitch <= 127:
        raise CommandError("%s: pitch must be a whole number from 0 to 127, not %s"
                           % (which, _shown(value)))
    value = _required(note, "start")
    start = _note_number(value)
    if start is None:
        raise CommandError("%s: start must be a finite number of beats, not %s"
                           % (which, _shown(value)))
    value = _required(note, "duration")
    duration = _note_number(value)
    if duration is None or duration <= 0.0:
        raise CommandError("%s: duration must be a finite number of beats above 0, not %s"
                           % (which, _shown(value)))
    value = note.get("velocity", 100)
    velocity = _note_number(value)
    if velocity is None or not 0.0 <= velocity <= 127.0:
        raise CommandError("%s: velocity must be a number from 0 to 127, not %s"
                           % (which, _shown(value)))
    value = note.get("mute", False)
    if value is None or value in (0, 1):  # true, false, 0, 1 and null (not muted)
        mute = bool(value)
    else:
        raise CommandError("%s: mute must be true or false, not %s" % (which, _shown(value)))
    return Live.Clip.MidiNoteSpecification(pitch=int(pitch), start_time=start, duration=duration,
                                           velocity=velocity, mute=mute)


def _note_number(value):
    """A finite number from a JSON number or a text that reads as one; None for
    anything else, true and false included."""
    if isinstance(value, bool) or not isinstance(value, (int, float, str)):
        return None
    try:
        number = float(value)
    except (ValueError, OverflowError):
        return None
    if math.isnan(number) or math.isinf(number):
        return None
    return number


def _shown(value, limit=40):
    """A request's value as JSON writes it, cut short."""
    try:
        text = json.dumps(value, ensure_ascii=False)
    except (TypeError, ValueError):
        text = repr(value)
    return text if len(text) <= limit else text[:limit - 3] + "..."


# Live's own scripts read a clip's notes from -10000 beats on.
_NOTES_FROM = -10000.0
_NOTES_PAST_END = 10000.0


def _note_window(clip):
    """(from_time, time_span) in clip time over the whole clip. Notes may lie before
    0 and after the loop's end, and a loop may start after 0, where length is the
    loop's length: the window runs from far before 0 to well past the latest of the
    length, the loop's end and the end marker."""
    end = 0.0
    for name in ("length", "loop_end", "end_marker"):
        try:
            value = float(getattr(clip, name))
        except Exception:
            continue
        if not (math.isnan(value) or math.isinf(value)):
            end = max(end, value)
    return _NOTES_FROM, end + _NOTES_PAST_END - _NOTES_FROM


# ---------------------------------------------------------------------------
# Descriptions (main thread)


def _live_version():
    try:
        app = Live.Application.get_application()
        return "%d.%d.%d" % (app.get_major_version(), app.get_minor_version(),
                             app.get_bugfix_version())
    except Exception:
        return ""


def _colour_hex(obj):
    try:
        return "#%06x" % (int(obj.color) & 0xFFFFFF)
    except Exception:
        return "#888888"


def _meter(track, name):
    try:
        return float(getattr(track, name))
    except Exception:
        return None


def _describe_device(device, index):
    name = device.name
    return {
        "index": index,
        "name": name,
        "class_name": _prop(device, "class_name", "") or "",
        "active": bool(_prop(device, "is_active", True)),
        "velorin": PRODUCT_NAME in name.lower(),
    }


def _describe_devices(track):
    return [_describe_device(device, i) for i, device in enumerate(track.devices)]


def _describe_track(track, index, kind):
    mixer = track.mixer_device
    result = {
        "index": index,
        "kind": kind,
        "name": track.name,
        "colour": _colour_hex(track),
        "muted": bool(_prop(track, "mute", False)),
        "soloed": bool(_prop(track, "solo", False)),
        "volume": round(mixer.volume.value, 4),
        "pan": round(mixer.panning.value, 4),
        "devices": _describe_devices(track),
    }
    if kind == "track":
        if _prop(track, "has_midi_input", False):
            result["type"] = "midi"
        elif _prop(track, "has_audio_input", False):
            result["type"] = "audio"
        else:
            result["type"] = "group"
        result["armed"] = bool(_prop(track, "arm", False)) if _prop(track, "can_be_armed", False) else None
    return result


def _describe_clip(clip, index):
    return {
        "index": index,
        "name": clip.name,
        "length": float(_prop(clip, "length", 0.0)),
        "is_midi": bool(_prop(clip, "is_midi_clip", False)),
        "playing": bool(_prop(clip, "is_playing", False)),
        "looping": bool(_prop(clip, "looping", False)),
        "loop_start": float(_prop(clip, "loop_start", 0.0)),
        "loop_end": float(_prop(clip, "loop_end", 0.0)),
        "colour": _colour_hex(clip),
    }


def _describe_parameter(parameter, index):
    result = {
        "index": index,
        "name": parameter.name,
        "value": float(parameter.value),
        "min": float(parameter.min),
        "max": float(parameter.max),
        "quantized": bool(parameter.is_quantized),
        "enabled": bool(parameter.is_enabled),
    }
    display = _display(parameter)
    if display is not None:
        result["display"] = display
    if result["quantized"]:
        try:
            result["items"] = [str(item) for item in parameter.value_items]
        except Exception:
            pass
    state = _automation_state(parameter)
    if state is not None:
        result["automation_state"] = state
    return result


def _display(parameter):
    try:
        return str(parameter.str_for_value(parameter.value))
    except Exception:
        return None


def _automation_state(parameter):
    """0 none, 1 automated, 2 overridden; None when Live does not say."""
    try:
        return int(parameter.automation_state)
    except Exception:
        return None


# The number a parameter's text shows: the first number in it, times 1000 when a
# "k" follows ("1.50 kHz"); "inf" counts ("-inf dB" at the bottom of a gain).
_SHOWN_NUMBER = re.compile(
    r"([-+\u2212]?)(?:([0-9]+(?:\.[0-9]+)?|\.[0-9]+)|(?<![A-Za-z])(inf)(?![A-Za-z]))(\s*k)?")
_DISPLAY_SAMPLES = 16
_DISPLAY_HALVINGS = 64  # past a double's precision on any range Live uses


def _shown_number(text):
    match = _SHOWN_NUMBER.search(text)
    if match is None:
        return None
    number = float(match.group(2)) if match.group(2) else float("inf")
    if match.group(1) and match.group(1) != "+":
        number = -number
    if match.group(4):
        number *= 1000.0
    return number


def _display_converter(parameter):
    """A function from a number in the unit Live shows for the parameter (Hz, dB,
    Q, percent) to the value whose text reads that number; a number beyond what
    the ends show gives the nearer end. Found by bisection over min..max with
    str_for_value, after sampling the range: a parameter whose text shows no
    number, or whose numbers do not rise or fall steadily, is refused here,
    before anything changes."""
    name = parameter.name
    low, high = float(parameter.min), float(parameter.max)
    quantized = bool(parameter.is_quantized)

    def reading(value):
        try:
            text = str(parameter.str_for_value(value))
        except Exception:
            raise CommandError("%s gives no text for its values, so it cannot take a "
                               "display value" % name)
        number = _shown_number(text)
        if number is None:
            raise CommandError('%s shows no number ("%s"), so it cannot take a display '
                               'value' % (name, text))
        return number

    last = _DISPLAY_SAMPLES - 1
    samples = [reading(low + (high - low) * i / last) for i in range(_DISPLAY_SAMPLES)]
    rising = samples[-1] > samples[0]
    steady = samples[-1] != samples[0] and all(
        (b >= a) if rising else (b <= a) for a, b in zip(samples, samples[1:]))
    if not steady:
        raise CommandError("%s does not rise or fall steadily over its range, so it "
                           "cannot take a display value" % name)
    sign = 1.0 if rising else -1.0

    def reaches(shown, target):
        return abs(shown - target) <= 1e-9 * max(1.0, abs(target))

    def convert(target):
        aim = sign * target
        lo, hi = low, high
        lo_shown, hi_shown = sign * samples[0], sign * samples[-1]
        if aim <= lo_shown:
            value = low
        elif aim >= hi_shown:
            value = high
        else:
            value = None
            for _ in range(_DISPLAY_HALVINGS):
                mid = lo + (hi - lo) / 2.0
                if not lo < mid < hi:
                    break
                shown = sign * reading(mid)
                if reaches(shown, aim):
                    value = mid
                    break
                if shown < aim:
                    lo, lo_shown = mid, shown
                else:
                    hi, hi_shown = mid, shown
            if value is None:  # the texts step over the number: the nearer side
                value = lo if aim - lo_shown <= hi_shown - aim else hi
        if quantized:  # the whole value next to it whose text is nearer
            candidates = sorted(set(min(max(c, low), high)
                                    for c in (math.floor(value), math.ceil(value))))
            value = float(min(candidates, key=lambda c: abs(reading(c) - target)))
        return value

    return convert


_REVERB_WORDS = ("reverb", "verb", "hall", "plate", "room", "chamber", "convolution", "hybrid")
_DELAY_WORDS = ("delay", "echo", "slap", "pingpong", "ping pong", "tap")


def _effect_kind(device):
    text = ("%s %s" % (_prop(device, "class_name", "") or "", device.name)).lower()
    if any(word in text for word in _REVERB_WORDS):
        return "reverb"
    if any(word in text for word in _DELAY_WORDS):
        return "delay"
    return ""


def _routing_entry(track, index, kind, returns):
    sends = []
    for i, send in enumerate(_prop(track.mixer_device, "sends", None) or []):
        try:
            value = round(send.value, 4)
        except Exception:
            value = 0.0
        sends.append({
            "index": i,
            "name": returns[i].name if i < len(returns) else "Return %d" % i,
            "value": value,
        })
    devices = []
    for i, device in enumerate(track.devices):
        description = _describe_device(device, i)
        description["kind"] = _effect_kind(device)
        devices.append(description)
    return {
        "index": index,
        "kind": kind,
        "name": track.name,
        "colour": _colour_hex(track),
        "muted": bool(_prop(track, "mute", False)),
        "sends": sends,
        "devices": devices,
    }


# ---------------------------------------------------------------------------
# Reading commands. Each takes the surface and the params object and returns
# the result; all but hello and ping run on Live's main thread.


def hello(surface, params):
    return {"bridge": "VelorinLive", "version": BRIDGE_VERSION, "port": PORT,
            "live_version": surface._live_version}


def ping(surface, params):
    return {"pong": True, "time": time.time()}


def get_session_info(surface, params):
    song = surface._song
    return {
        "live_version": surface._live_version,
        "tempo": float(song.tempo),
        "signature_numerator": int(song.signature_numerator),
        "signature_denominator": int(song.signature_denominator),
        "is_playing": bool(song.is_playing),
        "current_song_time": float(song.current_song_time),
        "song_length": float(_prop(song, "song_length", 0.0)),
        "loop": bool(_prop(song, "loop", False)),
        "loop_start": float(_prop(song, "loop_start", 0.0)),
        "loop_length": float(_prop(song, "loop_length", 0.0)),
        "track_count": len(song.tracks),
        "return_track_count": len(song.return_tracks),
        "scene_count": len(song.scenes),
    }


def get_tracks(surface, params):
    song = surface._song
    return {
        "tracks": [_describe_track(t, i, "track") for i, t in enumerate(song.tracks)],
        "returns": [_describe_track(t, i, "return") for i, t in enumerate(song.return_tracks)],
        "master": _describe_track(song.master_track, -1, "master"),
    }


def get_track_meters(surface, params):
    track = _track(surface._song, params)
    return {
        "track": track.name,
        "left": _meter(track, "output_meter_left"),
        "right": _meter(track, "output_meter_right"),
        "peak": _meter(track, "output_meter_level"),
    }


def get_all_meters(surface, params):
    song = surface._song
    return {
        "tracks": [{"index": i, "level": _meter(t, "output_meter_level")}
                   for i, t in enumerate(song.tracks)],
        "master": _meter(song.master_track, "output_meter_level"),
        "is_playing": bool(song.is_playing),
    }


def get_routing(surface, params):
    song = surface._song
    returns = list(song.return_tracks)
    return {
        "tracks": [_routing_entry(t, i, "track", returns) for i, t in enumerate(song.tracks)],
        "returns": [_routing_entry(t, i, "return", returns) for i, t in enumerate(returns)],
        "master": _routing_entry(song.master_track, -1, "master", returns),
    }


def get_device_parameters(surface, params):
    track, device = _device(surface._song, params)
    return {
        "track": track.name,
        "device": device.name,
        "parameters": [_describe_parameter(p, i) for i, p in enumerate(device.parameters)],
    }


def _clips_entry(track, index):
    slots = list(track.clip_slots)
    return {
        "index": index,
        "name": track.name,
        "slots": len(slots),
        "clips": [_describe_clip(slot.clip, i) for i, slot in enumerate(slots) if slot.has_clip],
    }


def get_clips(surface, params):
    song = surface._song
    if "track_index" in params:
        entries = [_clips_entry(_track(song, params), _index(params, "track_index"))]
    else:
        entries = [_clips_entry(t, i) for i, t in enumerate(song.tracks)]
    return {"tracks": entries, "scene_count": len(song.scenes)}


def get_clip_notes(surface, params):
    """Every note of the clip, wherever it lies in clip time (before 0 and past the
    loop's end too); "length" is Live's: the loop's length for a looping clip."""
    track, _, clip = _clip(surface._song, params)
    if not clip.is_midi_clip:
        raise CommandError("%s is an audio clip" % clip.name)
    length = float(clip.length)
    from_time, time_span = _note_window(clip)
    notes = clip.get_notes_extended(from_pitch=0, pitch_span=128, from_time=from_time,
                                    time_span=time_span)
    return {
        "track": track.name,
        "clip": clip.name,
        "length": length,
        "notes": [{
            "pitch": int(n.pitch),
            "start": float(n.start_time),
            "duration": float(n.duration),
            "velocity": int(round(n.velocity)),  # halves go to the even neighbour
            "mute": bool(n.mute),
        } for n in notes],
    }


def get_drum_pads(surface, params):
    track, device = _device(surface._song, params)
    if not _prop(device, "can_have_drum_pads", False):
        raise CommandError("%s is not a Drum Rack" % device.name)
    pads = []
    for pad in device.drum_pads:
        try:
            if len(pad.chains) == 0:
                continue
            pads.append({"note": int(pad.note), "name": str(pad.name)})
        except Exception:
            continue
    return {"track": track.name, "device": device.name, "pads": pads}


def get_scenes(surface, params):
    scenes = []
    for i, scene in enumerate(surface._song.scenes):
        try:
            tempo = float(scene.tempo)
        except Exception:
            tempo = -1.0
        scenes.append({"index": i, "name": scene.name, "tempo": tempo})
    return {"scenes": scenes}


def get_locators(surface, params):
    return {"locators": [{"name": c.name, "time": float(c.time)}
                         for c in surface._song.cue_points]}


# ---------------------------------------------------------------------------
# Writing commands (main thread). Each checks and converts everything it was
# given before its first change to the set.

_BROWSER_DEPTH = 6
# Far more than the audio effects of any Live; the search runs in one job on
# Live's main thread, whose window stands still meanwhile.
_BROWSER_ITEMS_LOOKED_AT = 5000


class _BrowserTooLarge(Exception):
    pass


def _find_browser_item(root, name):
    """The loadable item called name, level by level under root; None when there
    is none. Only folders are opened: a loadable item (a device) holds its
    presets, and opening every device's presets on the way to the one asked for
    would hold Live's main thread for long. A folder deeper than 6 below root is
    not opened, and the search gives up (_BrowserTooLarge) after looking at
    _BROWSER_ITEMS_LOOKED_AT items."""
    level = [root]
    looked_at = 0
    for _ in range(_BROWSER_DEPTH + 1):
        folders = []
        for node in level:
            try:
                children = list(node.children)
            except Exception:
                continue
            for child in children:
                looked_at += 1
                if looked_at > _BROWSER_ITEMS_LOOKED_AT:
                    raise _BrowserTooLarge()
                try:
                    loadable = bool(child.is_loadable)
                except Exception:
                    folders.append(child)  # unreadable: no device to load, maybe a folder
                    continue
                if not loadable:
                    folders.append(child)
                    continue
                try:
                    if child.name == name:
                        return child
                except Exception:
                    pass
        level = folders
    return None


def load_device(surface, params):
    """With "load_id", the surface remembers the loaded device under that id, so
    that delete_device and put_back_parameters find it wherever it goes."""
    song = surface._song
    track = _track(song, params)
    name = str(params.get("name", "EQ Eight"))
    before = params.get("before_device_index")
    before = None if before is None else int(before)
    browser = Live.Application.get_application().browser
    try:
        item = _find_browser_item(browser.audio_effects, name)
    except _BrowserTooLarge:
        raise CommandError("The search for %s in Live's browser stopped after %d items "
                           "without finding it; nothing was loaded"
                           % (name, _BROWSER_ITEMS_LOOKED_AT))
    if item is None:
        raise CommandError("Live's browser has no audio effect called %s" % name)

    _leave_hotswap(browser)
    # The browser loads onto the selected track, and Live refuses to select a
    # track hidden in a folded group: its groups are open for the load only.
    unfolded = _unfold_groups_around(surface, track)
    try:
        song.view.selected_track = track
        view = track.view
        old = list(track.devices)
        # Live puts a loaded device where the track view's insert mode says: left of
        # the selected device, or at the end of the chain by default.
        left_of = before is not None and 0 <= before < len(old)
        if left_of:
            song.view.select_device(old[before])
        try:
            _set_insert_mode(view, "selected_left" if left_of else "default")
            browser.load_item(item)
        finally:
            _set_insert_mode(view, "default")
    finally:
        _fold_again(surface, unfolded)
    devices = list(track.devices)
    landed = _landed_position(old, devices, name)
    load_id = _load_id(params)
    if load_id is not None and landed >= 0:
        surface.remember_load(load_id, devices[landed], name)
    return {"track": track.name, "device_index": landed, "devices": _describe_devices(track)}


def _enclosing_groups(track):
    """The group tracks track is in, innermost first."""
    groups = []
    while _prop(track, "is_grouped", False):
        track = _prop(track, "group_track", None)
        if track is None:
            break
        groups.append(track)
    return groups


def _unfold_groups_around(surface, track):
    """Unfolds the folded groups that hide track, outermost first; answers them,
    for _fold_again. One that will not unfold has the others folded again
    before its failure goes on."""
    folded = [group for group in _enclosing_groups(track) if _prop(group, "fold_state", 0)]
    unfolded = []
    try:
        for group in reversed(folded):
            group.fold_state = 0
            unfolded.append(group)
    except Exception:
        _fold_again(surface, unfolded)
        raise
    return unfolded


def _fold_again(surface, unfolded):
    """Folds the groups _unfold_groups_around opened, innermost first."""
    for group in reversed(unfolded):
        try:
            group.fold_state = 1
        except Exception as e:  # the group stays open: nothing is lost
            surface.log_message("VelorinLive: could not fold %s again: %s"
                                % (_prop(group, "name", "a group"), e))


def _leave_hotswap(browser):
    """A producer who left hot-swap on for a device, maybe on another track, would
    lose that device to the next load: the browser must stop hot-swapping first."""
    try:
        target = browser.hotswap_target
    except Exception:
        return  # a Live without hot-swap
    if target is None:
        return
    try:
        browser.hotswap_target = None
    except Exception:
        pass
    if _prop(browser, "hotswap_target", None) is not None:
        raise CommandError("Live's browser is hot-swapping %s and would not stop; turn "
                           "hot-swap off in Live and try again" % _prop(target, "name", "a device"))


def _set_insert_mode(view, mode):
    """Sets Live.Track.DeviceInsertMode.<mode>; false in a Live without it."""
    try:
        view.device_insert_mode = getattr(Live.Track.DeviceInsertMode, mode)
        return True
    except Exception:
        return False


def _landed_position(old, devices, name):
    """Where the loaded device went: the one device that was not in the chain
    before, or by the names when that does not tell; -1 when neither does."""
    try:
        new = [i for i, device in enumerate(devices) if not any(device == o for o in old)]
        if len(new) == 1:
            return new[0]
    except Exception:
        pass
    old_names = [device.name for device in old]
    names = [device.name for device in devices]
    if len(names) == len(old_names) + 1:
        first_change = 0
        while first_change < len(old_names) and names[first_change] == old_names[first_change]:
            first_change += 1
        if names[first_change] == name:
            return first_change
    return names.index(name) if name in names else -1


def delete_device(surface, params):
    """The device at "device_index", or, with "load_id" in its place, the one
    load_device loaded under that id, wherever the producer has moved it on the
    track; its answer then also gives the place it had."""
    load_id = _load_id(params)
    if load_id is None:
        track = _track(surface._song, params)
        index = int(_required(params, "device_index"))
        if not 0 <= index < len(track.devices):
            raise CommandError("Device %d does not exist on %s" % (index, track.name))
    else:
        track, index = _loaded_device_place(surface, params, load_id)
    name = track.devices[index].name
    if "name" in params and str(params["name"]) != name:
        raise CommandError("Device %d on %s is %s, not %s; nothing was deleted"
                           % (index, track.name, name, params["name"]))
    track.delete_device(index)
    result = {"track": track.name, "deleted": name, "devices": _describe_devices(track)}
    if load_id is not None:
        result["device_index"] = index
    return result


def _loaded_device_place(surface, params, load_id):
    """(track, position) of the device loaded under load_id."""
    loaded = surface.loaded_device(load_id)
    if loaded is None:
        raise CommandError("No device was loaded as %s; nothing was deleted" % load_id)
    track = _track_called(surface._song, params, "nothing was deleted")
    device, name = loaded
    index = _position_of(track, device)
    if index < 0:
        raise CommandError("The %s that was added is no longer on %s; nothing was deleted"
                           % (name, track.name))
    return track, index


def set_track_name(surface, params):
    track = _track(surface._song, params)
    track.name = str(_required(params, "name"))
    index = 0 if "return_index" in params else _index(params, "track_index")
    return {"track_index": index, "name": track.name}


def set_track_mute(surface, params):
    track = _track(surface._song, params)
    track.mute = bool(params.get("mute", True))
    return {"track": track.name, "muted": bool(track.mute)}


def set_track_solo(surface, params):
    track = _track(surface._song, params)
    track.solo = bool(params.get("solo", True))
    return {"track": track.name, "soloed": bool(track.solo)}


def set_device_parameter(surface, params):
    """"value" is Live's own number; "display_value", in its place, a number in the
    unit Live shows (Hz, dB, Q, percent). "re_enable_automation": true brings back
    the automation that the change overrode."""
    track, device = _device(surface._song, params)
    parameter = _parameter(device, params)
    if not parameter.is_enabled:
        raise CommandError(_DISABLED % parameter.name)
    parameter.value = _value_to_write(parameter, params)
    if params.get("re_enable_automation", False):
        _re_enable_automation(surface, parameter)
    result = {"track": track.name, "device": device.name, "parameter": parameter.name,
              "value": float(parameter.value)}
    display = _display(parameter)
    if display is not None:
        result["display"] = display
    state = _automation_state(parameter)
    if state is not None:
        result["automation_state"] = state
    return result


_DISABLED = "Parameter is disabled: %s"


def _value_to_write(parameter, params):
    """The value that params' "value", or "display_value" in its place, sets on
    parameter: within its range, and whole when it is quantized."""
    if "display_value" in params:
        value = _display_converter(parameter)(_number(params["display_value"]))
    else:
        value = _number(_required(params, "value"))
    return _in_range(parameter, value)


def _in_range(parameter, value):
    value = min(max(value, parameter.min), parameter.max)
    if parameter.is_quantized:
        value = float(round(value))  # halves go to the even neighbour
    return value


def _re_enable_automation(surface, parameter):
    """Brings back the automation a change overrode (automation state 2)."""
    if _automation_state(parameter) != 2:
        return
    try:
        parameter.re_enable_automation()
    except Exception as e:  # the answer's automation_state still says 2
        surface.log_message("VelorinLive: %s kept its automation overridden: %s"
                            % (parameter.name, e))


# Two of a parameter's values count as the same within this share of its range
# (at least 1): Live keeps 32-bit floats, so a value read back is not the double
# that was sent.
_SAME_VALUE = 1e-6

# A listed parameter with no record of what the change wrote: it counts as still
# holding it.
_UNRECORDED = object()


def _holds(parameter, value, target):
    span = float(parameter.max) - float(parameter.min)
    return abs(value - target) <= _SAME_VALUE * max(1.0, span)


class _Listed(object):
    """One parameter of a put_back_parameters request, checked."""

    def __init__(self, entry, which):
        if not isinstance(entry, dict):
            raise CommandError("%s must be an object with index, name and value, not %s"
                               % (which, _shown(entry)))
        self.index = _index(entry, "index", -1)
        self.name = str(_required(entry, "name"))
        self.value = _number(_required(entry, "value"))
        written = entry.get("written")
        self.written = None if written is None else _number(written)
        asked = entry.get("asked")
        if asked is not None:
            keys = [key for key in ("display_value", "value") if isinstance(asked, dict) and key in asked]
            if not keys:
                raise CommandError('%s: asked must be {"value": n} or {"display_value": n}, not %s'
                                   % (which, _shown(asked)))
            asked = {keys[0]: _number(asked[keys[0]])}
        self.asked = asked
        self.re_enable_automation = bool(entry.get("re_enable_automation", False))

    def parameter(self, device):
        """Its parameter on device: the one at its index while it has its name, else
        the first of that name; None when there is none."""
        parameters = device.parameters
        if 0 <= self.index < len(parameters) and parameters[self.index].name == self.name:
            return parameters[self.index]
        for parameter in parameters:
            if parameter.name == self.name:
                return parameter
        return None

    def written_on(self, parameter):
        """What the change wrote to parameter: "written" as set_device_parameter's
        answer gave it, else what that command makes of "asked" there; None when it
        would have refused "asked" (so wrote nothing), _UNRECORDED without either."""
        if self.written is not None:
            return self.written
        if self.asked is None:
            return _UNRECORDED
        try:
            return _value_to_write(parameter, self.asked)
        except CommandError:
            return None


class _Plan(object):
    """A device that may be the one changed, with each listed parameter's
    (listed, parameter or None, value written or None or _UNRECORDED) there."""

    def __init__(self, position, device, listed):
        self.position = position
        self.device = device
        self.steps = []
        for item in listed:
            parameter = item.parameter(device)
            written = None if parameter is None else item.written_on(parameter)
            self.steps.append((item, parameter, written))

    def still_set(self):
        """How many listed parameters still hold a recorded change, one that moved
        them off the value to put back."""
        count = 0
        for item, parameter, written in self.steps:
            if (parameter is not None and written is not None and written is not _UNRECORDED
                    and not _holds(parameter, written, item.value)
                    and _holds(parameter, float(parameter.value), written)):
                count += 1
        return count

    def put_back_already(self):
        return all(parameter is not None and _holds(parameter, float(parameter.value), item.value)
                   for item, parameter, _ in self.steps)


def _listed_parameters(params):
    entries = _required(params, "parameters")
    if not isinstance(entries, list):
        raise CommandError("parameters must be a list")
    return [_Listed(entry, "Parameter %d of %d" % (i + 1, len(entries)))
            for i, entry in enumerate(entries)]


def _changed_device(surface, track, params, listed):
    """The _Plan of the device the change was made on. The one loaded under
    "load_id" when the surface knows the id. Else, of the devices called
    "device_name", the one alone in holding the most recorded changes; when none
    holds any, the one the change was made on (at "device_index", or the only
    one of its name) when its listed parameters all hold their values to put
    back already: a repeated request, or one whose change never ran."""
    name = str(_required(params, "device_name"))
    loaded = surface.loaded_device(_load_id(params))
    if loaded is not None:
        position = _position_of(track, loaded[0])
        if position < 0:
            raise CommandError("The %s that was added is no longer on %s; nothing was put back"
                               % (name, track.name))
        return _Plan(position, track.devices[position], listed)
    plans = [_Plan(i, device, listed) for i, device in enumerate(track.devices)
             if device.name == name]
    counts = [plan.still_set() for plan in plans]
    best = max(counts) if counts else 0
    if best > 0:
        if counts.count(best) > 1:
            raise CommandError("Several %s devices on %s hold what was set; nothing was put back"
                               % (name, track.name))
        return plans[counts.index(best)]
    at = _index(params, "device_index")
    chosen = [plan for plan in plans if plan.position == at] or (plans if len(plans) == 1 else [])
    if chosen and chosen[0].put_back_already():
        return chosen[0]
    raise CommandError("No %s on %s still holds what was set; nothing was put back"
                       % (name, track.name))


def put_back_parameters(surface, params):
    """Puts back what a change set on a device's parameters, found again after
    whatever the producer did since: the track by its name when its place has
    changed, the device by "load_id" or by what it still holds. A parameter still
    holding what the change wrote gets its old value back; one the producer has
    changed since is left as it is. Finding and writing are one job on Live's
    main thread, so nothing the producer does comes in between."""
    song = surface._song
    listed = _listed_parameters(params)
    track = _track_called(song, params, "nothing was put back")
    plan = _changed_device(surface, track, params, listed)
    key, index = _track_place(song, track)
    result = {"track": track.name, key: index, "device": plan.device.name,
              "device_index": plan.position, "put_back": [], "left": [], "missing": [],
              "failed": []}
    for item, parameter, written in plan.steps:
        if parameter is None:
            result["missing"].append(item.name)
            continue
        now = float(parameter.value)
        if _holds(parameter, now, item.value):
            result["put_back"].append(item.name)
        elif written is _UNRECORDED or (written is not None and _holds(parameter, now, written)):
            error = _put_back(surface, parameter, item)
            if error is None:
                result["put_back"].append(item.name)
            else:
                result["failed"].append({"name": item.name, "error": error})
        else:
            left = {"name": item.name, "value": now}
            display = _display(parameter)
            if display is not None:
                left["display"] = display
            result["left"].append(left)
    return result


def _put_back(surface, parameter, item):
    """Writes item's value to put back; Live's text when that fails, else None."""
    if not parameter.is_enabled:
        return _DISABLED % parameter.name
    try:
        parameter.value = _in_range(parameter, item.value)
    except Exception as e:
        return str(e) or type(e).__name__
    if item.re_enable_automation:
        _re_enable_automation(surface, parameter)
    return None


def set_device_enabled(surface, params):
    track, device = _device(surface._song, params)
    enabled = bool(params.get("enabled", True))
    for parameter in device.parameters:
        if parameter.name == "Device On":
            parameter.value = 1.0 if enabled else 0.0
            break
    return {"track": track.name, "device": device.name, "enabled": enabled}


def create_midi_clip(surface, params):
    track, slot, index = _clip_slot(surface._song, params)
    if not _prop(track, "has_midi_input", False):
        raise CommandError("%s is not a MIDI track" % track.name)
    if slot.has_clip and not params.get("replace", False):
        raise CommandError("Slot %d on %s already holds '%s'" % (index, track.name, slot.clip.name))
    length = _number(params.get("length", 4.0))
    if length <= 0.0:
        raise CommandError("A clip must be longer than 0 beats")
    name = params.get("name")
    specs = _note_specs(params)

    if slot.has_clip:
        slot.delete_clip()
    slot.create_clip(length)
    clip = slot.clip
    if isinstance(name, str) and name:
        clip.name = name
    if specs:
        clip.add_new_notes(tuple(specs))
    return {"track": track.name, "clip_index": _index(params, "clip_index"),
            "clip": clip.name, "length": float(clip.length)}


def set_clip_notes(surface, params):
    """Replaces every note of the clip, wherever it lies in clip time, once all the
    new notes have passed their checks."""
    track, _, clip = _clip(surface._song, params)
    specs = _note_specs(params)
    from_time, time_span = _note_window(clip)
    clip.remove_notes_extended(from_pitch=0, pitch_span=128, from_time=from_time,
                               time_span=time_span)
    if specs:
        clip.add_new_notes(tuple(specs))
    return {"track": track.name, "clip": clip.name, "notes": len(specs)}


def add_clip_notes(surface, params):
    """Adds notes once all have passed their checks."""
    track, _, clip = _clip(surface._song, params)
    specs = _note_specs(params)
    if specs:
        clip.add_new_notes(tuple(specs))
    return {"track": track.name, "clip": clip.name, "added": len(specs)}


def delete_clip(surface, params):
    """With "name", only a clip of that name is deleted: tracks move when the
    producer inserts, deletes or moves one, and the slot addressed may by now
    hold the producer's own clip."""
    track, slot, clip = _clip(surface._song, params)
    name = clip.name
    if "name" in params and str(params["name"]) != name:
        raise CommandError("Slot %d on %s holds %s, not %s; nothing was deleted"
                           % (_index(params, "clip_index"), track.name, name, params["name"]))
    slot.delete_clip()
    return {"track": track.name, "deleted": name}


def fire_clip(surface, params):
    """Fires (or stops) a slot. An empty slot stops the track's clips, as its
    stop button does: Live's own launch of it would start recording a new clip
    on an armed track (and on a group track launch the group's tracks), which
    nobody asked for. ClipSlot.stop stops the whole track, whichever slot it is
    called on; "fired" says whether a clip was launched."""
    track, slot, index = _clip_slot(surface._song, params)
    fire = not params.get("stop", False) and slot.has_clip
    if fire:
        slot.fire()
    else:
        slot.stop()
    return {"track": track.name, "clip_index": index, "fired": fire}


def set_clip_loop(surface, params):
    """Sets looping, then the loop's start and end. Live keeps the start before
    the end at every moment and refuses a write that would break that, so the
    end goes first when the loop moves later; a write Live refuses all the same
    has what was written before it put back. On a clip that does not loop,
    Live's loop points are its start and end markers. Answers the clip as it
    now is."""
    track, _, clip = _clip(surface._song, params)
    looping = bool(params["looping"]) if "looping" in params else None
    start = _number(params["loop_start"]) if "loop_start" in params else None
    end = _number(params["loop_end"]) if "loop_end" in params else None
    checked = (start, end)
    if looping is None or looping == bool(clip.looping):
        # A point given alone is checked against the other as it stands. (Turning
        # looping on or off brings the other pair, which Live shows only then.)
        checked = (float(clip.loop_start) if start is None else start,
                   float(clip.loop_end) if end is None else end)
    if None not in checked and not checked[0] < checked[1]:
        raise CommandError("The loop must start before it ends (start %g, end %g)" % checked)
    written = []  # (name, value before), in the order written
    try:
        if looping is not None:
            _write_clip_value(clip, "looping", looping, written)
        points = [("loop_start", start), ("loop_end", end)]
        if start is not None and start >= float(clip.loop_end):
            points.reverse()  # the loop moves later: its end first
        for name, value in points:
            if value is not None:
                _write_clip_value(clip, name, value, written)
    except Exception as e:
        failed = _put_back_clip_values(clip, written)
        text = str(e) or type(e).__name__
        if failed:
            raise CommandError("%s; %s could not be put back" % (text, ", ".join(failed)))
        raise CommandError("%s; the clip was left as it was" % text)
    return _describe_clip(clip, _index(params, "clip_index"))


def _write_clip_value(clip, name, value, written):
    before = getattr(clip, name)
    setattr(clip, name, value)
    written.append((name, before))


def _put_back_clip_values(clip, written):
    """Writes back, last first, what _write_clip_value wrote; the names of the
    values Live would not take back."""
    failed = []
    for name, before in reversed(written):
        try:
            setattr(clip, name, before)
        except Exception:
            failed.append(name)
    return failed


def set_clip_envelope(surface, params):
    song = surface._song
    track, _, clip = _clip(song, params)
    device_index = _index(params, "device_index")
    devices = track.devices
    if not 0 <= device_index < len(devices):
        raise CommandError("Device %d does not exist on %s" % (device_index, track.name))
    device = devices[device_index]
    parameter = _parameter(device, params)
    points = params.get("points")
    if points is None:
        points = []
    if not isinstance(points, list):
        raise CommandError("points must be a list")
    low, high = parameter.min, parameter.max
    convert = None
    if params.get("display_values", False) and points:
        convert = _display_converter(parameter)
    steps = []
    for point in points:
        time_ = _number(_required(point, "time"))
        value = _number(_required(point, "value"))
        if convert is not None:
            value = convert(value)
        steps.append((time_, min(max(value, low), high)))
    steps.sort(key=lambda step: step[0])
    spans = _step_spans([step[0] for step in steps], _clip_end(clip))

    if params.get("clear", True):
        try:
            clip.clear_envelope(parameter)
        except Exception:
            pass
    envelope = clip.automation_envelope(parameter)
    if envelope is None and hasattr(clip, "create_automation_envelope"):
        envelope = clip.create_automation_envelope(parameter)
    if envelope is None:
        raise CommandError("Live gave no envelope for %s" % parameter.name)
    for (_, value), (start, length) in zip(steps, spans):
        if length > 0.0:  # a step of no length writes nothing
            envelope.insert_step(start, length, value)
    return {"track": track.name, "clip": clip.name, "device": device.name,
            "parameter": parameter.name, "points": len(steps)}


# The last moment of a clip that a ramp ending on the clip's end is given.
_FINAL_STEP_BEATS = 1.0 / 16.0


def _step_spans(times, clip_end):
    """(start, length) of each point's step, the times in order: each lasts until
    the next point, the last one until the clip's end, and none past it. A ramp that ends on the
    clip's end (a riser into the drop) would have its last point written with no
    length, so never reached: that point takes the clip's last sixteenth of a beat
    (at most half the step before it), which ends there instead."""
    spans = [[time_, min(end, clip_end) - time_] for time_, end in zip(times, times[1:] + [clip_end])]
    if len(spans) >= 2 and abs(times[-1] - clip_end) <= 1e-9 * max(1.0, abs(clip_end)):
        before = spans[-2]
        tail = min(_FINAL_STEP_BEATS, before[1] / 2.0)
        if tail > 0.0:
            before[1] -= tail
            spans[-1] = [clip_end - tail, tail]
    return [tuple(span) for span in spans]


def _clip_end(clip):
    """Where a clip's envelope ends: its loop end when it loops, else its end."""
    try:
        return float(clip.loop_end if clip.looping else clip.end_marker)
    except Exception:
        return float(clip.length)


def start_playback(surface, params):
    surface._song.start_playing()
    return {"playing": True}


def stop_playback(surface, params):
    surface._song.stop_playing()
    return {"playing": False}


def set_song_time(surface, params):
    song = surface._song
    song.current_song_time = _number(params.get("beats", 0.0))
    return {"current_song_time": float(song.current_song_time)}


COMMANDS = {
    "hello": hello,
    "ping": ping,
    "get_session_info": get_session_info,
    "get_tracks": get_tracks,
    "get_track_meters": get_track_meters,
    "get_all_meters": get_all_meters,
    "get_routing": get_routing,
    "load_device": load_device,
    "delete_device": delete_device,
    "set_track_name": set_track_name,
    "set_track_mute": set_track_mute,
    "set_track_solo": set_track_solo,
    "get_device_parameters": get_device_parameters,
    "set_device_parameter": set_device_parameter,
    "put_back_parameters": put_back_parameters,
    "set_device_enabled": set_device_enabled,
    "get_clips": get_clips,
    "get_clip_notes": get_clip_notes,
    "create_midi_clip": create_midi_clip,
    "set_clip_notes": set_clip_notes,
    "add_clip_notes": add_clip_notes,
    "delete_clip": delete_clip,
    "fire_clip": fire_clip,
    "set_clip_loop": set_clip_loop,
    "set_clip_envelope": set_clip_envelope,
    "get_drum_pads": get_drum_pads,
    "get_scenes": get_scenes,
    "get_locators": get_locators,
    "start_playback": start_playback,
    "stop_playback": stop_playback,
    "set_song_time": set_song_time,
}

# Answered on the connection's thread, so they still answer while a dialog blocks
# Live's main thread. Neither touches the set.
CONNECTION_THREAD_COMMANDS = (hello, ping)
