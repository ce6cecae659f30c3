"""Writing clips and their notes (main thread). Each command checks and converts
everything it was given before its first change to the set."""

import math

import Live

from . import identities
from .addressing import (NOTHING_DELETED, NOTHING_WRITTEN, CommandError, _clip, _clip_slot, _index,
                         _note_window, _number, _prop, _required, _shown)
from .descriptions import _describe_clip


def create_midi_clip(surface, params):
    """With "replace", the clip in the slot goes first: with "clip_id", only the
    clip seen there. "track_id" writes on the track seen, wherever it is now.
    Answers the new clip's identity and its track's."""
    track, slot, index = _clip_slot(surface._song, params, NOTHING_WRITTEN)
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
    known = identities.current()
    track_id = known.track_id(track)
    return {"track": track.name, "track_id": track_id, "clip_index": index,
            "clip": clip.name, "clip_id": known.clip_id(clip, track_id, index),
            "length": float(clip.length)}


def set_clip_notes(surface, params):
    """Replaces every note of the clip, wherever it lies in clip time, once all the
    new notes have passed their checks."""
    track, _, clip = _clip(surface._song, params, NOTHING_WRITTEN)
    specs = _note_specs(params)
    from_time, time_span = _note_window(clip)
    clip.remove_notes_extended(from_pitch=0, pitch_span=128, from_time=from_time,
                               time_span=time_span)
    if specs:
        clip.add_new_notes(tuple(specs))
    return {"track": track.name, "clip": clip.name, "notes": len(specs)}


def add_clip_notes(surface, params):
    """Adds notes once all have passed their checks."""
    track, _, clip = _clip(surface._song, params, NOTHING_WRITTEN)
    specs = _note_specs(params)
    if specs:
        clip.add_new_notes(tuple(specs))
    return {"track": track.name, "clip": clip.name, "added": len(specs)}


def delete_clip(surface, params):
    """With "name", only a clip of that name is deleted, and with "track_name"
    only on a track of that name: tracks move when the producer inserts,
    deletes or moves one, and the slot addressed may by now hold the
    producer's own clip. "clip_id" names the clip itself: another one in the
    slot, even of that name, is refused."""
    track, slot, clip = _clip(surface._song, params, NOTHING_DELETED)
    if ("track_name" in params and "track_id" not in params
            and str(params["track_name"]) != track.name):
        raise CommandError("The track addressed is %s, not %s; nothing was deleted"
                           % (track.name, params["track_name"]))
    name = clip.name
    if "name" in params and "clip_id" not in params and str(params["name"]) != name:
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
    track, _, clip = _clip(surface._song, params, NOTHING_WRITTEN)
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
    known = identities.current()
    index = _index(params, "clip_index")
    return _describe_clip(clip, index, known.clip_id(clip, known.track_id(track), index))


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
