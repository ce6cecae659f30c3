#!/usr/bin/env python3
"""A stand-in of Live that loads the real VelorinLive script.

    python3 host.py --port N --tick fast|live [--set default|groups|tracks:N|slots:NxS]
                    [--command-timeout SECONDS] [--echo-log]

The process's main thread plays Live's main thread: it builds the set, creates the
surface through the script's create_instance, then ticks. Each tick handles the
control lines that arrived and calls the surface's update_display, where the script
runs the work its connection threads handed over and the framework runs scheduled
messages; a surface whose update_display does not reach the framework's is recorded
once as a violation. "live" ticks every 100 ms like Live; "fast" every 2 ms, and at
once after a control line. Nothing the script does wakes the host early: in Live its
work waits for the next tick.

Standard output carries exactly one line per event: first "ready PORT" once the
surface listens (or "failed TEXT" and exit status 1 when it cannot), then one answer
per control line, "ok[ DATA]" or "error TEXT". --port 0 picks a free port.

Control lines on standard input, handled on the main thread:
    block SECONDS            hold the main thread, as a modal dialog in Live does;
                             "ok" is written when the block starts
    hold                     hold the main thread until the next control line,
                             "release" (answered "ok" as the hold ends), as a
                             plug-in holds Live's main thread while its host
                             runs it; "ok" is written when the hold starts
    meter INDEX LEVEL [LEFT RIGHT]
                             set a track's output meters (INDEX -1: the master);
                             "nan" and "none" (unreadable) are accepted
    wave INDEX PERIOD [PHASE]
                             from now on, at every tick, the track's output meters
                             (INDEX -1: the master) follow
                             0.5 + 0.4 sin(2 pi (t / PERIOD + PHASE)), t being
                             the system's monotonic clock in seconds
    delete_track INDEX       remove a track from the set
    insert_track INDEX NAME  the producer inserts a new, empty MIDI track there,
                             with as many slots as the set's first track
    move_track FROM TO       the producer drags a track to another place
    rename_track INDEX NAME  the producer renames a track
    put_clip TRACK SLOT NAME the producer puts a new MIDI clip (4 beats) called
                             NAME in a slot, in place of any clip there
    move_clip TRACK SLOT TO_TRACK TO_SLOT
                             the producer drags a clip to another slot, in place
                             of any clip there
    delete_clip TRACK SLOT   the producer deletes a clip
    insert_device TRACK POSITION NAME
                             the producer puts a new device called NAME (blanks
                             allowed) at that place in a track's chain, built as
                             the browser builds it when it loads (an EQ Eight has
                             every parameter at its default) (TRACK -1: the master)
    move_device TRACK DEVICE TO_TRACK POSITION
                             the producer drags a device to a place in another
                             track's chain: the same device, as in Live
    set_parameter TRACK DEVICE VALUE NAME
                             the producer turns the parameter called NAME to
                             VALUE, Live's own number; refused out of its range
                             as Live refuses it, and it overrides automation
    single_precision         parameters read back their values as 32-bit floats,
                             as Live's do; until reset
    remove_parameter TRACK DEVICE NAME
                             take the parameter called NAME (blanks allowed) off
                             a device (TRACK -1: the master)
    disable_parameter TRACK DEVICE NAME
                             make that parameter refuse changes, as Live does
                             with one that another setting governs
    automate TRACK DEVICE NAME
                             give that parameter automation (automation_state 1);
                             a change to its value then overrides it (2) until
                             re_enable_automation
    delete_device TRACK DEVICE
                             the producer deletes a device
    duplicate_device TRACK DEVICE
                             the producer duplicates a device: a copy, with
                             every parameter's value, right after it
    hotswap TRACK DEVICE     set the browser's hot-swap target to that device, as
                             a producer who left hot-swap on for it: the next
                             load_item replaces it (TRACK -1: the master)
    select TRACK DEVICE      select that device in its track and the track in the
                             set, as a producer who clicks it (TRACK -1: the master)
    insert_mode TRACK MODE   set a track view's device_insert_mode (default,
                             selected_left or selected_right), as another control
                             surface may leave it (TRACK -1: the master)
    without_insert_mode      the track views lack device_insert_mode (reading or
                             setting it raises), as in a Live without it: the
                             browser then always appends; until reset
    fold TRACK 0|1           the producer unfolds (0) or folds (1) a group track
    freeze TRACK             the producer freezes a track: a load onto it adds
                             nothing, and raises nothing
    crowd_browser COUNT      put COUNT devices ("Crowd 1" on, each with its
                             presets) first in the browser's audio effects, as
                             a fuller browser than any Live's; until reset
    dump                     "ok JSON" with the set (live_standin.sets.dump): besides
                             the tracks, "hotswap_target" and "appointed_device"
                             ({"track", "device_index", "device"} or null);
                             "selected_track" (a name or null); "browser_opened" and
                             "browser_devices_opened", the names of the browser
                             items (and of the devices among them) whose children
                             were read; each track's "group" and "folded";
                             each clip's "recording"; each track's "insert_mode"
                             ("default", "selected_left", "selected_right", null
                             without it); each device's "automation" ({name: state}
                             of the states not 0); envelopes as [time, length, value]
    log                      "ok JSON": {"log", "status", "violations"}: the script's
                             log lines, its status bar texts and any use of Live
                             objects or of schedule_message off the main thread
    threads                  "ok JSON": names of the threads alive
    restart                  disconnect the surface and create a new one: "ok PORT"
    reload_held SECONDS      the same while connections the old surface accepted
                             still hold the port for SECONDS, as on Windows:
                             "ok busy" (the new surface could not bind), or
                             "ok listening"; the hold ends at a tick
    reset                    the same with a freshly built set
    quit                     disconnect and exit (also on end of input)
"""

