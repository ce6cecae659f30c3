"""An in-memory Live set: the objects a control surface reaches through song().

Only what the VelorinLive script uses is here. Like Live, objects raise their own
errors for properties they lack (the master track has no 'mute'), refuse values
out of range, and must only be touched on Live's main thread: once the host names
that thread, any use from another thread is recorded in VIOLATIONS and raises
(the framework's schedule_message, in modules/_Framework, is held to the same).

Clips keep Live's times: notes lie anywhere in clip time, before 0 and after the
loop's end too; a looping clip's length is its loop's length, which may start after
0, and a clip that does not loop gives its start and end markers as its loop
points. A note to add is checked only when add_new_notes takes it. Firing an
empty slot records on an armed track, launches a group track's tracks, and
presses the slot's stop button elsewhere; stopping any slot of a track stops
the track. A track in a folded group cannot be selected. Selecting a device
appoints it, and so does a load, whose device becomes the selected one; a load
onto a frozen track adds nothing and raises nothing.
"""

import math
import struct
import threading

_main_thread = None
VIOLATIONS = []

_application = None


def set_main_thread(thread):
    global _main_thread
    _main_thread = thread


def install(application):
    global _application
    _application = application


def current_application():
    return _application


def main_thread():
    """The thread the host named Live's main thread, or None before it did."""
    return _main_thread


def check_thread(what, main=None, message="Live objects can only be used on Live's main thread"):
    """Records a use of what off Live's main thread (main, else the one the host
    named) in VIOLATIONS and raises."""
    main = main or _main_thread
    if main is not None and threading.current_thread() is not main:
        VIOLATIONS.append("%s on thread %s" % (what, threading.current_thread().name))
        raise RuntimeError(message)


def _check_thread(obj, name):
    check_thread("%s.%s" % (type(obj).__name__, name))


class LiveObject(object):
    def __getattribute__(self, name):
        if name[0] != "_":
            _check_thread(self, name)
        return object.__getattribute__(self, name)

    def __setattr__(self, name, value):
        if name[0] != "_":
            _check_thread(self, name)
        object.__setattr__(self, name, value)


# ---------------------------------------------------------------------------
# Devices and parameters


_single_precision = False


def keep_single_precision(on):
    """Parameters read back their values as 32-bit floats, as Live's do: a value
    read back is then not the double that was written."""
    global _single_precision
    _single_precision = on


def _as_kept(value):
    return struct.unpack("f", struct.pack("f", value))[0] if _single_precision else value


def _number_text(value):
    return "%.2f" % value


# Live.DeviceParameter.AutomationState
AUTOMATION_NONE = 0
AUTOMATION_PLAYING = 1
AUTOMATION_OVERRIDDEN = 2


class DeviceParameter(LiveObject):
    def __init__(self, name, value=0.0, min=0.0, max=1.0, quantized=False, items=None,
                 enabled=True, text=None, automatable=True, automation_readable=True):
        """items: texts of a quantized parameter's values; "unreadable" makes
        value_items fail. text: value -> display text; "unreadable" makes it fail.
        automation_readable False makes automation_state fail, as in a Live
        that does not give it."""
        self._name = name
        self._min = float(min)
        self._max = float(max)
        self._value = float(value)
        self._quantized = quantized
        self._items = items
        self._enabled = enabled
        self._text = text
        self._automatable = automatable
        self._automation_readable = automation_readable
        self._automation_state = AUTOMATION_NONE

    @property
    def name(self):
        return self._name

    @property
    def min(self):
        return self._min

    @property
    def max(self):
        return self._max

    @property
    def is_quantized(self):
        return self._quantized

    @property
    def is_enabled(self):
        return self._enabled

    @property
    def value(self):
        return _as_kept(self._value)

    @value.setter
    def value(self, value):
        value = float(value)
        if not self._min <= value <= self._max:
            raise RuntimeError("Invalid value. Check the parameter's minimum and maximum")
        if self._quantized and value != int(value):
            raise RuntimeError("Invalid value for a quantized parameter")
        self._value = value
        # Like Live: a change to an automated parameter overrides its automation
        # until it is re-enabled.
        if self._automation_state == AUTOMATION_PLAYING:
            self._automation_state = AUTOMATION_OVERRIDDEN

    @property
    def automation_state(self):
        """0 none, 1 automated (playing), 2 overridden, as Live's AutomationState."""
        if not self._automation_readable:
            raise AttributeError("'DeviceParameter' object has no attribute 'automation_state'")
        return self._automation_state

    def re_enable_automation(self):
        if self._automation_state == AUTOMATION_OVERRIDDEN:
            self._automation_state = AUTOMATION_PLAYING

    @property
    def value_items(self):
        if self._items == "unreadable" or self._items is None:
            raise RuntimeError("Parameter has no value items")
        return tuple(self._items)

    def str_for_value(self, value):
        if self._text == "unreadable":
            raise RuntimeError("No display text for this parameter")
        if self._text is not None:
            return self._text(value)
        if self._quantized and isinstance(self._items, (list, tuple)):
            return self._items[int(value)]
        return _number_text(value)


