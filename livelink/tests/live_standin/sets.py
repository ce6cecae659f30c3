"""The Live sets the stand-in host can load.

The default set holds one of each case the script must handle; the tests name its
tracks, devices and clips directly:

  tracks  0 Kick   midi   Drum Rack, Velorin                   slot 0 "Four on the floor"
          1 Bass   midi   Operator, EQ Eight, VELORIN x64       slot 0 "Bass idea", slot 1 "Sketch – 2" (a name beyond ASCII),
                          (armed; three sends, one more         slot 4 "Off the grid" (loop 4..12, markers 2..14,
                          than there are returns)               notes from -64 to 40 beats)
          2 Pads   midi   Wavetable, Reverb (off)               no colour, muted, odd volume and pan
          3 Vocal  audio  EQ Eight, Compressor, My analyser     slot 0 audio clip "Vocal take"
          4 Group  group  -                                     meters unreadable
  returns 0 A Reverb (Hybrid Reverb), 1 B Delay (Echo, Echo Chamber)
  master  Main (Velorin Master, Limiter)

The set "groups" holds folded and nested groups (see grouped_set).

Like Live's, EQ Eight's band values are 0..1 positions, not the Hz, dB and Q its texts
show (eq_hz, eq_db, eq_q). The browser also loads an Auto Filter (Frequency 20..135, a
note number), a Utility (Gain reads "-inf dB" at the bottom, Balance "50L".."C".."50R")
and "Broken Effect", whose loading fails.
"""

import math

from live_standin.liveset import (
    Application, BrowserItem, Clip, CuePoint, Device, DeviceInsertMode, DeviceParameter,
    DrumPad, Scene, Song, Track)


# ---------------------------------------------------------------------------
# Devices

FILTER_TYPES = ["Low Cut 48", "Low Cut 12", "Low Shelf", "Bell", "Notch",
                "High Shelf", "High Cut 12", "High Cut 48"]
_BAND_FREQUENCIES = [30.0, 60.0, 120.0, 250.0, 500.0, 1000.0, 4000.0, 12000.0]


def _hz(value):
    """Live's text for a frequency in Hz: "60.0 Hz", "1.50 kHz"."""
    return "%.1f Hz" % value if value < 1000.0 else "%.2f kHz" % (value / 1000.0)


def _db(value):
    return "%.1f dB" % value


def _switch(name, on=True):
    return DeviceParameter(name, 1.0 if on else 0.0, 0.0, 1.0, quantized=True,
                           items=["Off", "On"])


# EQ Eight's bands keep Live's own numbers: 0..1 positions, not the units shown.

def eq_hz(value):
    """A band's frequency in Hz for its value: 10 Hz at 0 to 22 kHz at 1, logarithmic."""
    return 10.0 * 2200.0 ** value


def eq_frequency_value(hz):
    return math.log(hz / 10.0) / math.log(2200.0)


def eq_db(value):
    return -15.0 + 30.0 * value


def eq_gain_value(db):
    return (db + 15.0) / 30.0


def eq_q(value):
    return 0.1 * 180.0 ** value


def eq_resonance_value(q):
    return math.log(q / 0.1) / math.log(180.0)


def equaliser():
    """EQ Eight: eight bands of on, type, frequency, gain and resonance, whose
    values are Live's 0..1 positions (see eq_hz, eq_db, eq_q)."""
    parameters = [_switch("Device On")]
    for band, hz in enumerate(_BAND_FREQUENCIES, 1):
        parameters += [
            _switch("%d Filter On A" % band, on=band not in (1, 8)),
            DeviceParameter("%d Filter Type A" % band, 3.0, 0.0, 7.0, quantized=True,
                            items=FILTER_TYPES),
            DeviceParameter("%d Frequency A" % band, eq_frequency_value(hz), 0.0, 1.0,
                            text=lambda v: _hz(eq_hz(v))),
            DeviceParameter("%d Gain A" % band, eq_gain_value(0.0), 0.0, 1.0,
                            text=lambda v: "%.2f dB" % eq_db(v)),
            DeviceParameter("%d Resonance A" % band, eq_resonance_value(0.71), 0.0, 1.0,
                            text=lambda v: "%.2f" % eq_q(v)),
        ]
    parameters += [
        DeviceParameter("Output Gain", 0.0, -12.0, 12.0, text=_db),
        DeviceParameter("Scale", 1.0, -2.0, 2.0),
        _switch("Adaptive Q"),
    ]
    return Device("EQ Eight", "Eq8", parameters)


AUTO_FILTER_TYPES = ["Lowpass", "Highpass", "Bandpass", "Notch", "Morph"]