import argparse
import copy as copy_module
import importlib
import json
import math
import os
import queue
import socket
import sys
import threading
import time

# Importing the script must leave no compiled files beside it in the source tree.
sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS_DIR = os.path.dirname(HERE)
DEFAULT_SCRIPT_DIR = os.path.normpath(os.path.join(TESTS_DIR, "..", "script"))

for _path in (os.path.join(HERE, "modules"), TESTS_DIR):
    if _path not in sys.path:
        sys.path.insert(0, _path)

from live_standin import liveset, sets  # noqa: E402

LIVE_TICK_S = 0.1
FAST_TICK_S = 0.002


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def load_script(port_text, script_dir=DEFAULT_SCRIPT_DIR, command_timeout=None):
    """Imports the script's package afresh, every module of it, with
    VELORIN_LIVE_PORT set to port_text (None: unset). command_timeout (seconds)
    replaces the script's wait for the main thread before any surface is
    created; None keeps the script's own."""
    if script_dir not in sys.path:
        sys.path.insert(0, script_dir)
    saved = os.environ.get("VELORIN_LIVE_PORT")
    if port_text is None:
        os.environ.pop("VELORIN_LIVE_PORT", None)
    else:
        os.environ["VELORIN_LIVE_PORT"] = port_text
    try:
        for name in [name for name in sys.modules if name.split(".")[0] == "VelorinLive"]:
            del sys.modules[name]
        module = importlib.import_module("VelorinLive")
    finally:
        if saved is None:
            os.environ.pop("VELORIN_LIVE_PORT", None)
        else:
            os.environ["VELORIN_LIVE_PORT"] = saved
    if command_timeout is not None:
        module.settings.COMMAND_TIMEOUT_S = command_timeout
    return module


class CInstance(object):
    """The handle Live passes to create_instance."""

    def __init__(self, application, wake=None):
        self.application = application
        self._wake = wake
        self._lock = threading.Lock()
        self.log_lines = []
        self.status_messages = []

    def song(self):
        return self.application._song

    def log_message(self, text):
        with self._lock:
            self.log_lines.append(text)

    def show_message(self, text):
        with self._lock:
            self.status_messages.append(text)

    def request_tick(self):
        """Wakes the host for a tick at once (the script has no use for it)."""
        if self._wake is not None:
            self._wake.set()


