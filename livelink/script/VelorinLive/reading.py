"""Reading commands. Each takes the surface and the params object and returns
the result; all but hello and ping run on Live's main thread."""

import time

from . import identities, settings
from .addressing import (CommandError, _clip, _device, _index, _note_window, _prop, _track,
                         _track_place)
from .descriptions import _describe_clip, _describe_parameter, _describe_track, _meter, _routing_entry


def hello(surface, params):
    return {"bridge": "VelorinLive", "version": surface._bridge_version, "port": settings.PORT,
            "live_version": surface._live_version, "set_token": surface.set_token}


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


def _every_track(song):
    """[(kind, index, track, identity, its devices' identities)] of the set's tracks,
    its returns and its master track, in that order."""
    known = identities.current()
    tracks = list(song.tracks)
    returns = list(song.return_tracks)
    master = song.master_track
    track_ids, return_ids, master_id = known.track_ids(song)
    listed = ([("track", i, t) for i, t in enumerate(tracks)]
              + [("return", i, t) for i, t in enumerate(returns)] + [("master", -1, master)])
    ids = track_ids + return_ids + [master_id]
    device_ids = known.device_ids([(t, identity) for (_, _, t), identity in zip(listed, ids)],
                                  complete=True)
    return [(kind, i, t, identity, devices)
            for (kind, i, t), identity, devices in zip(listed, ids, device_ids)]


def get_tracks(surface, params):
    described = {"track": [], "return": [], "master": []}
    for kind, i, track, identity, device_ids in _every_track(surface._song):
        described[kind].append(_describe_track(track, i, kind, identity, device_ids))
    return {
        "tracks": described["track"],
        "returns": described["return"],
        "master": described["master"][0],
        "set_token": surface.set_token,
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
    described = {"track": [], "return": [], "master": []}
    for kind, i, track, identity, device_ids in _every_track(song):
        described[kind].append(_routing_entry(track, i, kind, returns, identity, device_ids))
    return {
        "tracks": described["track"],
        "returns": described["return"],
        "master": described["master"][0],
    }


def get_device_parameters(surface, params):
    track, device = _device(surface._song, params)
    return {
        "track": track.name,
        "device": device.name,
        "parameters": [_describe_parameter(p, i) for i, p in enumerate(device.parameters)],
    }


def _clips_entry(track, index, identity, clips):
    return {
        "index": index,
        "id": identity,
        "name": track.name,
        "slots": len(track.clip_slots),
        "clips": [_describe_clip(clip, i, clip_id) for i, clip, clip_id in clips],
    }


def get_clips(surface, params):
    """Every track's clips, or with "track_index" (or "track_id") one track's."""
    song = surface._song
    known = identities.current()
    track_ids = known.track_ids(song)[0]
    one = "track_index" in params or "track_id" in params
    if one:
        track = _track(song, params)
        index = (_track_place(song, track)[1] if "track_id" in params
                 else _index(params, "track_index"))
        listed = [(track, index, known.track_id(track))]
    else:
        listed = [(t, i, identity) for (i, t), identity in zip(enumerate(song.tracks), track_ids)]
    clips = known.clip_ids([(t, identity) for t, _, identity in listed], complete=not one)
    return {"tracks": [_clips_entry(t, i, identity, c) for (t, i, identity), c in zip(listed, clips)],
            "scene_count": len(song.scenes)}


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