class DrumPad(LiveObject):
    def __init__(self, note, name, chains=0, readable=True):
        self._note = note
        self._name = name
        self._chains = chains
        self._readable = readable

    @property
    def note(self):
        if not self._readable:
            raise RuntimeError("Drum pad cannot be read")
        return self._note

    @property
    def name(self):
        return self._name

    @property
    def chains(self):
        return tuple(object() for _ in range(self._chains))


class Device(LiveObject):
    def __init__(self, name, class_name, parameters=(), active=True, drum_pads=None):
        """class_name None and active None stand for properties Live does not give."""
        self._name = name
        self._class_name = class_name
        self._parameters = list(parameters)
        self._active = active
        self._drum_pads = drum_pads

    @property
    def name(self):
        return self._name

    @name.setter
    def name(self, value):
        self._name = str(value)

    @property
    def class_name(self):
        if self._class_name is None:
            raise RuntimeError("Device has no class name")
        return self._class_name

    @property
    def is_active(self):
        if self._active is None:
            raise RuntimeError("Device state unavailable")
        return self._active

    @property
    def parameters(self):
        return tuple(self._parameters)

    @property
    def can_have_drum_pads(self):
        return self._drum_pads is not None

    @property
    def drum_pads(self):
        if self._drum_pads is None:
            raise RuntimeError("Device has no drum pads")
        return tuple(self._drum_pads)


# ---------------------------------------------------------------------------
# Clips


class MidiNoteSpecification(object):
    """A note to add. Like Live's, it takes what it is given without a range check:
    add_new_notes is where an impossible note fails."""

    def __init__(self, pitch, start_time, duration, velocity=100.0, mute=False):
        self.pitch = pitch
        self.start_time = start_time
        self.duration = duration
        self.velocity = velocity
        self.mute = mute


def _finite(value):
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and math.isfinite(value))


def _note_problem(s):
    """What Live would refuse in the note to add s, or None."""
    if not isinstance(s, MidiNoteSpecification):
        return "add_new_notes takes MidiNoteSpecification objects"
    if not (isinstance(s.pitch, int) and not isinstance(s.pitch, bool) and 0 <= s.pitch <= 127):
        return "Invalid pitch"
    if not _finite(s.start_time):
        return "Invalid start time"
    if not (_finite(s.duration) and s.duration > 0.0):
        return "Invalid duration"
    if not (_finite(s.velocity) and 0.0 <= s.velocity <= 127.0):
        return "Invalid velocity"
    if not isinstance(s.mute, bool):
        return "Invalid mute state"
    return None


class MidiNote(LiveObject):
    def __init__(self, pitch, start_time, duration, velocity, mute):
        self._fields = (pitch, start_time, duration, velocity, mute)

    pitch = property(lambda self: self._fields[0])
    start_time = property(lambda self: self._fields[1])
    duration = property(lambda self: self._fields[2])
    velocity = property(lambda self: self._fields[3])
    mute = property(lambda self: self._fields[4])


