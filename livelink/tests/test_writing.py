"""The writing commands, each on a freshly built set."""

import math

from host_case import HostTestCase, without_ids
from live_standin.process import LiveError

KICK_NOTES = [[36, 0.0, 0.25, 110.0, False], [36, 1.0, 0.25, 99.5, False],
              [36, 2.0, 0.25, 100.5, False], [36, 3.0, 0.25, 101.5, True]]

# Bass's "Off the grid": its loop runs 4..12, its notes from -64 to 40 beats.
OFF_THE_GRID = {"track_index": 1, "clip_index": 4}

GOOD_NOTE = {"pitch": 60, "start": 1, "duration": 0.5, "velocity": 90, "mute": False}

# One fault in the second of two notes -> what the refusal says after "Note 2 of 2: ".
BAD_NOTES = [
    ({"pitch": 128}, "pitch must be a whole number from 0 to 127, not 128"),
    ({"pitch": -1}, "pitch must be a whole number from 0 to 127, not -1"),
    ({"pitch": 60.5}, "pitch must be a whole number from 0 to 127, not 60.5"),
    ({"pitch": "C4"}, 'pitch must be a whole number from 0 to 127, not "C4"'),
    ({"pitch": True}, "pitch must be a whole number from 0 to 127, not true"),
    ({"pitch": None}, "pitch must be a whole number from 0 to 127, not null"),
    ({"pitch": math.nan}, "pitch must be a whole number from 0 to 127, not NaN"),
    ({"start": "soon"}, 'start must be a finite number of beats, not "soon"'),
    ({"start": math.nan}, "start must be a finite number of beats, not NaN"),
    ({"start": -math.inf}, "start must be a finite number of beats, not -Infinity"),
    ({"start": [1]}, "start must be a finite number of beats, not [1]"),
    ({"duration": 0}, "duration must be a finite number of beats above 0, not 0"),
    ({"duration": -0.5}, "duration must be a finite number of beats above 0, not -0.5"),
    ({"duration": math.inf}, "duration must be a finite number of beats above 0, not Infinity"),
    ({"duration": "x" * 50}, "duration must be a finite number of beats above 0, not \"%s..." % ("x" * 36)),
    ({"velocity": 127.5}, "velocity must be a number from 0 to 127, not 127.5"),
    ({"velocity": -1}, "velocity must be a number from 0 to 127, not -1"),
    ({"velocity": math.nan}, "velocity must be a number from 0 to 127, not NaN"),
    ({"velocity": "loud"}, 'velocity must be a number from 0 to 127, not "loud"'),
    ({"mute": "yes"}, 'mute must be true or false, not "yes"'),
    ({"mute": "false"}, 'mute must be true or false, not "false"'),
    ({"mute": 2}, "mute must be true or false, not 2"),
]


