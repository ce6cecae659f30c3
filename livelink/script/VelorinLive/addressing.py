"""Values and addresses in a request (main thread): the checks every command's
params go through, and the one helper per kind of address that finds a track,
a clip slot, a clip, a device, a parameter or a clip's notes, or refuses with
a sentence."""

import json
import math

from . import identities

# How a refusal ends, by what the request would have done.
NOTHING_CHANGED = "nothing was changed"
NOTHING_WRITTEN = "nothing was written"
NOTHING_DELETED = "nothing was deleted"


class CommandError(Exception):
    """A failure whose text is shown to the user as it stands."""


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


def _shown(value, limit=40):
    """A request's value as JSON writes it, cut short."""
    try:
        text = json.dumps(value, ensure_ascii=False)
    except (TypeError, ValueError):
        text = repr(value)
    return text if len(text) <= limit else text[:limit - 3] + "..."


def _track(song, params, outcome=NOTHING_CHANGED):
    """The track "track_id" names, wherever it is now (refused when it has gone
    from the set), else the one at "return_index" or "track_index" (-1 the
    master track). outcome ends a refusal."""
    if "track_id" in params:
        known = identities.current()
        identity = str(params["track_id"])
        if not known.given_here(identity):
            raise CommandError("The track was read from another set, or before Live reloaded "
                               "VelorinLive; %s" % outcome)
        track = known.find_track(song, identity)
        if track is None:
            raise CommandError(_track_gone(params, outcome))
        return track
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


def _track_gone(params, outcome):
    name = params.get("track_name")
    if name is None:
        return "The track was deleted in Live meanwhile; %s" % outcome
    return "%s was deleted in Live meanwhile; %s" % (name, outcome)


def _track_called(song, params, outcome):
    """The track a change was made on, by its address and "track_name", its name
    then: the addressed track while it still has that name, else the one track
    (or the master track) called so, wherever tracks deleted or added have moved
    it. Without "track_name", the addressed track; with "track_id", the track
    that identity names. outcome ends a refusal ("nothing was deleted")."""
    name = params.get("track_name")
    if name is None or "track_id" in params:
        return _track(song, params, outcome)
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


def _device(song, params, outcome=NOTHING_CHANGED):
    """(track, device): the track _track finds and on it the device "device_id"
    names (refused when it is no longer on that track), else its device at
    "device_index"."""
    track = _track(song, params, outcome)
    return track, _device_on(track, params, outcome)


def _device_on(track, params, outcome=NOTHING_CHANGED):
    """The device on track that "device_id" names (refused when it is no longer
    there), else the one at "device_index"."""
    if "device_id" in params:
        found = identities.current().device_on(track, str(params["device_id"]))
        if found is None:
            raise CommandError("The device is no longer on %s; %s" % (track.name, outcome))
        return found[1]
    return _device_at(track, _index(params, "device_index"))


def _device_at(track, index):
    """The device at index in track's chain."""
    devices = track.devices
    if not 0 <= index < len(devices):
        raise CommandError("Device %d does not exist on %s" % (index, track.name))
    return devices[index]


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


def _load_id(params, key="load_id"):
    """The request's device id under key as text; None without one."""
    load_id = params.get(key)
    return None if load_id is None else str(load_id)


def _clip_slot(song, params, outcome=NOTHING_CHANGED):
    """(track, slot, index): the track _track finds and its slot at "clip_index".
    With "clip_id", the clip seen there: refused, with what the slot holds now,
    unless it still holds that clip."""
    track = _track(song, params, outcome)
    index = _index(params, "clip_index")
    slots = track.clip_slots
    if not 0 <= index < len(slots):
        raise CommandError("Clip slot %d does not exist on %s" % (index, track.name))
    slot = slots[index]
    if "clip_id" in params:
        _check_clip_seen(track, slot, index, str(params["clip_id"]), outcome)
    return track, slot, index


def _check_clip_seen(track, slot, index, clip_id, outcome):
    if not slot.has_clip:
        raise CommandError("Slot %d on %s is empty now; %s" % (index, track.name, outcome))
    clip = slot.clip
    if not identities.current().is_clip(clip_id, clip):
        raise CommandError("Slot %d on %s now holds another clip, '%s'; %s"
                           % (index, track.name, clip.name, outcome))


def _clip(song, params, outcome=NOTHING_CHANGED):
    track, slot, index = _clip_slot(song, params, outcome)
    if not slot.has_clip:
        raise CommandError("Slot %d on %s has no clip" % (index, track.name))
    return track, slot, slot.clip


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