class Host(object):

    def __init__(self, port, tick, set_name, script_dir=DEFAULT_SCRIPT_DIR, echo_log=False, port_picked=False,
                 command_timeout=None):
        self.port = port
        self.script_dir = script_dir
        self.command_timeout = command_timeout
        self.port_picked = port_picked
        self.tick_s = LIVE_TICK_S if tick == "live" else FAST_TICK_S
        self.fast = tick != "live"
        self.set_name = set_name
        self.echo_log = echo_log
        self.module = load_script(str(port), script_dir, command_timeout)
        self.wake = threading.Event()
        self.controls = queue.Queue()
        self.surface = None
        self.application = None
        self.c_instance = None
        self.quitting = False
        self._echoed = 0
        self.waves = {}  # track index -> (period, phase)
        self.held_port = None  # (socket holding the port, monotonic time it lets go)

    # -- output ---------------------------------------------------------------

    def say(self, line):
        try:
            sys.stdout.write(line + "\n")
            sys.stdout.flush()
        except OSError:
            pass  # nobody reads any more; end of input will stop the host

    def _echo_log(self):
        if self.echo_log:
            lines = self.c_instance.log_lines
            for line in lines[self._echoed:]:
                sys.stderr.write(line + "\n")
            self._echoed = len(lines)
            sys.stderr.flush()

    # -- surface --------------------------------------------------------------

    def _create_surface(self, fresh_set):
        if fresh_set or self.application is None:
            liveset.keep_single_precision(False)
            self.application = sets.build(self.set_name)
            liveset.install(self.application)
            old = self.c_instance
            self.c_instance = CInstance(self.application, self.wake)
            if old is not None:  # the log survives a reset
                self.c_instance.log_lines = old.log_lines
                self.c_instance.status_messages = old.status_messages
                self._echoed = len(old.log_lines)
        self.surface = self.module.create_instance(self.c_instance)
        if self.surface.running:
            return None
        messages = self.c_instance.status_messages
        return messages[-1] if messages else "the surface is not listening"

    def _create_first_surface(self):
        failure = self._create_surface(fresh_set=True)
        # A port found free can be taken before the script binds it (by any
        # connection the machine opens meanwhile); when none was asked for,
        # pick another rather than fail.
        tries = 5 if self.port_picked else 0
        while failure and tries and ("port %d is busy" % self.port) in failure:
            tries -= 1
            self.port = free_port()
            self.module = load_script(str(self.port), self.script_dir, self.command_timeout)
            failure = self._create_surface(fresh_set=True)
        return failure

    def _stop_surface(self):
        if self.surface is not None:
            self.surface.disconnect()
            self.surface = None

    # -- main thread ----------------------------------------------------------

    def run(self):
        liveset.set_main_thread(threading.current_thread())
        failure = self._create_first_surface()
        self._echo_log()
        if failure:
            self.say("failed " + failure)
            return 1
        threading.Thread(target=self._read_controls, name="stand-in controls", daemon=True).start()
        self.say("ready %d" % self.port)
        next_tick = time.monotonic()
        while not self.quitting:
            self.wake.clear()
            self._tick()
            if self.fast:
                self.wake.wait(self.tick_s)
            else:
                next_tick += self.tick_s
                delay = next_tick - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                else:
                    next_tick = time.monotonic()
        self._stop_surface()
        self._echo_log()
        return 0

    def _tick(self):
        while True:
            try:
                line = self.controls.get_nowait()
            except queue.Empty:
                break
            if line is None:  # end of input
                self.quitting = True
                return
            self._control(line)
            if self.quitting:
                return
        self._follow_waves()
        self._end_port_hold()
        if self.surface is not None:
            self._update_display(self.surface)
        self._echo_log()

    def _update_display(self, surface):
        before = surface._standin_display_updates
        surface.update_display()
        if surface._standin_display_updates == before and not getattr(
                surface, "_standin_reported", False):
            surface._standin_reported = True
            liveset.VIOLATIONS.append("%s.update_display did not call ControlSurface.update_display"
                                      % type(surface).__name__)

    def _read_controls(self):
        for line in sys.stdin:
            if line.strip():
                self.controls.put(line.strip())
                self.wake.set()
        self.controls.put(None)
        self.wake.set()

    def _control(self, line):
        words = line.split()
        handler = getattr(self, "control_" + words[0], None)
        if handler is None:
            self.say("error unknown control line: %s" % line)
            return
        try:
            answer = handler(*words[1:])
        except Exception as e:
            self.say("error %s: %s" % (type(e).__name__, e))
            return
        if answer is not None:
            self.say("ok" if answer == "" else "ok " + answer)

    # -- control lines --------------------------------------------------------

    def control_block(self, seconds):
        self.say("ok")
        time.sleep(float(seconds))

    def control_hold(self):
        self.say("ok")
        line = self.controls.get()
        if line is None:
            self.quitting = True
            return None
        if line != "release":
            raise RuntimeError("the hold ends with release, not %s" % line)
        return ""

    def control_meter(self, index, level, left=None, right=None):
        index = int(index)
        song = self.application._song
        track = song.master_track if index == -1 else song.tracks[index]

        def value(text):
            return None if text == "none" else float(text)

        track._meters["output_meter_level"] = value(level)
        if left is not None:
            track._meters["output_meter_left"] = value(left)
            track._meters["output_meter_right"] = value(right if right is not None else left)
        return ""

    def control_wave(self, index, period, phase="0"):
        self.waves[int(index)] = (float(period), float(phase))
        self._follow_waves()
        return ""

    def _follow_waves(self):
        now = time.monotonic()
        for index, (period, phase) in self.waves.items():
            level = 0.5 + 0.4 * math.sin(2.0 * math.pi * (now / period + phase))
            self.control_meter(str(index), repr(level))

    def control_delete_track(self, index):
        del self.application._song._tracks[int(index)]
        return ""

    def control_insert_track(self, index, *name):
        song = self.application._song
        slots = len(song._tracks[0]._slots) if song._tracks else 8
        track = liveset.Track(" ".join(name), "midi", slots=slots, sends=(0.0,) * len(song._return_tracks))
        track._song = song
        song._tracks.insert(int(index), track)
        return ""

    def control_move_track(self, source, target):
        tracks = self.application._song._tracks
        tracks.insert(int(target), tracks.pop(int(source)))
        return ""

    def control_rename_track(self, index, *name):
        self._track_at(index).name = " ".join(name)
        return ""

    def control_put_clip(self, track, slot, *name):
        self._track_at(track)._slots[int(slot)]._clip = liveset.Clip(" ".join(name), 4.0)
        return ""

    def control_move_clip(self, track, slot, to_track, to_slot):
        source = self._track_at(track)._slots[int(slot)]
        if source._clip is None:
            raise ValueError("no clip to move")
        self._track_at(to_track)._slots[int(to_slot)]._clip = source._clip
        source._clip = None
        return ""

    def control_delete_clip(self, track, slot):
        self._track_at(track)._slots[int(slot)].delete_clip()
        return ""

    def control_insert_device(self, track, position, *name):
        track, position, name = self._track_at(track), int(position), " ".join(name)
        if not 0 <= position <= len(track._devices):
            raise ValueError("%s has no place %d" % (track._name, position))
        item = _browser_item(self.application._browser._audio_effects, name)
        if item is None:
            raise ValueError("the browser has no %s" % name)
        track._devices.insert(position, item._make())
        return ""

    def control_delete_device(self, track, device):
        self._track_at(track).delete_device(int(device))
        return ""

    def control_move_device(self, track, device, to_track, position):
        moved = self._track_at(track)._devices.pop(int(device))
        self._track_at(to_track)._devices.insert(int(position), moved)
        return ""

    def control_duplicate_device(self, track, device):
        track, device = self._track_at(track), int(device)
        original = track._devices[device]
        copy = copy_module.deepcopy(original)
        track._devices.insert(device + 1, copy)
        return ""

    def control_set_parameter(self, track, device, value, *name):
        self._parameter_of(track, device, name)[1].value = float(value)
        return ""

    def control_single_precision(self):
        liveset.keep_single_precision(True)
        return ""

    def _track_at(self, index):
        song = self.application._song
        return song.master_track if int(index) == -1 else song.tracks[int(index)]

    def _parameter_of(self, track, device, words):
        device = self._track_at(track)._devices[int(device)]
        name = " ".join(words)
        for parameter in device._parameters:
            if parameter._name == name:
                return device, parameter
        raise ValueError("no parameter called %s" % name)

    def control_remove_parameter(self, track, device, *name):
        device, parameter = self._parameter_of(track, device, name)
        device._parameters.remove(parameter)
        return ""

    def control_disable_parameter(self, track, device, *name):
        parameter = self._parameter_of(track, device, name)[1]
        parameter._enabled = False
        return ""

    def control_automate(self, track, device, *name):
        parameter = self._parameter_of(track, device, name)[1]
        parameter._automation_state = liveset.AUTOMATION_PLAYING
        return ""

    def control_hotswap(self, track, device):
        self.application._browser._hotswap_target = self._track_at(track)._devices[int(device)]
        return ""

    def control_select(self, track, device):
        track = self._track_at(track)
        view = self.application._song.view
        view.selected_track = track
        view.select_device(track._devices[int(device)])
        return ""

    def control_insert_mode(self, track, mode):
        self._track_at(track)._view.device_insert_mode = getattr(liveset.DeviceInsertMode, mode)
        return ""

    def control_without_insert_mode(self):
        for track in self.application._song._all_tracks():
            track._view._has_insert_mode = False
        return ""

    def control_fold(self, track, folded):
        self._track_at(track).fold_state = int(folded)
        return ""

    def control_freeze(self, track):
        self._track_at(track)._frozen = True
        return ""

    def control_crowd_browser(self, count):
        root = self.application._browser._audio_effects
        root._children[:0] = sets.crowding_devices(int(count))
        return ""

    def control_dump(self):
        return json.dumps(sets.dump(self.application))

    def control_log(self):
        return json.dumps({"log": self.c_instance.log_lines,
                           "status": self.c_instance.status_messages,
                           "violations": liveset.VIOLATIONS})

    def control_threads(self):
        return json.dumps(sorted(t.name for t in threading.enumerate()))

    def control_restart(self):
        return self._restart(fresh_set=False)

    def control_reset(self):
        return self._restart(fresh_set=True)

    def _restart(self, fresh_set):
        self._stop_surface()
        failure = self._create_surface(fresh_set)
        if failure:
            raise RuntimeError(failure)
        return str(self.port)

    def control_reload_held(self, seconds):
        """Live reloads the script: the old surface goes, and the new one comes
        while connections accepted on the port linger. On Windows, with
        SO_EXCLUSIVEADDRUSE, they keep the port from being bound again; here a
        listener of the host's holds it for that long."""
        self._stop_surface()
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", self.port))
        holder.listen(1)
        self.held_port = (holder, time.monotonic() + float(seconds))
        self.surface = self.module.create_instance(self.c_instance)
        return "listening" if self.surface.running else "busy"

    def _end_port_hold(self):
        if self.held_port is not None and time.monotonic() >= self.held_port[1]:
            self.held_port[0].close()
            self.held_port = None

    def control_quit(self):
        self.quitting = True
        return ""