def auto_filter_hz(value):
    """Auto Filter's frequency in Hz for its value, a MIDI note number (20..135)."""
    return 440.0 * 2.0 ** ((value - 69.0) / 12.0)


def auto_filter_frequency_text(value):
    return _hz(auto_filter_hz(value))


def auto_filter():
    """Auto Filter: its Frequency runs 20..135 (about 26 Hz to 19.9 kHz)."""
    return Device("Auto Filter", "AutoFilter", [
        _switch("Device On"),
        DeviceParameter("Filter Type", 0.0, 0.0, 4.0, quantized=True, items=AUTO_FILTER_TYPES),
        DeviceParameter("Frequency", 100.0, 20.0, 135.0, text=auto_filter_frequency_text),
        DeviceParameter("Resonance", 0.2, 0.0, 1.25, text=lambda v: "%.2f" % v),
        DeviceParameter("Drive", 0.0, 0.0, 24.0, text=lambda v: "%.2f dB" % v),
        DeviceParameter("Env. Modulation", 0.0, -127.0, 127.0, text=lambda v: "%.0f" % v),
        DeviceParameter("LFO Amount", 0.0, 0.0, 30.0, text=lambda v: "%.1f" % v),
        DeviceParameter("Dry/Wet", 1.0, 0.0, 1.0, text=lambda v: "%.0f %%" % (v * 100.0)),
    ])


def _utility_gain_text(value):
    return "-inf dB" if value <= 0.0 else "%.2f dB" % (35.0 + 40.0 * math.log10(value))


def _balance_text(value):
    """"50L" .. "C" .. "50R": the number falls, then rises."""
    steps = int(round(abs(value) * 50.0))
    if steps == 0:
        return "C"
    return "%d%s" % (steps, "L" if value < 0 else "R")


def utility():
    """Utility: its Gain reads "-inf dB" at the bottom; its Balance reads
    "50L" .. "C" .. "50R"."""
    return Device("Utility", "StereoGain", [
        _switch("Device On"),
        DeviceParameter("Gain", 10.0 ** (-35.0 / 40.0), 0.0, 1.0, text=_utility_gain_text),
        DeviceParameter("Balance", 0.0, -1.0, 1.0, text=_balance_text),
        DeviceParameter("Width", 1.0, 0.0, 4.0, text=lambda v: "%.0f %%" % (v * 100.0)),
        _switch("Mono", on=False),
    ])


def compressor():
    """Its Release is disabled, as when automatic release is on."""
    return Device("Compressor", "Compressor2", [
        _switch("Device On"),
        DeviceParameter("Threshold", 0.0, -70.0, 6.0, text=_db),
        DeviceParameter("Ratio", 4.0, 1.0, 100.0),
        DeviceParameter("Attack", 10.0, 0.01, 1000.0),
        DeviceParameter("Release", 50.0, 1.0, 3000.0, enabled=False),
        _switch("Auto Release"),
        DeviceParameter("Output Gain", 0.0, -36.0, 36.0, text=_db),
    ])


def operator():
    """Its Algorithm gives no value items and its Tone neither a display text nor an
    automation state."""
    return Device("Operator", "Operator", [
        _switch("Device On"),
        DeviceParameter("Algorithm", 0.0, 0.0, 10.0, quantized=True, items="unreadable",
                        automatable=False),
        DeviceParameter("Tone", 0.7, 0.0, 1.0, text="unreadable", automation_readable=False),
        DeviceParameter("Volume", 0.5, 0.0, 1.0),
    ])


def drum_rack():
    """Pads 36-51; four of them hold chains, and pad 37 cannot be read."""
    names = {36: "Kick 808", 37: "Rim", 38: "Snare Tight", 42: "HH Closed", 46: "HH Open"}
    pads = [DrumPad(note, names.get(note, "Pad %d" % note),
                    chains=1 if note in names else 0, readable=note != 37)
            for note in range(36, 52)]
    return Device("Drum Rack", "DrumGroupDevice",
                  [_switch("Device On"), DeviceParameter("Macro 1", 0.0, 0.0, 127.0)],
                  drum_pads=pads)


def effect(name, class_name=None):
    return Device(name, class_name or name.replace(" ", ""), [_switch("Device On")])


def plugin(name):
    return Device(name, "PluginDevice", [_switch("Device On"),
                                         DeviceParameter("Output Gain", 0.5, 0.0, 1.0)])


def _cannot_load():
    raise RuntimeError("Broken Effect could not be loaded")


_MAKERS = {"EQ Eight": equaliser, "Compressor": compressor, "Auto Filter": auto_filter,
           "Utility": utility, "Broken Effect": _cannot_load}


