"""The reading commands and the descriptions they give (the set of live_standin.sets)."""

from host_case import HostTestCase, without_ids
from live_standin.sets import FILTER_TYPES, OFF_THE_GRID_NOTES

TRACK_KEYS = ["index", "id", "kind", "name", "colour", "muted", "soloed", "volume", "pan", "devices"]
DEVICE_KEYS = ["index", "id", "name", "class_name", "active", "velorin"]
CLIP_KEYS = ["index", "id", "name", "length", "is_midi", "playing", "looping", "loop_start",
             "loop_end", "colour"]


class ReadingTests(HostTestCase):

    def setUp(self):
        self.live = self.connect()

    def test_track_descriptions(self):
        tracks = self.live.call("get_tracks")
        kick = tracks["tracks"][0]
        self.assertEqual(list(kick), TRACK_KEYS + ["type", "armed"])
        self.assertEqual(without_ids(kick), {
            "index": 0, "kind": "track", "name": "Kick", "colour": "#ff6b57",
            "muted": False, "soloed": False, "volume": 0.85, "pan": 0.0,
            "devices": [
                {"index": 0, "name": "Drum Rack", "class_name": "DrumGroupDevice",
                 "active": True, "velorin": False},
                {"index": 1, "name": "Velorin", "class_name": "PluginDevice",
                 "active": True, "velorin": True}],
            "type": "midi", "armed": False})
        for index, expected in [
                (1, {"name": "Bass", "armed": True}),
                (2, {"colour": "#888888", "muted": True, "volume": 0.1235, "pan": -0.3333}),
                (3, {"type": "audio", "armed": False}),
                (4, {"type": "group", "armed": None})]:
            with self.subTest(track=index):
                track = tracks["tracks"][index]
                self.assertEqual({k: track[k] for k in expected}, expected)
        master = tracks["master"]
        self.assertEqual(list(master), TRACK_KEYS)
        self.assertEqual({k: master[k] for k in ("index", "kind", "name", "muted", "soloed")},
                         {"index": -1, "kind": "master", "name": "Main",
                          "muted": False, "soloed": False})
        self.assertEqual([(r["index"], r["kind"], r["name"], list(r)) for r in tracks["returns"]],
                         [(0, "return", "A Reverb", TRACK_KEYS), (1, "return", "B Delay", TRACK_KEYS)])

    def test_device_descriptions(self):
        tracks = self.live.call("get_tracks")
        devices = {(t["name"], d["name"]): d for t in tracks["tracks"] + [tracks["master"]]
                   for d in t["devices"]}
        for key, expected in [
                (("Bass", "VELORIN x64"), {"velorin": True, "index": 2}),
                (("Main", "Velorin Master"), {"velorin": True}),
                (("Vocal", "My analyser"), {"velorin": False, "class_name": "", "active": True}),
                (("Pads", "Reverb"), {"active": False, "velorin": False}),
                (("Bass", "EQ Eight"), {"class_name": "Eq8", "index": 1})]:
            with self.subTest(device=key):
                self.assertEqual(list(devices[key]), DEVICE_KEYS)
                self.assertEqual({k: devices[key][k] for k in expected}, expected)

    def test_session_info(self):
        self.assertEqual(self.live.call("get_session_info"), {
            "live_version": "12.1.5", "tempo": 124.0, "signature_numerator": 4,
            "signature_denominator": 4, "is_playing": False, "current_song_time": 0.0,
            "song_length": 256.0, "loop": True, "loop_start": 16.0, "loop_length": 8.0,
            "track_count": 5, "return_track_count": 2, "scene_count": 8})

    def test_clips(self):
        every = self.live.call("get_clips")
        self.assertEqual(every["scene_count"], 8)
        self.assertEqual([(t["index"], t["name"], t["slots"], [c["index"] for c in t["clips"]])
                          for t in every["tracks"]],
                         [(0, "Kick", 8, [0]), (1, "Bass", 8, [0, 1, 4]), (2, "Pads", 8, []),
                          (3, "Vocal", 8, [0]), (4, "Group", 8, [])])
        kick = every["tracks"][0]["clips"][0]
        self.assertEqual(list(kick), CLIP_KEYS)
        self.assertEqual(without_ids(kick), {"index": 0, "name": "Four on the floor", "length": 4.0,
                                "is_midi": True, "playing": False, "looping": True,
                                "loop_start": 0.0, "loop_end": 4.0, "colour": "#ff6b57"})
        self.assertEqual(every["tracks"][1]["clips"][0]["colour"], "#888888")
        self.assertFalse(every["tracks"][3]["clips"][0]["is_midi"])

        for params, expected in [
                ({"track_index": 1}, [(1, "Bass")]),
                ({"track_index": 1.9}, [(1, "Bass")]),
                ({"track_index": 3, "return_index": 0}, [(3, "A Reverb")])]:
            with self.subTest(params=params):
                result = self.live.call("get_clips", **params)
                self.assertEqual([(t["index"], t["name"]) for t in result["tracks"]], expected)
        self.assertFails(self.live, "get_clips", {"track_index": 7}, "Track 7 does not exist")

    def test_clip_notes(self):
        result = self.live.call("get_clip_notes", track_index=0, clip_index=0)
        self.assertEqual((result["track"], result["clip"], result["length"]),
                         ("Kick", "Four on the floor", 4.0))
        self.assertEqual(result["notes"][1], {"pitch": 36, "start": 1.0, "duration": 0.25,
                                              "velocity": 100, "mute": False})
        # velocities 110, 99.5, 100.5 and 101.5 round halves to the even neighbour
        self.assertEqual([(n["velocity"], n["mute"]) for n in result["notes"]],
                         [(110, False), (100, False), (100, False), (102, True)])
        self.assertFails(self.live, "get_clip_notes", {"track_index": 3},
                         "Vocal take is an audio clip")

    def test_clip_notes_anywhere_in_clip_time(self):
        """Off the grid loops over 4..12, so its length is 8; its notes lie before 0,
        at the loop's ends, up to the end marker (14) and past it."""
        result = self.live.call("get_clip_notes", track_index=1, clip_index=4)
        self.assertEqual((result["clip"], result["length"]), ("Off the grid", 8.0))
        self.assertEqual([[n["pitch"], n["start"], n["duration"], n["velocity"], n["mute"]]
                          for n in result["notes"]],
                         [[p, s, d, int(v), m] for p, s, d, v, m in OFF_THE_GRID_NOTES])

    def test_device_parameters(self):
        result = self.live.call("get_device_parameters", track_index=1, device_index=1)
        self.assertEqual((result["track"], result["device"]), ("Bass", "EQ Eight"))
        parameters = {p["name"]: p for p in result["parameters"]}
        self.assertEqual([p["index"] for p in result["parameters"]],
                         list(range(len(result["parameters"]))))
        self.assertEqual(parameters["8 Filter Type A"], {
            "index": 37, "name": "8 Filter Type A", "value": 3.0, "min": 0.0, "max": 7.0,
            "quantized": True, "enabled": True, "display": "Bell", "items": FILTER_TYPES,
            "automation_state": 0})
        self.assertEqual(parameters["8 Frequency A"]["display"], "12.00 kHz")
        self.assertNotIn("items", parameters["8 Frequency A"])
        # Live's own numbers, not the units shown
        self.assertEqual({k: parameters["8 Gain A"][k] for k in ("value", "min", "max", "display")},
                         {"value": 0.5, "min": 0.0, "max": 1.0, "display": "0.00 dB"})
        self.assertEqual((parameters["8 Frequency A"]["min"], parameters["8 Frequency A"]["max"]),
                         (0.0, 1.0))

        operator = {p["name"]: p for p in self.live.call(
            "get_device_parameters", track_index=1, device_index=0)["parameters"]}
        self.assertTrue(operator["Algorithm"]["quantized"])
        self.assertNotIn("items", operator["Algorithm"])  # Live gave none
        self.assertNotIn("display", operator["Tone"])
        self.assertNotIn("automation_state", operator["Tone"])  # Live gave none
        self.assertEqual(operator["Volume"]["automation_state"], 0)

    def test_automation_states(self):
        self.host.control("automate 3 1 Threshold")
        self.addCleanup(self.host.control, "reset")
        parameters = {p["name"]: p for p in self.live.call(
            "get_device_parameters", track_index=3, device_index=1)["parameters"]}
        self.assertEqual({name: p["automation_state"] for name, p in parameters.items()
                          if p["automation_state"]}, {"Threshold": 1})

    def test_drum_pads(self):
        result = self.live.call("get_drum_pads", track_index=0, device_index=0)
        # pads without chains and pad 37, which cannot be read, are left out
        self.assertEqual(result["pads"], [{"note": 36, "name": "Kick 808"},
                                          {"note": 38, "name": "Snare Tight"},
                                          {"note": 42, "name": "HH Closed"},
                                          {"note": 46, "name": "HH Open"}])
        self.assertFails(self.live, "get_drum_pads", {"track_index": 1},
                         "Operator is not a Drum Rack")

    def test_scenes_and_locators(self):
        scenes = self.live.call("get_scenes")["scenes"]
        self.assertEqual(scenes[:4], [{"index": 0, "name": "Intro", "tempo": 124.0},
                                      {"index": 1, "name": "Verse", "tempo": -1.0},
                                      {"index": 2, "name": "Build", "tempo": -1.0},
                                      {"index": 3, "name": "Drop", "tempo": 128.0}])
        self.assertEqual(len(scenes), 8)
        self.assertEqual(self.live.call("get_locators"),
                         {"locators": [{"name": "Drop", "time": 64.0},
                                       {"name": "Break", "time": 128.0}]})

    def test_routing(self):
        routing = self.live.call("get_routing")
        kick, bass = routing["tracks"][0], routing["tracks"][1]
        self.assertEqual(list(kick), ["index", "id", "kind", "name", "colour", "muted", "sends",
                                      "devices"])
        self.assertEqual(kick["sends"], [{"index": 0, "name": "A Reverb", "value": 0.0},
                                         {"index": 1, "name": "B Delay", "value": 0.25}])
        self.assertEqual(bass["sends"][2], {"index": 2, "name": "Return 2", "value": 0.5})
        self.assertEqual(routing["master"]["sends"], [])
        kinds = {d["name"]: d["kind"] for entry in routing["returns"] + [routing["master"], kick]
                 for d in entry["devices"]}
        self.assertEqual(kinds, {"Hybrid Reverb": "reverb", "Echo": "delay",
                                 "Echo Chamber": "reverb",  # words of both lists: a reverb
                                 "Velorin Master": "", "Limiter": "",
                                 "Drum Rack": "", "Velorin": ""})

    def test_meters(self):
        self.host.control("meter 0 0.5 0.4 0.6")
        self.host.control("meter -1 0.8")
        self.addCleanup(self.host.control, "meter 0 0 0")
        self.addCleanup(self.host.control, "meter -1 0")
        self.assertEqual(self.live.call("get_all_meters"), {
            "tracks": [{"index": 0, "level": 0.5}, {"index": 1, "level": 0.0},
                       {"index": 2, "level": 0.0}, {"index": 3, "level": 0.0},
                       {"index": 4, "level": None}],
            "master": 0.8, "is_playing": False})
        for params, expected in [
                ({"track_index": 0}, {"track": "Kick", "left": 0.4, "right": 0.6, "peak": 0.5}),
                ({"track_index": 4}, {"track": "Group", "left": None, "right": None, "peak": None}),
                ({"track_index": -1}, {"track": "Main", "left": 0.0, "right": 0.0, "peak": 0.8})]:
            with self.subTest(params=params):
                self.assertEqual(self.live.call("get_track_meters", **params), expected)


class EmptySetTests(HostTestCase):
    set_name = "tracks:0"

    def test_a_set_without_tracks(self):
        self.host.control("meter -1 0.25")
        with self.connect() as live:
            self.assertEqual(live.call("get_all_meters"),
                             {"tracks": [], "master": 0.25, "is_playing": False})
            self.assertEqual(live.call("get_tracks")["tracks"], [])
            self.assertEqual(live.call("get_clips")["tracks"], [])
