"""VelorinLive: the control surface through which Velorin reads and writes the Live set.

Live loads this package when the user picks "VelorinLive" as a Control Surface. It
listens on 127.0.0.1, reads one JSON request object at a time from each connection
and answers with one JSON reply object:
    {"type": name, "params": {...}}  ->  {"status": "success", "result": ...}
                                          {"status": "error", "message": text}
This file only wires the package up: the dispatch table from command name to
handler, and the surface Live asks for. settings reads the environment, framing
cuts requests off the wire, server listens and hands each command to Live's
main thread, addressing finds what a request names in the set (identities
follows tracks, clips and devices wherever Live moves them), descriptions
and display_values turn Live's objects and values into replies and back, and
reading, song, clips, devices, parameters and automation hold the commands.
Live runs these files with its own Python 3.7 interpreter: keep to 3.7 syntax
and the standard library; the installer reads BRIDGE_VERSION from this file.
"""

BRIDGE_VERSION = "0.1.0"

from . import automation, clips, devices, identities, parameters, reading, song
from .server import VelorinLive


def create_instance(c_instance):
    surface = VelorinLive(c_instance, BRIDGE_VERSION, COMMANDS, CONNECTION_THREAD_COMMANDS)
    # Each surface is one set's: the identities it reports belong to it alone.
    identities.install(identities.Identities(surface.set_token))
    return surface


COMMANDS = {
    "hello": reading.hello,
    "ping": reading.ping,
    "get_session_info": reading.get_session_info,
    "get_tracks": reading.get_tracks,
    "get_track_meters": reading.get_track_meters,
    "get_all_meters": reading.get_all_meters,
    "get_routing": reading.get_routing,
    "load_device": devices.load_device,
    "delete_device": devices.delete_device,
    "set_track_name": song.set_track_name,
    "set_track_mute": song.set_track_mute,
    "set_track_solo": song.set_track_solo,
    "get_device_parameters": reading.get_device_parameters,
    "set_device_parameter": parameters.set_device_parameter,
    "put_back_parameters": parameters.put_back_parameters,
    "set_device_enabled": devices.set_device_enabled,
    "get_clips": reading.get_clips,
    "get_clip_notes": reading.get_clip_notes,
    "create_midi_clip": clips.create_midi_clip,
    "set_clip_notes": clips.set_clip_notes,
    "add_clip_notes": clips.add_clip_notes,
    "delete_clip": clips.delete_clip,
    "fire_clip": clips.fire_clip,
    "set_clip_loop": clips.set_clip_loop,
    "set_clip_envelope": automation.set_clip_envelope,
    "get_drum_pads": reading.get_drum_pads,
    "get_scenes": reading.get_scenes,
    "get_locators": reading.get_locators,
    "start_playback": song.start_playback,
    "stop_playback": song.stop_playback,
    "set_song_time": song.set_song_time,
}

# Answered on the connection's thread, so they still answer while a dialog blocks
# Live's main thread. Neither touches the set.
CONNECTION_THREAD_COMMANDS = (reading.hello, reading.ping)