def _item(name, class_name=None):
    """A device in the browser, holding its presets as Live's do: some loose, some
    in a folder."""
    make = _MAKERS.get(name) or (lambda: effect(name, class_name))

    def preset(preset_name):
        return BrowserItem(preset_name, make=make, device=False)

    return BrowserItem(name, [preset("Basic"), preset("Wide"),
                              BrowserItem("Mixing", [preset("Gentle"), preset("Hard")])],
                       make=make)


def crowding_devices(count):
    """count devices, "Crowd 1" on, each with its presets: a browser fuller than
    any Live's."""
    return [_item("Crowd %d" % (i + 1), "Crowd") for i in range(count)]


def audio_effects():
    """The browser's audio effects, with folders of every kind the search meets.
    Each device holds its presets."""
    deep = _item("Seventh Heaven")  # seven levels below the root: still found
    level7 = BrowserItem("Level 7", [_item("Too Deep")])  # eight levels: not found
    for level in range(6, 0, -1):
        deep = BrowserItem("Level %d" % level, [deep, level7] if level == 6 else [deep])
        level7 = None
    return BrowserItem("Audio Effects", [
        BrowserItem("Dynamics", [_item("Compressor"), _item("Glue Compressor"),
                                 _item("Limiter")]),
        BrowserItem("EQ & Filters", [_item("Auto Filter", "AutoFilter"), _item("EQ Eight"),
                                     _item("EQ Three", "FilterEQ3")]),
        BrowserItem("Unreadable", [_item("Lost")], children_readable=False),
        BrowserItem("Nameless", [_item("Chorus-Ensemble", "Chorus2")], readable=False),
        BrowserItem("Reverb", [_item("Reverb"), _item("Hybrid Reverb", "Hybrid")]),
        BrowserItem("Delay", [_item("Echo"), _item("Delay")]),
        BrowserItem("Utilities", [_item("Utility"), _item("Broken Effect")]),  # Broken Effect fails to load
        deep,
    ])


# ---------------------------------------------------------------------------
# Sets

SCENES = ["Intro", "Verse", "Build", "Drop", "Break", "Drop 2", "Outro", "8"]


def _song_extras():
    scenes = [Scene(name, tempo) for name, tempo in zip(
        SCENES, [124.0, None, -1.0, 128.0, -1.0, -1.0, -1.0, -1.0])]
    cues = [CuePoint("Drop", 64.0), CuePoint("Break", 128.0)]
    return scenes, cues


# Bass's slot 4: the loop runs 4..12 (length 8), the markers 2..14. Notes before 0,
# at the loop's ends, between the loop's end and the end marker, and past both.
OFF_THE_GRID_NOTES = [
    (33, -64.0, 1.0, 80.0, False), (40, -1.0, 0.5, 90.0, False), (41, 0.0, 1.0, 100.0, False),
    (43, 3.0, 1.0, 100.0, True), (45, 4.0, 2.0, 110.0, False), (48, 11.5, 0.5, 100.0, False),
    (50, 12.0, 1.0, 100.0, False), (52, 13.5, 0.25, 64.0, False), (53, 40.0, 2.0, 127.0, False)]


