"""Writing the tracks' names, mute and solo, and the transport (main thread)."""

from .addressing import _index, _number, _required, _track


def set_track_name(surface, params):
    track = _track(surface._song, params)
    track.name = str(_required(params, "name"))
    # The address the request used: a return track is answered by its own index.
    key = "return_index" if "return_index" in params else "track_index"
    return {key: _index(params, key), "name": track.name}


def set_track_mute(surface, params):
    track = _track(surface._song, params)
    track.mute = bool(params.get("mute", True))
    return {"track": track.name, "muted": bool(track.mute)}


def set_track_solo(surface, params):
    track = _track(surface._song, params)
    track.solo = bool(params.get("solo", True))
    return {"track": track.name, "soloed": bool(track.solo)}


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