def _browser_item(folder, name):
    """The loadable item called name anywhere under folder, or None."""
    for child in folder._children:
        if child._make is not None and child._name == name:
            return child
        found = _browser_item(child, name)
        if found is not None:
            return found
    return None


def main(argv=None):
    parser = argparse.ArgumentParser(description="A stand-in of Live for the VelorinLive script.")
    parser.add_argument("--port", type=int, required=True, help="0 picks a free port")
    parser.add_argument("--tick", choices=("fast", "live"), default="fast")
    parser.add_argument("--set", default="default", help='"default", "groups", "tracks:N" or "slots:NxS"')
    parser.add_argument("--script-dir", default=DEFAULT_SCRIPT_DIR,
                        help="folder that holds the VelorinLive package")
    parser.add_argument("--command-timeout", type=float, default=None,
                        help="seconds a command waits for the main thread; the script's own without it")
    parser.add_argument("--echo-log", action="store_true",
                        help="copy the script's log lines to standard error")
    args = parser.parse_args(argv)
    port = args.port or free_port()
    try:
        host = Host(port, args.tick, args.set, os.path.abspath(args.script_dir), args.echo_log,
                    port_picked=args.port == 0, command_timeout=args.command_timeout)
    except Exception as e:
        sys.stdout.write("failed could not load the script: %s: %s\n" % (type(e).__name__, e))
        sys.stdout.flush()
        return 1
    return host.run()


if __name__ == "__main__":
    sys.exit(main())