class Envelope(LiveObject):
    def __init__(self, parameter):
        self._parameter = parameter
        self._steps = []

    def insert_step(self, time, length, value):
        """Like Live's: a step of that length; a length of 0 or less writes nothing."""
        if not self._parameter._min <= value <= self._parameter._max:
            raise RuntimeError("Value out of the parameter's range")
        if float(length) <= 0.0:
            return
        self._steps.append((float(time), float(length), float(value)))


class Clip(LiveObject):
    """length: the loop's length when it loops, else the span between the start and
    end markers. Built with the loop at loop_start .. loop_start + length (or
    loop_end), and the markers at the loop's ends unless given."""

    def __init__(self, name, length, midi=True, notes=(), color=0x3C9BFF,
                 looping=True, loop_start=0.0, loop_end=None, start_marker=None,
                 end_marker=None):
        self._name = name
        self._midi = midi
        self._notes = [MidiNote(*n) for n in notes]  # (pitch, start, duration, velocity, mute)
        self._color = color
        self._looping = looping
        self._loop_start = float(loop_start)
        self._loop_end = float(self._loop_start + length if loop_end is None else loop_end)
        self._start_marker = float(self._loop_start if start_marker is None else start_marker)
        self._end_marker = float(self._loop_end if end_marker is None else end_marker)
        self._playing = False
        self._recording = False
        self._envelopes = {}  # parameter -> Envelope

    @property
    def name(self):
        return self._name

    @name.setter
    def name(self, value):
        self._name = str(value)

    @property
    def length(self):
        if self._looping:
            return self._loop_end - self._loop_start
        return self._end_marker - self._start_marker

    @property
    def is_midi_clip(self):
        return self._midi

    @property
    def is_audio_clip(self):
        return not self._midi

    @property
    def is_playing(self):
        return self._playing

    @property
    def is_recording(self):
        return self._recording

    @property
    def color(self):
        return self._color

    @property
    def looping(self):
        return self._looping

    @looping.setter
    def looping(self, value):
        self._looping = bool(value)

    # Like Live's, the loop points of a clip that does not loop are its start
    # and end markers; either pair keeps its start before its end at every
    # moment, and a write that would break that is refused.

    @property
    def loop_start(self):
        return self._loop_start if self._looping else self._start_marker

    @loop_start.setter
    def loop_start(self, value):
        if float(value) >= self.loop_end:
            raise RuntimeError("LoopStart behind LoopEnd")
        if self._looping:
            self._loop_start = float(value)
        else:
            self._start_marker = float(value)

    @property
    def loop_end(self):
        return self._loop_end if self._looping else self._end_marker

    @loop_end.setter
    def loop_end(self, value):
        if float(value) <= self.loop_start:
            raise RuntimeError("LoopEnd before LoopStart")
        if self._looping:
            self._loop_end = float(value)
        else:
            self._end_marker = float(value)

    @property
    def start_marker(self):
        return self._start_marker

    @property
    def end_marker(self):
        return self._end_marker

    def _midi_only(self):
        if not self._midi:
            raise RuntimeError("Audio clips have no notes")

    def _selects(self, note, from_pitch, pitch_span, from_time, time_span):
        return (from_pitch <= note.pitch < from_pitch + pitch_span
                and from_time <= note.start_time < from_time + time_span)

    def get_notes_extended(self, from_pitch, pitch_span, from_time, time_span):
        self._midi_only()
        notes = [n for n in self._notes
                 if self._selects(n, from_pitch, pitch_span, from_time, time_span)]
        notes.sort(key=lambda n: (n.start_time, n.pitch))
        return tuple(notes)

    def remove_notes_extended(self, from_pitch, pitch_span, from_time, time_span):
        self._midi_only()
        self._notes = [n for n in self._notes
                       if not self._selects(n, from_pitch, pitch_span, from_time, time_span)]

    def add_new_notes(self, specifications):
        """Fails at the first impossible note. What Live keeps of a refused call is
        not documented: the notes before that one stay, the worst case for a caller
        that removed the old notes first."""
        self._midi_only()
        for s in specifications:
            problem = _note_problem(s)
            if problem is not None:
                raise RuntimeError(problem)
            self._notes.append(MidiNote(s.pitch, float(s.start_time), float(s.duration),
                                        float(s.velocity), s.mute))

    def automation_envelope(self, parameter):
        return self._envelopes.get(parameter)

    def create_automation_envelope(self, parameter):
        if not parameter._automatable:
            return None
        envelope = self._envelopes.get(parameter)
        if envelope is None:
            envelope = self._envelopes[parameter] = Envelope(parameter)
        return envelope

    def clear_envelope(self, parameter):
        self._envelopes.pop(parameter, None)