class WritingTests(HostTestCase):

    def setUp(self):
        self.live = self.fresh()

    def fresh(self):
        """A newly built set behind a restarted surface, and a connection to it."""
        self.host.control("reset")
        return self.connect()

    def track(self, index):
        return self.host.dump()["tracks"][index]

    def parameter(self, track, device, name):
        return self.track(track)["devices"][device]["parameters"][name]

    # -- devices --------------------------------------------------------------

    def names(self, track):
        return [d["name"] for d in self.track(track)["devices"]]

    def test_load_device_placement(self):
        """Left of the device before_device_index names, else at the end of the
        chain; the track's insert mode is back to default afterwards."""
        # Bass holds Operator, EQ Eight, VELORIN x64
        for params, landed, chain in [
                ({}, 3, ["Operator", "EQ Eight", "VELORIN x64", "EQ Eight"]),
                ({"before_device_index": 2}, 2, ["Operator", "EQ Eight", "EQ Eight", "VELORIN x64"]),
                ({"before_device_index": 1}, 1, ["Operator", "EQ Eight", "EQ Eight", "VELORIN x64"]),
                ({"before_device_index": 0}, 0, ["EQ Eight", "Operator", "EQ Eight", "VELORIN x64"]),
                ({"before_device_index": 3}, 3, ["Operator", "EQ Eight", "VELORIN x64", "EQ Eight"]),
                ({"before_device_index": 9}, 3, ["Operator", "EQ Eight", "VELORIN x64", "EQ Eight"]),
                ({"before_device_index": -1}, 3, ["Operator", "EQ Eight", "VELORIN x64", "EQ Eight"]),
                ({"name": "Limiter", "before_device_index": 2}, 2,
                 ["Operator", "EQ Eight", "Limiter", "VELORIN x64"])]:
            with self.subTest(params=params):
                live = self.fresh()
                result = live.call("load_device", track_index=1, **params)
                self.assertEqual((result["track"], result["device_index"]), ("Bass", landed))
                self.assertEqual([d["name"] for d in result["devices"]], chain)
                dump = self.host.dump()
                self.assertEqual([d["name"] for d in dump["tracks"][1]["devices"]], chain)
                self.assertEqual(dump["selected_track"], "Bass")
                self.assertEqual(dump["tracks"][1]["insert_mode"], "default")

    def test_load_device_with_hot_swap_left_on(self):
        """A producer left hot-swap on for a device: loading must not replace it,
        on another track or on the same one."""
        self.host.control("hotswap 3 0")  # Vocal's EQ Eight
        result = self.live.call("load_device", track_index=1, name="Limiter")
        self.assertEqual((result["device_index"], [d["name"] for d in result["devices"]]),
                         (3, ["Operator", "EQ Eight", "VELORIN x64", "Limiter"]))
        self.assertEqual(self.names(3), ["EQ Eight", "Compressor", "My analyser"])
        self.assertIsNone(self.host.dump()["hotswap_target"])

        live = self.fresh()
        self.host.control("hotswap 1 1")  # Bass's own EQ Eight
        result = live.call("load_device", track_index=1, name="Limiter", before_device_index=2)
        self.assertEqual((result["device_index"], [d["name"] for d in result["devices"]]),
                         (2, ["Operator", "EQ Eight", "Limiter", "VELORIN x64"]))
        self.assertIsNone(self.host.dump()["hotswap_target"])

    def test_load_device_in_a_live_without_the_insert_mode(self):
        """It still loads, appended, and says where the device really went, though
        an EQ Eight of the same name sits where it was asked to go."""
        self.host.control("without_insert_mode")
        for before in (1, 2, None):
            with self.subTest(before=before):
                chain = self.names(1)
                params = {} if before is None else {"before_device_index": before}
                result = self.live.call("load_device", track_index=1, **params)
                self.assertEqual(result["device_index"], len(chain))
                self.assertEqual([d["name"] for d in result["devices"]], chain + ["EQ Eight"])
                self.assertEqual(self.names(1), chain + ["EQ Eight"])
        self.assertIsNone(self.track(1)["insert_mode"])

    def test_load_device_puts_the_insert_mode_back_as_it_was(self):
        """The producer (or another surface) left the mode at selected_right: the
        device still goes where asked, and the mode is selected_right again
        afterwards, also after a failure."""
        for params, outcome in [({"name": "Limiter"}, 3),
                                ({"name": "Limiter", "before_device_index": 1}, 1),
                                ({"name": "Broken Effect", "before_device_index": 1},
                                 "Broken Effect could not be loaded"),
                                ({"name": "Broken Effect"}, "Broken Effect could not be loaded")]:
            with self.subTest(params=params):
                live = self.fresh()
                self.host.control("select 1 0")  # the producer clicked Operator
                self.host.control("insert_mode 1 selected_right")
                if isinstance(outcome, int):
                    result = live.call("load_device", track_index=1, **params)
                    self.assertEqual(result["device_index"], outcome)
                    self.assertEqual(self.names(1)[outcome], "Limiter")
                else:
                    self.assertFails(live, "load_device", dict(params, track_index=1), outcome)
                    self.assertEqual(self.names(1), ["Operator", "EQ Eight", "VELORIN x64"])
                self.assertEqual(self.track(1)["insert_mode"], "selected_right")

    def test_a_load_that_adds_nothing_is_refused_and_remembers_nothing(self):
        """Live adds nothing to a frozen track and raises nothing: the load says
        so, and the producer's own EQ Eight never passes for the new one."""
        self.host.control("freeze 1")
        for params in ({}, {"before_device_index": 2}, {"before_device_index": 1}):
            with self.subTest(params=params):
                self.assertFails(self.live, "load_device", dict(params, track_index=1, load_id="cut 1"),
                                 "Live added no EQ Eight to Bass; nothing was loaded")
                self.assertFails(self.live, "delete_device", {"track_index": 1, "load_id": "cut 1"},
                                 "No device was loaded as cut 1; nothing was deleted")
                self.assertEqual(self.names(1), ["Operator", "EQ Eight", "VELORIN x64"])

    def test_a_load_leaves_the_selection_as_the_producer_had_it(self):
        """The browser loads onto the selected track and selects (so appoints)
        the device it loads: afterwards the selected track, each track's
        selected device and the appointed device are as the producer had them,
        also after a load that failed or added nothing."""
        def selection():
            dump = self.host.dump()
            return (dump["selected_track"], dump["appointed_device"] and dump["appointed_device"]["device"],
                    [t["selected_device"] for t in dump["tracks"]])

        # Selecting a device appoints it only when its track is selected: what
        # was appointed on another track is put back on the song itself.
        elsewhere = ("select 1 2", "select 3 1")  # Bass's VELORIN x64, then Vocal's Compressor
        on_the_track = ("select 1 0",)  # Bass's Operator
        for clicks, params in [(elsewhere, {}), (elsewhere, {"before_device_index": 2}),
                               (on_the_track, {"before_device_index": 2}), (on_the_track, {}),
                               (elsewhere, {"name": "Broken Effect", "before_device_index": 1}),
                               (elsewhere + ("freeze 1",), {"before_device_index": 1})]:
            with self.subTest(clicks=clicks, params=params):
                live = self.fresh()
                for click in clicks:
                    self.host.control(click)
                before = selection()
                live.request("load_device", dict(params, track_index=1))
                self.assertEqual(selection(), before)

    def test_delete_device(self):
        for params, message in [
                ({"track_index": 1, "device_index": 1, "name": "Operator"},
                 "Device 1 on Bass is EQ Eight, not Operator; nothing was deleted"),
                ({"track_index": 1, "device_index": 3}, "Device 3 does not exist on Bass"),
                ({"track_index": 1, "device_index": -1}, "Device -1 does not exist on Bass"),
                ({"track_index": 4, "device_index": 0}, "Device 0 does not exist on Group"),
                ({"track_index": 1}, "device_index")]:
            with self.subTest(params=params):
                self.assertFails(self.live, "delete_device", params, message)
        self.assertEqual(self.names(1), ["Operator", "EQ Eight", "VELORIN x64"])

        result = self.live.call("delete_device", track_index=1, device_index=1, name="EQ Eight")
        self.assertEqual((result["track"], result["deleted"]), ("Bass", "EQ Eight"))
        self.assertEqual(without_ids(result["devices"]), [
            {"index": 0, "name": "Operator", "class_name": "Operator", "active": True, "velorin": False},
            {"index": 1, "name": "VELORIN x64", "class_name": "PluginDevice", "active": True,
             "velorin": True}])
        self.assertEqual(self.names(1), ["Operator", "VELORIN x64"])
        result = self.live.call("delete_device", return_index=1, device_index=0)
        self.assertEqual((result["track"], result["deleted"], [d["name"] for d in result["devices"]]),
                         ("B Delay", "Echo", ["Echo Chamber"]))
        self.assertEqual([d["name"] for d in self.host.dump()["returns"][1]["devices"]], ["Echo Chamber"])

    def test_load_device_searches_the_browser(self):
        for name, found in [("Reverb", True),  # a folder of that name is not loadable
                            ("Seventh Heaven", True),  # seven levels down
                            ("Chorus-Ensemble", True),  # in a folder whose name fails
                            ("Too Deep", False),  # eight levels down
                            ("Lost", False),  # in a folder whose children fail
                            ("reverb", False),
                            ("Gentle", False)]:  # a preset: inside every device, never opened
            with self.subTest(name=name):
                if found:
                    result = self.live.call("load_device", track_index=0, name=name)
                    self.assertEqual(result["devices"][result["device_index"]]["name"], name)
                else:
                    before = self.track(0)["devices"]
                    self.assertFails(self.live, "load_device", {"track_index": 0, "name": name},
                                     "Live's browser has no audio effect called %s" % name)
                    self.assertEqual(self.track(0)["devices"], before)
        result = self.live.call("load_device", track_index=2)
        self.assertEqual(result["devices"][result["device_index"]]["name"], "EQ Eight")

    def test_load_device_opens_folders_only(self):
        """The search goes level by level and opens no device on the way: each
        holds its presets, and opening them all holds Live's main thread."""
        self.live.call("load_device", track_index=0, name="EQ Eight")
        dump = self.host.dump()
        self.assertEqual(dump["tracks"][0]["devices"][-1]["name"], "EQ Eight")
        self.assertEqual(dump["browser_devices_opened"], [])
        self.assertEqual(dump["browser_opened"], ["Audio Effects", "Dynamics", "EQ & Filters"])

    def test_load_device_gives_up_on_a_browser_past_all_bounds(self):
        self.host.control("crowd_browser 6000")
        result = self.live.call("load_device", track_index=0, name="Crowd 30")
        self.assertEqual(result["devices"][result["device_index"]]["name"], "Crowd 30")
        before = self.track(0)["devices"]
        self.assertFails(self.live, "load_device", {"track_index": 0},
                         "The search for EQ Eight in Live's browser stopped after 5000 items without "
                         "finding it; nothing was loaded")
        dump = self.host.dump()
        self.assertEqual(dump["tracks"][0]["devices"], before)
        self.assertEqual(dump["browser_devices_opened"], [])

    def test_set_device_parameter(self):
        # "value" is Live's own number: EQ Eight's gain and frequency run 0..1
        for name, value, expected, display in [
                ("8 Gain A", 99, 1.0, "15.00 dB"),
                ("8 Gain A", -99, 0.0, "-15.00 dB"),
                ("8 Gain A", "0.25", 0.25, "-7.50 dB"),
                ("8 Filter Type A", 2.5, 2.0, "Low Shelf"),
                ("8 Filter Type A", 3.5, 4.0, "Notch"),
                ("8 Filter Type A", 2.49, 2.0, "Low Shelf"),
                ("8 Filter Type A", 100, 7.0, "High Cut 48"),
                ("8 Frequency A", 0.5, 0.5, "469.0 Hz")]:
            with self.subTest(parameter=name, value=value):
                result = self.live.call("set_device_parameter", track_index=1, device_index=1,
                                        parameter=name, value=value)
                self.assertEqual(result, {"track": "Bass", "device": "EQ Eight", "parameter": name,
                                          "value": expected, "display": display,
                                          "automation_state": 0})
                self.assertEqual(self.parameter(1, 1, name), expected)
        result = self.live.call("set_device_parameter", track_index=1, device_index=0,
                                parameter="Tone", value=0.25)
        self.assertNotIn("display", result)  # Live gives no text for it
        self.assertNotIn("automation_state", result)  # nor an automation state

    def test_set_device_parameter_refusals(self):
        for params, message in [
                ({"track_index": 3, "device_index": 1, "parameter": "Release", "value": 20},
                 "Parameter is disabled: Release"),
                ({"track_index": 1, "device_index": 1, "parameter": "8 Gain A", "value": "loud"},
                 "could not convert string to float: 'loud'"),
                ({"track_index": 1, "device_index": 1, "parameter": "8 Gain A", "value": "nan"},
                 "nan is not a finite number"),
                ({"track_index": 1, "device_index": 1, "parameter": "8 Gain A", "value": math.inf},
                 "inf is not a finite number")]:
            with self.subTest(params=params):
                self.assertFails(self.live, "set_device_parameter", params, message)
        self.assertEqual(self.parameter(3, 1, "Release"), 50.0)
        self.assertEqual(self.parameter(1, 1, "8 Gain A"), 0.5)  # 0 dB

    def test_set_device_enabled(self):
        self.assertEqual(self.live.call("set_device_enabled", track_index=1, device_index=1,
                                        enabled=False),
                         {"track": "Bass", "device": "EQ Eight", "enabled": False})
        self.assertEqual(self.parameter(1, 1, "Device On"), 0.0)
        self.live.call("set_device_enabled", track_index=1, device_index=1)
        self.assertEqual(self.parameter(1, 1, "Device On"), 1.0)
        # a device without "Device On" is left alone
        self.assertEqual(self.live.call("set_device_enabled", track_index=3, device_index=2,
                                        enabled=False)["enabled"], False)
        self.assertEqual(self.track(3)["devices"][2]["parameters"], {})

    # -- tracks ---------------------------------------------------------------

    def test_track_name_mute_and_solo(self):
        # Answered with the address the request used: a return track's own.
        for params, address in [({"track_index": 2}, {"track_index": 2}),
                                ({"return_index": 1, "track_index": 3}, {"return_index": 1}),
                                ({"return_index": 0}, {"return_index": 0}),
                                ({"track_index": -1}, {"track_index": -1})]:
            with self.subTest(params=params):
                self.assertEqual(self.live.call("set_track_name", name="Renamed", **params),
                                 dict(address, name="Renamed"))
        self.assertEqual([t["name"] for t in self.host.dump()["returns"]], ["Renamed", "Renamed"])
        self.assertEqual(self.live.call("set_track_mute", track_index=0),
                         {"track": "Kick", "muted": True})
        self.assertEqual(self.live.call("set_track_mute", track_index=0, mute=False)["muted"], False)
        self.assertEqual(self.live.call("set_track_solo", track_index=1),
                         {"track": "Bass", "soloed": True})
        self.assertEqual((self.track(0)["mute"], self.track(1)["solo"]), (False, True))
        self.assertFails(self.live, "set_track_mute", {"track_index": -1},
                         "Main track has no 'mute' property!")

    def test_deleting_a_track_in_live(self):
        self.host.control("delete_track 0")
        self.assertEqual([t["name"] for t in self.live.call("get_tracks")["tracks"]],
                         ["Bass", "Pads", "Vocal", "Group"])
        self.assertEqual(len(self.live.call("get_all_meters")["tracks"]), 4)

    # -- clips ----------------------------------------------------------------

    def test_create_midi_clip(self):
        notes = [{"pitch": 60, "start": 0, "duration": 1.5},
                 {"pitch": 64, "start": 2, "duration": 1, "velocity": 90, "mute": True}]
        self.assertEqual(without_ids(self.live.call("create_midi_clip", track_index=0, clip_index=2,
                                                    length=8, name="Groove", notes=notes)),
                         {"track": "Kick", "clip_index": 2, "clip": "Groove", "length": 8.0})
        clip = self.track(0)["slots"][2]["clip"]
        self.assertEqual((clip["name"], clip["length"], clip["notes"]),
                         ("Groove", 8.0, [[60, 0.0, 1.5, 100.0, False], [64, 2.0, 1.0, 90.0, True]]))
        self.assertEqual(without_ids(self.live.call("create_midi_clip", track_index=0, clip_index=3)),
                         {"track": "Kick", "clip_index": 3, "clip": "", "length": 4.0})

        self.assertFails(self.live, "create_midi_clip", {"track_index": 0},
                         "Slot 0 on Kick already holds 'Four on the floor'")
        self.assertFails(self.live, "create_midi_clip", {"track_index": 3, "clip_index": 1},
                         "Vocal is not a MIDI track")
        self.live.call("create_midi_clip", track_index=0, replace=True, name="New",
                       notes=[{"pitch": 38, "start": 1, "duration": 0.5}])
        clip = self.track(0)["slots"][0]["clip"]
        self.assertEqual((clip["name"], clip["notes"]), ("New", [[38, 1.0, 0.5, 100.0, False]]))

    def test_a_bad_replace_keeps_the_old_clip(self):
        for params, message in [
                ({"notes": [{"start": 0, "duration": 1}]}, "pitch"),
                ({"notes": [{"pitch": 200, "start": 0, "duration": 1}]},
                 "Note 1 of 1: pitch must be a whole number from 0 to 127, not 200"),
                ({"notes": {"pitch": 60}}, "notes must be a list"),
                ({"length": 0}, "A clip must be longer than 0 beats"),
                ({"length": "long"}, "could not convert string to float: 'long'")]:
            with self.subTest(params=params):
                self.assertFails(self.live, "create_midi_clip",
                                 dict(params, track_index=0, replace=True, name="New"), message)
                clip = self.track(0)["slots"][0]["clip"]
                self.assertEqual((clip["name"], clip["notes"]), ("Four on the floor", KICK_NOTES))

    def test_clip_notes(self):
        notes = [{"pitch": 40, "start": 0.5, "duration": 1}, {"pitch": 52, "start": 7.5, "duration": 0.5}]
        self.assertEqual(self.live.call("set_clip_notes", track_index=1, notes=notes),
                         {"track": "Bass", "clip": "Bass idea", "notes": 2})
        read = self.live.call("get_clip_notes", track_index=1)["notes"]
        self.assertEqual(read, [{"pitch": 40, "start": 0.5, "duration": 1.0, "velocity": 100, "mute": False},
                                {"pitch": 52, "start": 7.5, "duration": 0.5, "velocity": 100, "mute": False}])

        self.assertEqual(self.live.call("add_clip_notes", track_index=1,
                                        notes=[{"pitch": 45, "start": 4, "duration": 1, "velocity": 64.5}]),
                         {"track": "Bass", "clip": "Bass idea", "added": 1})
        self.assertEqual(len(self.live.call("get_clip_notes", track_index=1)["notes"]), 3)

        for bad in ([{"pitch": 40, "start": 0}], [{"pitch": 40, "start": "soon", "duration": 1}], "C E G"):
            with self.subTest(notes=bad):
                with self.assertRaises(LiveError):
                    self.live.call("set_clip_notes", track_index=1, notes=bad)
                self.assertEqual(len(self.live.call("get_clip_notes", track_index=1)["notes"]), 3)

        self.assertEqual(self.live.call("set_clip_notes", track_index=1)["notes"], 0)
        self.assertEqual(self.live.call("get_clip_notes", track_index=1)["notes"], [])

    def test_set_clip_notes_replaces_every_note_of_a_clip_whose_loop_starts_after_0(self):
        notes = [{"pitch": 60, "start": -2, "duration": 1}, {"pitch": 62, "start": 6, "duration": 1},
                 {"pitch": 64, "start": 20, "duration": 0.5}]
        self.assertEqual(self.live.call("set_clip_notes", notes=notes, **OFF_THE_GRID),
                         {"track": "Bass", "clip": "Off the grid", "notes": 3})
        expected = [[60, -2.0, 1.0, 100.0, False], [62, 6.0, 1.0, 100.0, False],
                    [64, 20.0, 0.5, 100.0, False]]
        self.assertEqual(self.track(1)["slots"][4]["clip"]["notes"], expected)
        read = self.live.call("get_clip_notes", **OFF_THE_GRID)["notes"]
        self.assertEqual([[n["pitch"], n["start"]] for n in read], [[60, -2.0], [62, 6.0], [64, 20.0]])

        self.assertEqual(self.live.call("set_clip_notes", **OFF_THE_GRID)["notes"], 0)
        self.assertEqual(self.track(1)["slots"][4]["clip"]["notes"], [])

    def test_a_bad_note_is_refused_before_anything_changes(self):
        before = self.host.dump()["tracks"]
        commands = [
            ("set_clip_notes", OFF_THE_GRID),
            ("add_clip_notes", OFF_THE_GRID),
            ("create_midi_clip", {"track_index": 0, "clip_index": 0, "replace": True}),  # the old clip stays
            ("create_midi_clip", {"track_index": 0, "clip_index": 2}),  # the slot stays empty
        ]
        cases = [([GOOD_NOTE, dict(GOOD_NOTE, **fault)], "Note 2 of 2: " + text)
                 for fault, text in BAD_NOTES]
        cases.append(([GOOD_NOTE, 60],
                      "Note 2 of 2 must be an object with pitch, start and duration, not 60"))
        cases.append(([{"pitch": 61, "start": 0, "duration": 1, "velocity": 200}, GOOD_NOTE],
                      "Note 1 of 2: velocity must be a number from 0 to 127, not 200"))
        for notes, message in cases:
            for command, params in commands:
                with self.subTest(command=command, notes=notes[0 if "Note 1" in message else 1]):
                    self.assertFails(self.live, command, dict(params, notes=notes), message)
                    self.assertEqual(self.host.dump()["tracks"], before)

    def test_note_values_taken(self):
        notes = [dict(GOOD_NOTE, **change) for change in [
            {"pitch": 0}, {"pitch": 127.0}, {"pitch": "61"}, {"start": -1.5}, {"start": "2.5"},
            {"duration": 1e-3}, {"velocity": 0}, {"velocity": 127}, {"velocity": 64.5},
            {"mute": True}, {"mute": 1}, {"mute": 0}, {"mute": None}]]
        notes.append({"pitch": 62, "start": 3, "duration": 2})  # velocity and mute left out
        self.assertEqual(self.live.call("set_clip_notes", notes=notes, **OFF_THE_GRID)["notes"], 14)
        self.assertEqual(self.track(1)["slots"][4]["clip"]["notes"], [
            [0, 1.0, 0.5, 90.0, False], [127, 1.0, 0.5, 90.0, False], [61, 1.0, 0.5, 90.0, False],
            [60, -1.5, 0.5, 90.0, False], [60, 2.5, 0.5, 90.0, False], [60, 1.0, 0.001, 90.0, False],
            [60, 1.0, 0.5, 0.0, False], [60, 1.0, 0.5, 127.0, False], [60, 1.0, 0.5, 64.5, False],
            [60, 1.0, 0.5, 90.0, True], [60, 1.0, 0.5, 90.0, True], [60, 1.0, 0.5, 90.0, False],
            [60, 1.0, 0.5, 90.0, False], [62, 3.0, 2.0, 100.0, False]])

    def test_clip_envelopes(self):
        target = {"track_index": 1, "device_index": 1, "parameter": "8 Frequency A"}

        def steps():
            return self.track(1)["slots"][0]["clip"]["envelopes"].get("8 Frequency A")

        # values are Live's own numbers (0..1 here); each step lasts until the next
        # point, the last one until the loop end of "Bass idea" (8 beats)
        result = self.live.call("set_clip_envelope", points=[{"time": 0, "value": 0.25},
                                                             {"time": 4, "value": 5}], **target)
        # 5 is written at the range's end, and the answer says so.
        self.assertEqual(result, {"track": "Bass", "clip": "Bass idea", "device": "EQ Eight",
                                  "parameter": "8 Frequency A", "points": 2,
                                  "values_moved_into_range": 1, "range": [0.0, 1.0]})
        self.assertEqual(steps(), [[0.0, 4.0, 0.25], [4.0, 4.0, 1.0]])
        result = self.live.call("set_clip_envelope", clear=False, points=[{"time": 6, "value": -1}], **target)
        self.assertEqual(result["values_moved_into_range"], 1)
        self.assertEqual(steps(), [[0.0, 4.0, 0.25], [4.0, 4.0, 1.0], [6.0, 2.0, 0.0]])

        before = steps()
        # A bad point anywhere in the list clears nothing and writes nothing.
        for points, message in [
                ([{"time": 1, "value": 0.3}, {"time": 2}], "value"),
                ([{"time": 1, "value": 0.3}, {"time": -0.5, "value": 0.2}],
                 "Point 2 of 2: time must lie in the clip as Live plays it, from 0 to 8 beats, not -0.5; "
                 "the envelope was left as it was"),
                ([{"time": 8.25, "value": 0.3}, {"time": 1, "value": 0.2}],
                 "Point 1 of 2: time must lie in the clip as Live plays it, from 0 to 8 beats, not 8.25; "
                 "the envelope was left as it was")]:
            with self.subTest(points=points):
                self.assertFails(self.live, "set_clip_envelope", dict(target, points=points), message)
                self.assertEqual(steps(), before)

        # Clearing with no points leaves no envelope behind.
        self.assertEqual(self.live.call("set_clip_envelope", **target)["points"], 0)
        self.assertIsNone(steps())
        self.assertFails(self.live, "set_clip_envelope",
                         {"track_index": 1, "device_index": 0, "parameter": "Algorithm"},
                         "Live gave no envelope for Algorithm")
        self.assertFails(self.live, "set_clip_envelope", {"track_index": 1, "device_index": 3},
                         "Device 3 does not exist on Bass")

    def test_an_envelope_spans_the_clip_as_live_plays_it(self):
        """From the earlier of the start marker and the loop start to the later of
        the end marker and the loop end; an unlooped clip between its markers.
        A point outside is refused, one inside (also before 0) is written, and
        the last step lasts until the span's end."""
        target = {"track_index": 1, "device_index": 1, "parameter": "8 Frequency A"}
        # (slot, its loop moved first or None, point's time, its step or the span in the refusal)
        for slot, loop, time_, outcome in [
                (0, {"loop_start": -4, "loop_end": 4}, -2, [-2.0, 10.0]),   # loop -4..4, markers 0..8
                (0, {"loop_start": -4, "loop_end": 4}, -4.5, "from -4 to 8 beats"),
                (4, None, 13, [13.0, 1.0]),                                 # loop 4..12, markers 2..14
                (4, None, 2, [2.0, 12.0]),
                (4, None, 1, "from 2 to 14 beats"),
                (1, {"loop_start": 4, "loop_end": 8}, 0, "from 4 to 8 beats"),  # unlooped: markers 4..8
                (1, {"loop_start": 4, "loop_end": 8}, 5, [5.0, 3.0])]:
            with self.subTest(slot=slot, loop=loop, time=time_):
                live = self.fresh()
                if loop is not None:
                    live.call("set_clip_loop", track_index=1, clip_index=slot, **loop)
                request = dict(target, clip_index=slot, points=[{"time": time_, "value": 0.5}])
                if isinstance(outcome, str):
                    self.assertFails(live, "set_clip_envelope", request,
                                     "Point 1 of 1: time must lie in the clip as Live plays it, %s, not %g; "
                                     "the envelope was left as it was" % (outcome, time_))
                    continue
                live.call("set_clip_envelope", **request)
                envelopes = self.track(1)["slots"][slot]["clip"]["envelopes"]
                self.assertEqual(envelopes["8 Frequency A"], [outcome + [0.5]])

    def test_delete_clip_by_name(self):
        """A caller that knows the clip's name passes it: a slot that holds
        another clip by now (the producer deleted a track above, so Bass took
        Kick's place) is refused and keeps its clip."""
        self.host.control("delete_track 0")
        for params, message in [
                ({"track_index": 0, "name": "Four on the floor"},
                 "Slot 0 on Bass holds Bass idea, not Four on the floor; nothing was deleted"),
                ({"track_index": 0, "clip_index": 1, "name": "Sketch"},
                 "Slot 1 on Bass holds Sketch \u2013 2, not Sketch; nothing was deleted"),
                ({"track_index": 0, "clip_index": 2, "name": "Bass idea"}, "Slot 2 on Bass has no clip"),
                # A clip of the same name on the track that took the written one's place.
                ({"track_index": 0, "name": "Bass idea", "track_name": "Kick"},
                 "The track addressed is Bass, not Kick; nothing was deleted")]:
            with self.subTest(params=params):
                self.assertFails(self.live, "delete_clip", params, message)
        self.assertEqual([s["clip"]["name"] for s in self.track(0)["slots"] if s["clip"]],
                         ["Bass idea", "Sketch \u2013 2", "Off the grid"])
        self.assertEqual(self.live.call("delete_clip", track_index=0, clip_index=1, name="Sketch \u2013 2"),
                         {"track": "Bass", "deleted": "Sketch \u2013 2"})
        self.assertIsNone(self.track(0)["slots"][1]["clip"])

    def test_set_clip_loop_moves_the_loop_either_way(self):
        """Live keeps the start before the end at every moment: a loop moved
        later gets its end first. A clip that does not loop ("Sketch - 2",
        0..4) has its markers as its loop points."""
        for slot, params, loop, markers in [
                (0, {"loop_start": 8, "loop_end": 12}, (8.0, 12.0), (0.0, 8.0)),
                (0, {"loop_start": 8.5, "loop_end": 9}, (8.5, 9.0), (0.0, 8.0)),
                (4, {"loop_start": 0, "loop_end": 2}, (0.0, 2.0), (2.0, 14.0)),
                (4, {"loop_start": 1, "loop_end": 20}, (1.0, 20.0), (2.0, 14.0)),
                (4, {"loop_end": 5}, (4.0, 5.0), (2.0, 14.0)),
                (1, {"loop_start": 6, "loop_end": 10}, (0.0, 4.0), (6.0, 10.0)),
                (1, {"loop_start": 1, "loop_end": 3}, (0.0, 4.0), (1.0, 3.0)),
                (0, {"looping": False, "loop_start": 9, "loop_end": 10}, (0.0, 8.0), (9.0, 10.0)),
                (1, {"looping": True, "loop_start": 6, "loop_end": 7}, (6.0, 7.0), (0.0, 4.0))]:
            with self.subTest(slot=slot, params=params):
                live = self.fresh()
                result = live.call("set_clip_loop", track_index=1, clip_index=slot, **params)
                clip = self.track(1)["slots"][slot]["clip"]
                self.assertEqual(((clip["loop_start"], clip["loop_end"]),
                                  (clip["start_marker"], clip["end_marker"])), (loop, markers))
                shown = loop if clip["looping"] else markers
                self.assertEqual((result["looping"], result["loop_start"], result["loop_end"],
                                  result["length"]),
                                 (clip["looping"], shown[0], shown[1], shown[1] - shown[0]))

    def test_set_clip_loop_changes_nothing_when_refused(self):
        """A request whose start is not before its end is refused before any
        write; one Live refuses all the same has what was written put back."""
        for slot, params, message in [
                (0, {"loop_start": 6, "loop_end": 2}, "The loop must start before it ends (start 6, end 2)"),
                (0, {"looping": False, "loop_start": 4, "loop_end": 4},
                 "The loop must start before it ends (start 4, end 4)"),
                (0, {"loop_start": 9}, "The loop must start before it ends (start 9, end 8)"),
                (4, {"loop_end": 3.5}, "The loop must start before it ends (start 4, end 3.5)"),
                (1, {"looping": False, "loop_start": 5},
                 "The loop must start before it ends (start 5, end 4)"),
                # turning looping on brings the loop 0..4, which the start 5 is behind
                (1, {"looping": True, "loop_start": 5}, "LoopStart behind LoopEnd; the clip was left as it was"),
                (0, {"looping": False, "loop_end": -1},
                 "LoopEnd before LoopStart; the clip was left as it was"),
                (0, {"loop_start": "soon"}, "could not convert string to float: 'soon'")]:
            with self.subTest(slot=slot, params=params):
                live = self.fresh()
                before = self.track(1)["slots"][slot]["clip"]
                self.assertFails(live, "set_clip_loop", dict(params, track_index=1, clip_index=slot),
                                 message)
                self.assertEqual(self.track(1)["slots"][slot]["clip"], before)

    def test_delete_fire_and_loop(self):
        self.assertEqual(self.live.call("delete_clip", track_index=0),
                         {"track": "Kick", "deleted": "Four on the floor"})
        self.assertIsNone(self.track(0)["slots"][0]["clip"])
        self.assertFails(self.live, "delete_clip", {"track_index": 0}, "Slot 0 on Kick has no clip")

        self.assertEqual(self.live.call("fire_clip", track_index=0, clip_index=2, stop=True),
                         {"track": "Kick", "clip_index": 2, "fired": False})
        self.assertEqual(self.live.call("fire_clip", track_index=1),
                         {"track": "Bass", "clip_index": 0, "fired": True})
        slots = [self.track(0)["slots"][2], self.track(1)["slots"][0]]
        self.assertEqual([(s["fired"], s["stopped"]) for s in slots], [(0, 1), (1, 0)])
        self.assertTrue(slots[1]["clip"]["playing"])

        loop = self.live.call("set_clip_loop", track_index=1, loop_start=2, loop_end=6)
        # a looping clip's length is its loop's
        self.assertEqual(without_ids(loop), {"index": 0, "name": "Bass idea", "length": 4.0, "is_midi": True,
                                "playing": True, "looping": True, "loop_start": 2.0,
                                "loop_end": 6.0, "colour": "#888888"})
        loop = self.live.call("set_clip_loop", track_index=1, clip_index=1, looping=True)
        self.assertEqual((loop["index"], loop["looping"], loop["loop_end"]), (1, True, 4.0))

    def test_firing_an_empty_slot_stops_the_track_and_never_records(self):
        """Live's launch of an empty slot records a new clip on an armed track
        (Bass): fire_clip stops the track instead, armed or not, and says that
        nothing was fired."""
        for track, name in [(1, "Bass"), (0, "Kick")]:
            with self.subTest(track=name):
                live = self.fresh()
                live.call("fire_clip", track_index=track)
                self.assertEqual(self.track(track)["playing_slot_index"], 0)
                self.assertEqual(live.call("fire_clip", track_index=track, clip_index=2),
                                 {"track": name, "clip_index": 2, "fired": False})
                slots = self.track(track)["slots"]
                self.assertIsNone(slots[2]["clip"])
                self.assertEqual(slots[2]["fired"], 0)
                self.assertFalse(slots[0]["clip"]["playing"])
                self.assertEqual(self.track(track)["playing_slot_index"], -1)

    def test_stopping_any_slot_stops_the_track(self):
        """The page's "Stop the track" stops the slot it has selected, which may
        not be the one playing: Live's ClipSlot.stop stops the whole track."""
        self.live.call("fire_clip", track_index=1)
        for slot in (1, 3):  # a clip that is not playing, and an empty slot
            with self.subTest(slot=slot):
                self.live.call("fire_clip", track_index=1)
                self.assertEqual(self.live.call("fire_clip", track_index=1, clip_index=slot, stop=True),
                                 {"track": "Bass", "clip_index": slot, "fired": False})
                self.assertEqual(self.track(1)["playing_slot_index"], -1)

    def test_fired_clips_take_over_on_their_own_track(self):
        """A clip fired takes over from the one playing on its track; other tracks play on."""
        self.live.call("fire_clip", track_index=0)
        self.live.call("fire_clip", track_index=1)
        self.live.call("fire_clip", track_index=1, clip_index=1)
        self.assertEqual([self.track(0)["playing_slot_index"], self.track(1)["playing_slot_index"]],
                         [0, 1])
        self.assertFalse(self.track(1)["slots"][0]["clip"]["playing"])

    def test_transport(self):
        self.assertEqual(self.live.call("start_playback"), {"playing": True})
        self.assertTrue(self.live.call("get_session_info")["is_playing"])
        self.assertEqual(self.live.call("set_song_time", beats=32.5), {"current_song_time": 32.5})
        self.assertEqual(self.live.call("set_song_time"), {"current_song_time": 0.0})
        self.assertEqual(self.live.call("stop_playback"), {"playing": False})
        self.assertFalse(self.live.call("get_all_meters")["is_playing"])