def default_set():
    kick = Clip("Four on the floor", 4.0, color=0xFF6B57, notes=[
        (36, 0.0, 0.25, 110.0, False), (36, 1.0, 0.25, 99.5, False),
        (36, 2.0, 0.25, 100.5, False), (36, 3.0, 0.25, 101.5, True)])
    bass = Clip("Bass idea", 8.0, color=None, loop_start=0.0, loop_end=8.0, notes=[
        (45, 0.0, 2.0, 100.0, False), (45, 2.0, 1.0, 90.0, False),
        (48, 3.0, 1.0, 90.0, False), (41, 4.0, 2.0, 100.0, False), (43, 6.0, 2.0, 100.0, False)])
    sketch = Clip("Sketch \u2013 2", 4.0, looping=False)
    off_the_grid = Clip("Off the grid", 8.0, color=0xB98CFF, loop_start=4.0,
                        start_marker=2.0, end_marker=14.0, notes=OFF_THE_GRID_NOTES)
    vocal = Clip("Vocal take", 16.0, midi=False, color=0xFFD166)
    tracks = [
        Track("Kick", "midi", 0xFF6B57, [drum_rack(), plugin("Velorin")], [kick],
              sends=(0.0, 0.25)),
        Track("Bass", "midi", 0x7C9BFF, [operator(), equaliser(), plugin("VELORIN x64")],
              [bass, sketch, None, None, off_the_grid], sends=(0.1, 0.0, 0.5), arm=True),
        Track("Pads", "midi", None,
              [effect("Wavetable", "InstrumentVector"), Device("Reverb", "Reverb", active=False)],
              volume=0.123456789, pan=-0.33333333, sends=(0.3, 0.0), mute=True),
        Track("Vocal", "audio", 0xFFD166,
              [equaliser(), compressor(), Device("My analyser", None, active=None)],
              [vocal], sends=(0.0, 0.0)),
        Track("Group", "group", 0x1ABC9C, sends=(0.0, 0.0)),
    ]
    tracks[4]._meters = dict.fromkeys(tracks[4]._meters, None)
    returns = [
        Track("A Reverb", "return", 0x888888, [effect("Hybrid Reverb", "Hybrid")], sends=(0.0, 0.0)),
        Track("B Delay", "return", 0x999999,
              [effect("Echo"), effect("Echo Chamber", "AudioEffectGroupDevice")], sends=(0.0, 0.0)),
    ]
    master = Track("Main", "master", 0x222222, [plugin("Velorin Master"), effect("Limiter")])
    scenes, cues = _song_extras()
    song = Song(tracks, returns, master, scenes, cues, tempo=124.0, signature=(4, 4),
                song_length=256.0, loop=(True, 16.0, 8.0))
    return Application(song, audio_effects())


def _large_set(tracks):
    """tracks with the large sets' two returns, master, scenes and locators."""
    returns = [Track("A Reverb", "return", 0x888888, [effect("Reverb")]),
               Track("B Delay", "return", 0x999999, [effect("Echo")])]
    master = Track("Main", "master", 0x222222, [effect("Limiter")])
    scenes, cues = _song_extras()
    return Application(Song(tracks, returns, master, scenes, cues, tempo=124.0),
                       audio_effects())


def many_tracks_set(count):
    """count MIDI tracks, each with an instrument, an EQ Eight and Velorin."""
    palette = [0xFF6B57, 0xF2D24F, 0x9BE7FF, 0xB98CFF, 0x8CE99A]
    tracks = []
    for i in range(count):
        clips = [Clip("Clip %d" % (i + 1), 4.0, notes=[(60, 0.0, 1.0, 100.0, False)])] if i % 4 == 0 else []
        tracks.append(Track("Track %d" % (i + 1), "midi", palette[i % 5],
                            [operator(), equaliser(), plugin("Velorin")], clips, sends=(0.0, 0.0)))
    return _large_set(tracks)


def full_slots_set(count, slots):
    """count MIDI tracks of slots slots each, a short clip in every slot, and an
    instrument, an EQ Eight and Velorin on each track: a large session's reading."""
    tracks = []
    for i in range(count):
        clips = [Clip("Clip %d.%d" % (i + 1, j + 1), 4.0, notes=[(60, 0.0, 1.0, 100.0, False)])
                 for j in range(slots)]
        tracks.append(Track("Track %d" % (i + 1), "midi", 0xFF6B57,
                            [operator(), equaliser(), plugin("Velorin")], clips, slots=slots,
                            sends=(0.0, 0.0)))
    return _large_set(tracks)


def grouped_set():
    """Groups as producers keep them, folded and nested:

      0 Drums   group, folded
      1 Kick    midi in Drums             Drum Rack     slot 0 "Kick loop"
      2 Perc    group in Drums, folded
      3 Shaker  midi in Perc, armed       Simpler       slot 0 "Shake"
      4 Keys    midi, armed               Electric      slot 0 "Chords"
      5 Vox     group, open
      6 Lead    audio in Vox, armed       EQ Eight      slot 0 "Take 1"
      7 Double  audio in Vox              -
    """
    drums = Track("Drums", "group", 0xFF6B57, sends=(0.0,), folded=True)
    perc = Track("Perc", "group", 0xFF8C42, sends=(0.0,), group=drums, folded=True)
    vox = Track("Vox", "group", 0x8CE99A, sends=(0.0,))
    tracks = [
        drums,
        Track("Kick", "midi", 0xFF6B57, [drum_rack()], [Clip("Kick loop", 4.0)], sends=(0.0,),
              group=drums),
        perc,
        Track("Shaker", "midi", 0xFF8C42, [effect("Simpler", "OriginalSimpler")],
              [Clip("Shake", 2.0)], sends=(0.0,), arm=True, group=perc),
        Track("Keys", "midi", 0x4FB0E0, [effect("Electric", "LoungeLizard")],
              [Clip("Chords", 8.0)], sends=(0.0,), arm=True),
        vox,
        Track("Lead", "audio", 0x8CE99A, [equaliser()], [Clip("Take 1", 16.0, midi=False)],
              sends=(0.0,), arm=True, group=vox),
        Track("Double", "audio", 0x8CE99A, sends=(0.0,), group=vox),
    ]
    returns = [Track("A Reverb", "return", 0x888888, [effect("Reverb")])]
    master = Track("Main", "master", 0x222222, [effect("Limiter")])
    scenes, cues = _song_extras()
    return Application(Song(tracks, returns, master, scenes, cues, tempo=124.0),
                       audio_effects())