class ClipSlot(LiveObject):
    def __init__(self, track, clip=None):
        self._track = track
        self._clip = clip
        self._fired = 0
        self._stopped = 0
        self._stop_button = 0  # fires of this slot while empty that stopped the track

    @property
    def has_clip(self):
        return self._clip is not None

    @property
    def clip(self):
        return self._clip

    def create_clip(self, length):
        if not self._track._midi:
            raise RuntimeError("MIDI clips can only be created on MIDI tracks")
        if self._clip is not None:
            raise RuntimeError("Clip slot already has a clip")
        if float(length) <= 0.0:
            raise RuntimeError("Invalid clip length")
        self._clip = Clip("", length)

    def delete_clip(self):
        if self._clip is None:
            raise RuntimeError("No clip in this slot")
        self._clip = None

    @property
    def is_recording(self):
        return self._clip is not None and self._clip._recording

    def fire(self):
        """As Live launches a slot: its clip takes over from the track's playing
        one. An empty slot on an armed track records a new clip there; on a
        group track it launches the same slot of each of the group's tracks
        (recording on the armed empty ones); elsewhere it presses the slot's
        stop button, which stops the track."""
        self._fired += 1
        track = self._track
        if self._clip is not None:
            track._stop_clips()
            self._clip._playing = True
        elif track._kind == "group":
            index = track._slots.index(self)
            for member in track._members():
                member._slots[index].fire()
        elif track._kind in ("midi", "audio") and track._arm:
            track._stop_clips()
            self._clip = Clip("", 4.0, midi=track._midi)
            self._clip._playing = self._clip._recording = True
        else:
            self._stop_button += 1
            track._stop_clips()

    def stop(self):
        """Stops the playing or recording clip of the whole track, whichever of
        its slots this is, as Live documents; a group track's slot stops the
        group's tracks."""
        self._stopped += 1
        self._track._stop_clips()


# ---------------------------------------------------------------------------
# Tracks and the song


class MixerDevice(LiveObject):
    def __init__(self, volume, pan, sends):
        self._volume = DeviceParameter("Track Volume", volume, 0.0, 1.0)
        self._panning = DeviceParameter("Track Panning", pan, -1.0, 1.0)
        self._sends = None if sends is None else [
            DeviceParameter("%s-Send" % chr(65 + i), v) for i, v in enumerate(sends)]

    @property
    def volume(self):
        return self._volume

    @property
    def panning(self):
        return self._panning

    @property
    def sends(self):
        if self._sends is None:
            raise RuntimeError("Main track has no 'sends' property!")
        return tuple(self._sends)


class DeviceInsertMode(object):
    """Live.Track.DeviceInsertMode: where the browser puts a device it loads."""
    default = 0
    selected_left = 1
    selected_right = 2

    names = {0: "default", 1: "selected_left", 2: "selected_right"}


class TrackView(LiveObject):
    def __init__(self):
        self._selected_device = None
        self._device_insert_mode = DeviceInsertMode.default
        self._has_insert_mode = True  # False: a Live without device_insert_mode

    @property
    def device_insert_mode(self):
        self._lacking_insert_mode()
        return self._device_insert_mode

    @device_insert_mode.setter
    def device_insert_mode(self, mode):
        self._lacking_insert_mode()
        if mode not in DeviceInsertMode.names:
            raise RuntimeError("Invalid device insert mode")
        self._device_insert_mode = mode

    def _lacking_insert_mode(self):
        if not self._has_insert_mode:
            raise AttributeError("'View' object has no attribute 'device_insert_mode'")

    @property
    def selected_device(self):
        return self._selected_device

    @selected_device.setter
    def selected_device(self, device):
        self._selected_device = device


