"""Live's own numbers and the units it shows: set_device_parameter's display_value,
set_clip_envelope's display_values and its steps' lengths, and automation that a
change overrides (the set of live_standin.sets, built afresh for each test)."""

from host_case import HostTestCase
from live_standin import sets

SET_KEYS = ["track", "device", "parameter", "value", "display", "automation_state"]


def texts(device):
    """name -> the text Live shows for a value, from a device built in this process."""
    return {p.name: p.str_for_value for p in device.parameters}


EQ_TEXT = texts(sets.equaliser())
AUTO_FILTER_TEXT = texts(sets.auto_filter())


class LiveValueTests(HostTestCase):

    def setUp(self):
        self.host.control("reset")
        self.live = self.connect()

    def parameter(self, track, device, name):
        return self.host.dump()["tracks"][track]["devices"][device]["parameters"][name]

    def envelopes(self, track, slot=0):
        return self.host.dump()["tracks"][track]["slots"][slot]["clip"]["envelopes"]

    def load(self, track, name):
        return self.live.call("load_device", track_index=track, name=name)["device_index"]

    # -- display_value --------------------------------------------------------

    def test_display_value_on_eq_eight(self):
        """The number in the unit shown becomes the value whose text reads it; one
        beyond what the ends show takes the nearer end."""
        for name, shown, display, end in [
                ("8 Frequency A", 60, "60.0 Hz", None),
                ("8 Frequency A", 1500, "1.50 kHz", None),
                ("8 Frequency A", "12000", "12.00 kHz", None),
                ("8 Gain A", -4, "-4.00 dB", None),
                ("8 Gain A", 0, "0.00 dB", None),
                ("8 Resonance A", 1.5, "1.50", None),
                ("8 Frequency A", 5, "10.0 Hz", 0.0),
                ("8 Frequency A", 50000, "22.00 kHz", 1.0),
                ("8 Gain A", 20, "15.00 dB", 1.0),
                ("8 Resonance A", 0.01, "0.10", 0.0)]:
            with self.subTest(parameter=name, display_value=shown):
                result = self.live.call("set_device_parameter", track_index=1, device_index=1,
                                        parameter=name, display_value=shown)
                self.assertEqual(list(result), SET_KEYS)
                self.assertEqual(result["display"], display)
                stored = self.parameter(1, 1, name)
                self.assertEqual(result["value"], stored)
                self.assertTrue(0.0 <= stored <= 1.0)
                self.assertEqual(EQ_TEXT[name](stored), display)
                if end is not None:
                    self.assertEqual(stored, end)

    def test_display_value_on_other_scales(self):
        # Auto Filter's Frequency is a note number, 20..135
        index = self.load(3, "Auto Filter")
        for name, shown, display in [("Frequency", 200, "200.0 Hz"),
                                     ("Frequency", 16000, "16.00 kHz"),
                                     ("Resonance", 1, "1.00"),
                                     ("Dry/Wet", 35, "35 %")]:
            with self.subTest(parameter=name, display_value=shown):
                result = self.live.call("set_device_parameter", track_index=3, device_index=index,
                                        parameter=name, display_value=shown)
                self.assertEqual(result["display"], display)
                self.assertEqual(AUTO_FILTER_TEXT[name](self.parameter(3, index, name)), display)
        # Utility's Gain reads "-inf dB" at the bottom: still a scale that rises
        index = self.load(3, "Utility")
        result = self.live.call("set_device_parameter", track_index=3, device_index=index,
                                parameter="Gain", display_value=-6)
        self.assertEqual(result["display"], "-6.00 dB")

    def test_display_value_refusals_change_nothing(self):
        utility = self.load(3, "Utility")
        before = self.host.dump()
        for params, message in [
                ({"track_index": 1, "device_index": 1, "parameter": "8 Filter Type A",
                  "display_value": 48},
                 '8 Filter Type A shows no number ("Low Shelf"), so it cannot take a display value'),
                ({"track_index": 3, "device_index": utility, "parameter": "Balance",
                  "display_value": 20},  # "50L" .. "C" .. "50R"
                 "Balance does not rise or fall steadily over its range, so it cannot take a "
                 "display value"),
                ({"track_index": 1, "device_index": 0, "parameter": "Tone", "display_value": 0.5},
                 "Tone gives no text for its values, so it cannot take a display value"),
                ({"track_index": 1, "device_index": 1, "parameter": "8 Gain A",
                  "display_value": "loud"}, "could not convert string to float: 'loud'"),
                ({"track_index": 1, "device_index": 1, "parameter": "8 Gain A",
                  "display_value": "-inf"}, "-inf is not a finite number")]:
            with self.subTest(params=params):
                self.assertFails(self.live, "set_device_parameter", params, message)
                self.assertEqual(self.host.dump(), before)

    # -- envelopes ------------------------------------------------------------

    def test_a_riser_in_shown_units(self):
        """The page's riser over "Vocal take" (16 beats): Auto Filter's Frequency in
        nine points from 200 Hz at beat 0 to 16 kHz on the clip's end. The stored
        steps read those texts, each lasts until the next point, and the last point,
        on the clip's end, takes the clip's last sixteenth of a beat."""
        index = self.load(3, "Auto Filter")
        hz = [200, 446.875, 1187.5, 2421.875, 4150, 6371.875, 9087.5, 12296.875, 16000]
        result = self.live.call("set_clip_envelope", track_index=3, device_index=index,
                                parameter="Frequency", display_values=True,
                                points=[{"time": 2 * i, "value": v} for i, v in enumerate(hz)])
        self.assertEqual(result, {"track": "Vocal", "clip": "Vocal take", "device": "Auto Filter",
                                  "parameter": "Frequency", "points": 9})
        steps = self.envelopes(3)["Frequency"]
        self.assertEqual([step[:2] for step in steps],
                         [[0.0, 2.0], [2.0, 2.0], [4.0, 2.0], [6.0, 2.0], [8.0, 2.0], [10.0, 2.0],
                          [12.0, 2.0], [14.0, 1.9375], [15.9375, 0.0625]])
        texts = [AUTO_FILTER_TEXT["Frequency"](step[2]) for step in steps]
        self.assertEqual((texts[0], texts[-1]), ("200.0 Hz", "16.00 kHz"))
        self.assertTrue(all(20.0 <= step[2] <= 135.0 for step in steps))

    def test_steps_last_until_the_next_point_or_the_clip_end(self):
        gain = {"track_index": 1, "device_index": 1, "parameter": "8 Gain A"}
        # "Bass idea" (8 beats) loops from 0 to 6: the last step ends at the later
        # of the loop end and the end marker (8)
        self.live.call("set_clip_loop", track_index=1, loop_end=6)
        self.live.call("set_clip_envelope", points=[{"time": 4, "value": 0.75},
                                                    {"time": 0, "value": 0.25},
                                                    {"time": 6, "value": 0.5}], **gain)
        self.assertEqual(self.envelopes(1)["8 Gain A"],
                         [[0.0, 4.0, 0.25], [4.0, 2.0, 0.75], [6.0, 2.0, 0.5]])
        # "Sketch - 2" (4 beats) does not loop: its end marker counts. Of two points
        # at one time the later one stays; a point on the clip's end takes its last
        # sixteenth of a beat, and one past the end is refused, writing nothing.
        result = self.live.call("set_clip_envelope", clip_index=1, display_values=True,
                                points=[{"time": 1, "value": -9}, {"time": 1, "value": 6},
                                        {"time": 4, "value": 0}], **gain)
        self.assertEqual(result["points"], 3)
        steps = self.envelopes(1, slot=1)["8 Gain A"]
        self.assertEqual([step[:2] for step in steps], [[1.0, 2.9375], [3.9375, 0.0625]])
        self.assertEqual([EQ_TEXT["8 Gain A"](step[2]) for step in steps], ["6.00 dB", "0.00 dB"])
        self.assertFails(self.live, "set_clip_envelope",
                         dict(gain, clip_index=1, points=[{"time": 0, "value": 0.5}, {"time": 5, "value": 1}]),
                         "Point 2 of 2: time must lie in the clip as Live plays it, from 0 to 4 beats, not 5; "
                         "the envelope was left as it was")
        self.assertEqual(self.envelopes(1, slot=1)["8 Gain A"], steps)

    def test_display_values_refused_before_anything_changes(self):
        target = {"track_index": 1, "device_index": 1, "parameter": "8 Filter Type A"}
        self.live.call("set_clip_envelope", points=[{"time": 0, "value": 2}], **target)
        before = self.host.dump()
        self.assertEqual(self.envelopes(1)["8 Filter Type A"], [[0.0, 8.0, 2.0]])
        for parameter, points, message in [
                ("8 Filter Type A", [{"time": 0, "value": 48}],
                 '8 Filter Type A shows no number ("Low Shelf"), so it cannot take a display value'),
                ("8 Gain A", [{"time": 0, "value": -3}, {"time": 2}], "value"),
                ("8 Gain A", [{"time": 0, "value": -3}, {"time": 2, "value": "x"}],
                 "could not convert string to float: 'x'")]:
            with self.subTest(parameter=parameter, points=points):
                self.assertFails(self.live, "set_clip_envelope",
                                 dict(target, parameter=parameter, display_values=True,
                                      points=points), message)
                self.assertEqual(self.host.dump(), before)

    # -- automation -----------------------------------------------------------

    def test_a_change_overrides_automation_until_re_enabled(self):
        gain = {"track_index": 1, "device_index": 1, "parameter": "8 Gain A"}

        def automation():
            return self.host.dump()["tracks"][1]["devices"][1]["automation"]

        self.assertEqual(automation(), {})
        self.host.control("automate 1 1 8 Gain A")
        self.assertEqual(automation(), {"8 Gain A": 1})

        result = self.live.call("set_device_parameter", value=0.6, **gain)
        self.assertEqual((result["value"], result["automation_state"]), (0.6, 2))
        self.assertEqual(automation(), {"8 Gain A": 2})

        result = self.live.call("set_device_parameter", display_value=-3,
                                re_enable_automation=True, **gain)
        self.assertEqual((result["display"], result["automation_state"]), ("-3.00 dB", 1))
        self.assertEqual(automation(), {"8 Gain A": 1})
        self.assertEqual(EQ_TEXT["8 Gain A"](self.parameter(1, 1, "8 Gain A")), "-3.00 dB")

        # a parameter without automation keeps none
        result = self.live.call("set_device_parameter", value=0.5, re_enable_automation=True,
                                **dict(gain, parameter="8 Resonance A"))
        self.assertEqual(result["automation_state"], 0)
        self.assertEqual(automation(), {"8 Gain A": 1})
        parameters = {p["name"]: p for p in self.live.call(
            "get_device_parameters", track_index=1, device_index=1)["parameters"]}
        self.assertEqual((parameters["8 Gain A"]["automation_state"],
                          parameters["8 Resonance A"]["automation_state"]), (1, 0))