def build(name):
    """"default", "groups", "tracks:N" for N plain MIDI tracks, or "slots:NxS" for
    N MIDI tracks with a clip in each of their S slots."""
    if name == "default":
        return default_set()
    if name == "groups":
        return grouped_set()
    if name.startswith("tracks:"):
        return many_tracks_set(int(name.split(":", 1)[1]))
    if name.startswith("slots:"):
        count, slots = name.split(":", 1)[1].split("x")
        return full_slots_set(int(count), int(slots))
    raise ValueError("unknown set %r" % name)


# ---------------------------------------------------------------------------
# A plain picture of a set, for the host's "dump" (main thread only). Each track
# gives its group's name (or None), whether it is folded (a group track), its
# playing_slot_index (-1: none) and its slots; a slot counts the script's fire
# and stop calls ("fired", "stopped") and the fires that found it empty and so
# pressed its stop button ("stop_button"); a clip gives whether it plays or
# records, its loop, its markers and its notes as [pitch, start, duration,
# velocity, mute] in the order added.


def _parameters(device):
    return {p.name: p.value for p in device.parameters}


def _automation(device):
    """{name: state} of the parameters whose automation state is not 0 (1 automated,
    2 overridden)."""
    return {p._name: p._automation_state for p in device._parameters if p._automation_state}


def _clip_dump(clip):
    return {
        "name": clip.name, "length": clip.length, "midi": clip.is_midi_clip,
        "playing": clip.is_playing, "recording": clip.is_recording, "looping": clip.looping,
        # the loop as stored: a clip that does not loop keeps it, though Live then
        # gives the markers as its loop points
        "loop_start": clip._loop_start, "loop_end": clip._loop_end,
        "start_marker": clip.start_marker, "end_marker": clip.end_marker,
        "notes": [[n.pitch, n.start_time, n.duration, n.velocity, n.mute]
                  for n in clip._notes] if clip.is_midi_clip else [],
        # [time, length, value] in the order they were written
        "envelopes": {p.name: [list(s) for s in e._steps] for p, e in clip._envelopes.items()},
    }


def _track_dump(track):
    view = track._view
    return {
        "name": track.name,
        "mute": track._mute, "solo": track._solo, "arm": track._arm,
        "group": track._group.name if track._group is not None else None,
        "folded": track._folded,
        "selected_device": view._selected_device.name
        if view._selected_device is not None else None,
        # "default", "selected_left", "selected_right"; None in a Live without it
        "insert_mode": DeviceInsertMode.names[view._device_insert_mode]
        if view._has_insert_mode else None,
        "devices": [{"name": d.name, "parameters": _parameters(d), "automation": _automation(d)}
                    for d in track.devices],
        "playing_slot_index": track.playing_slot_index if track._slots else -1,
        "slots": [{"fired": s._fired, "stopped": s._stopped, "stop_button": s._stop_button,
                   "clip": _clip_dump(s.clip) if s.has_clip else None} for s in track._slots],
    }


def _place_dump(song, device):
    """Where a device is (the browser's hot-swap target, the appointed device):
    {"track", "device_index", "device"}; None for no device."""
    if device is None:
        return None
    track = song._track_of(device)
    return {"track": track.name, "device_index": track._index_of(device), "device": device.name}


def dump(application):
    song = application._song
    selected = song.view.selected_track
    return {
        "is_playing": song.is_playing,
        "current_song_time": song.current_song_time,
        "selected_track": selected.name if selected is not None else None,
        "appointed_device": _place_dump(song, song._appointed_device),
        "hotswap_target": _place_dump(song, application._browser._hotswap_target),
        # names of the browser items whose children were read since the set was built,
        # in order, and of the devices among them
        "browser_opened": [item._name for item in application._browser._opened],
        "browser_devices_opened": [item._name for item in application._browser._opened
                                   if item._device],
        "tracks": [_track_dump(t) for t in song.tracks],
        "returns": [_track_dump(t) for t in song.return_tracks],
        "master": _track_dump(song.master_track),
    }