class Track(LiveObject):
    """kind is "midi", "audio", "group", "return" or "master"."""

    _LABELS = {"return": "Return track", "master": "Main track"}
    _LACKS = {"return": ("arm",), "master": ("mute", "solo", "arm", "clip_slots")}

    def __init__(self, name, kind="midi", color=0xFF6B57, devices=(), clips=(), slots=8,
                 volume=0.85, pan=0.0, sends=(), mute=False, solo=False, arm=False,
                 group=None, folded=False):
        """color None stands for a colour Live does not give; clips are placed in
        the first slots in order (None leaves a slot empty). group: the group
        track this one is in; folded: a group track's fold state."""
        self._name = name
        self._group = group
        self._folded = bool(folded)
        self._frozen = False
        self._song = None  # set by the Song that holds the track
        self._kind = kind
        self._color = color
        self._devices = list(devices)
        self._midi = kind == "midi"
        n = 0 if kind in ("return", "master") else slots
        self._slots = [ClipSlot(self) for _ in range(n)]
        for slot, clip in zip(self._slots, clips):
            slot._clip = clip
        self._mixer = MixerDevice(volume, pan, None if kind == "master" else sends)
        self._mute = mute
        self._solo = solo
        self._arm = arm
        self._meters = {"output_meter_left": 0.0, "output_meter_right": 0.0,
                        "output_meter_level": 0.0}
        self._view = TrackView()

    def _lacking(self, name):
        if name in self._LACKS.get(self._kind, ()):
            raise RuntimeError("%s has no '%s' property!" % (self._LABELS[self._kind], name))

    @property
    def name(self):
        return self._name

    @name.setter
    def name(self, value):
        self._name = str(value)

    @property
    def color(self):
        if self._color is None:
            raise RuntimeError("Track colour unavailable")
        return self._color

    @property
    def mute(self):
        self._lacking("mute")
        return self._mute

    @mute.setter
    def mute(self, value):
        self._lacking("mute")
        self._mute = bool(value)

    @property
    def solo(self):
        self._lacking("solo")
        return self._solo

    @solo.setter
    def solo(self, value):
        self._lacking("solo")
        self._solo = bool(value)

    @property
    def arm(self):
        self._lacking("arm")
        if self._kind not in ("midi", "audio"):
            raise RuntimeError("Track cannot be armed")
        return self._arm

    @property
    def can_be_armed(self):
        return self._kind in ("midi", "audio")

    @property
    def has_midi_input(self):
        return self._kind == "midi"

    @property
    def has_audio_input(self):
        return self._kind == "audio"

    @property
    def devices(self):
        return tuple(self._devices)

    def delete_device(self, index):
        index = int(index)
        if not 0 <= index < len(self._devices):
            raise RuntimeError("Index out of range")
        device = self._devices.pop(index)
        if self._view._selected_device is device:
            self._view._selected_device = None
        if self._song is not None and self._song._appointed_device is device:
            self._song._appointed_device = None
        browser = current_application()._browser if current_application() is not None else None
        if browser is not None and browser._hotswap_target is device:
            browser._hotswap_target = None

    def _index_of(self, device):
        for i, d in enumerate(self._devices):
            if d is device:
                return i
        return -1

    @property
    def clip_slots(self):
        self._lacking("clip_slots")
        return tuple(self._slots)

    @property
    def mixer_device(self):
        return self._mixer

    @property
    def playing_slot_index(self):
        """The slot whose clip plays, -1 for none."""
        self._lacking("clip_slots")
        for i, slot in enumerate(self._slots):
            if slot._clip is not None and slot._clip._playing:
                return i
        return -1

    def _stop_clips(self):
        """Stops the track's playing or recording clip; a group track's stops
        its tracks'."""
        for slot in self._slots:
            if slot._clip is not None:
                slot._clip._playing = slot._clip._recording = False
        for member in self._members():
            member._stop_clips()

    def _members(self):
        """The tracks directly in this group track, in the set's order."""
        if self._kind != "group" or self._song is None:
            return []
        return [t for t in self._song._tracks if t._group is self]

    def _visible(self):
        """False while any group enclosing the track is folded."""
        group = self._group
        while group is not None:
            if group._folded:
                return False
            group = group._group
        return True

    @property
    def is_foldable(self):
        return self._kind == "group"

    @property
    def fold_state(self):
        self._foldable()
        return int(self._folded)

    @fold_state.setter
    def fold_state(self, value):
        self._foldable()
        self._folded = bool(value)

    def _foldable(self):
        if self._kind != "group":
            raise RuntimeError("Track is not foldable")

    @property
    def is_grouped(self):
        return self._group is not None

    @property
    def group_track(self):
        return self._group

    @property
    def is_visible(self):
        return self._visible()

    @property
    def view(self):
        return self._view

    def _meter(self, name):
        value = self._meters[name]
        if value is None:
            raise RuntimeError("Meter unavailable")
        return value

    output_meter_left = property(lambda self: self._meter("output_meter_left"))
    output_meter_right = property(lambda self: self._meter("output_meter_right"))
    output_meter_level = property(lambda self: self._meter("output_meter_level"))


class Scene(LiveObject):
    def __init__(self, name, tempo=-1.0):
        """tempo None stands for a tempo Live does not give."""
        self._name = name
        self._tempo = tempo

    @property
    def name(self):
        return self._name

    @property
    def tempo(self):
        if self._tempo is None:
            raise RuntimeError("Scene has no 'tempo' property!")
        return self._tempo


class CuePoint(LiveObject):
    def __init__(self, name, time):
        self._name = name
        self._time = float(time)

    name = property(lambda self: self._name)
    time = property(lambda self: self._time)


class SongView(LiveObject):
    def __init__(self, song):
        self._song = song
        self._selected_track = None

    @property
    def selected_track(self):
        return self._selected_track

    @selected_track.setter
    def selected_track(self, track):
        self._select(track)

    def _select(self, track):
        """As Live: a track in a folded group cannot be selected."""
        if track is not None and not track._visible():
            raise RuntimeError("The given Track is invisible")
        self._selected_track = track

    def select_device(self, device):
        """As Live documents it: selects device in its track, and appoints it
        only when its track is the selected one."""
        track = self._song._track_of(device)
        if track is None:
            raise RuntimeError("Device is not in this set")
        track._view._selected_device = device
        if track is self._selected_track:
            self._song._appointed_device = device


class Song(LiveObject):
    def __init__(self, tracks=(), return_tracks=(), master_track=None, scenes=(), cue_points=(),
                 tempo=120.0, signature=(4, 4), song_length=0.0, loop=(False, 0.0, 4.0)):
        self._tracks = list(tracks)
        self._return_tracks = list(return_tracks)
        self._master_track = master_track or Track("Main", "master")
        for track in self._all_tracks():
            track._song = self
        self._scenes = list(scenes)
        self._cue_points = list(cue_points)
        self._tempo = float(tempo)
        self._signature = signature
        self._song_length = float(song_length)
        self._loop = loop
        self._playing = False
        self._time = 0.0
        self._view = SongView(self)
        self._appointed_device = None

    @property
    def appointed_device(self):
        """The device a controller that follows the selection works on."""
        return self._appointed_device

    @appointed_device.setter
    def appointed_device(self, device):
        if device is not None and self._track_of(device) is None:
            raise RuntimeError("Device is not in this set")
        self._appointed_device = device

    def _all_tracks(self):
        return self._tracks + self._return_tracks + [self._master_track]

    def _track_of(self, device):
        for track in self._all_tracks():
            if track._index_of(device) >= 0:
                return track
        return None

    tracks = property(lambda self: tuple(self._tracks))
    return_tracks = property(lambda self: tuple(self._return_tracks))
    master_track = property(lambda self: self._master_track)
    scenes = property(lambda self: tuple(self._scenes))
    cue_points = property(lambda self: tuple(self._cue_points))
    tempo = property(lambda self: self._tempo)
    signature_numerator = property(lambda self: self._signature[0])
    signature_denominator = property(lambda self: self._signature[1])
    song_length = property(lambda self: self._song_length)
    loop = property(lambda self: self._loop[0])
    loop_start = property(lambda self: self._loop[1])
    loop_length = property(lambda self: self._loop[2])
    is_playing = property(lambda self: self._playing)
    view = property(lambda self: self._view)

    @property
    def current_song_time(self):
        return self._time

    @current_song_time.setter
    def current_song_time(self, beats):
        self._time = max(0.0, float(beats))

    def start_playing(self):
        self._playing = True

    def stop_playing(self):
        self._playing = False


# ---------------------------------------------------------------------------
# The application and its browser


class BrowserItem(LiveObject):
    def __init__(self, name, children=(), make=None, readable=True, children_readable=True,
                 device=True):
        """make: builds the device when the item is loaded; an item without one is a
        folder. A loadable item is a device, which holds its presets as children
        (as in Live), or with device False a preset. readable False makes its
        name and flags fail, children_readable False its children."""
        self._name = name
        self._children = list(children)
        self._make = make
        self._device = make is not None and device
        self._readable = readable
        self._children_readable = children_readable

    @property
    def name(self):
        if not self._readable:
            raise RuntimeError("Browser item cannot be read")
        return self._name

    @property
    def is_loadable(self):
        if not self._readable:
            raise RuntimeError("Browser item cannot be read")
        return self._make is not None

    @property
    def is_device(self):
        if not self._readable:
            raise RuntimeError("Browser item cannot be read")
        return self._device

    @property
    def is_folder(self):
        if not self._readable:
            raise RuntimeError("Browser item cannot be read")
        return self._make is None

    @property
    def children(self):
        """Opening an item costs Live's main thread: the browser records it."""
        if _application is not None:
            _application._browser._opened.append(self)
        if not self._children_readable:
            raise RuntimeError("Browser folder cannot be read")
        return tuple(self._children)


class Browser(LiveObject):
    def __init__(self, song, audio_effects):
        self._song = song
        self._audio_effects = audio_effects
        self._hotswap_target = None
        self._opened = []  # the items whose children were read, in order

    @property
    def audio_effects(self):
        return self._audio_effects

    @property
    def hotswap_target(self):
        return self._hotswap_target

    @hotswap_target.setter
    def hotswap_target(self, device):
        if device is not None and self._song._track_of(device) is None:
            raise RuntimeError("Invalid hotswap target")
        self._hotswap_target = device

    def load_item(self, item):
        """As in Live: with a hot-swap target the new device replaces it, in its own
        track at its place; otherwise it goes onto the selected track where the
        track view's device_insert_mode says: the end of the chain (default), or
        left or right of the selected device. A Live without the insert mode
        appends. The new device becomes the selected one in its track, and so
        the appointed one when its track is selected. Onto a frozen track nothing is loaded, without an error."""
        target = self._hotswap_target
        if target is not None:
            track = self._song._track_of(target)
            if track._frozen:
                return
            device = item._make()
            devices = track._devices
            devices[track._index_of(target)] = device
            self._hotswap_target = device  # hot-swap stays on, now for the new device
            self._select_loaded(track, device)
            return
        track = self._song._view._selected_track
        if track is None:
            raise RuntimeError("No track is selected")
        if track._frozen:
            return
        device = item._make()
        devices = track._devices
        view = track._view
        mode = view._device_insert_mode if view._has_insert_mode else DeviceInsertMode.default
        position = track._index_of(view._selected_device)
        if mode == DeviceInsertMode.selected_left and position >= 0:
            devices.insert(position, device)
        elif mode == DeviceInsertMode.selected_right and position >= 0:
            devices.insert(position + 1, device)
        else:
            devices.append(device)
        self._select_loaded(track, device)

    def _select_loaded(self, track, device):
        self._song._view.select_device(device)


class Application(LiveObject):
    def __init__(self, song, audio_effects, version=(12, 1, 5)):
        self._song = song
        self._browser = Browser(song, audio_effects)
        self._version = version

    @property
    def browser(self):
        return self._browser

    def get_major_version(self):
        return self._version[0]

    def get_minor_version(self):
        return self._version[1]

    def get_bugfix_version(self):
        return self._version[2]
