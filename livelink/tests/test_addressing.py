"""How requests name tracks, devices, parameters, slots and clips."""

from host_case import HostTestCase
from live_standin.process import LiveError

# params -> the track that get_track_meters reads
TRACKS = [
    ({}, "Kick"),
    ({"track_index": 3}, "Vocal"),
    ({"track_index": 3.0}, "Vocal"),
    ({"track_index": "3"}, "Vocal"),
    ({"track_index": 2.9}, "Pads"),
    ({"track_index": True}, "Bass"),
    ({"track_index": False}, "Kick"),
    ({"track_index": -1}, "Main"),
    ({"return_index": 1}, "B Delay"),
    ({"return_index": 1, "track_index": 0}, "B Delay"),
    ({"return_index": 0.5, "track_index": -1}, "A Reverb"),
    ({"track_index": -2}, "Track -2 does not exist"),
    ({"track_index": 5}, "Track 5 does not exist"),
    ({"return_index": 2}, "Return track 2 does not exist"),
    ({"return_index": -1}, "Return track -1 does not exist"),
    ({"track_index": "x"}, "invalid literal for int() with base 10: 'x'"),
]

# params -> the device that get_device_parameters reads
DEVICES = [
    ({"track_index": 1}, "Operator"),
    ({"track_index": 1, "device_index": 2}, "VELORIN x64"),
    ({"track_index": 1, "device_index": 1.7}, "EQ Eight"),
    ({"track_index": 1, "device_index": -1}, "Device -1 does not exist on Bass"),
    ({"track_index": 1, "device_index": 3}, "Device 3 does not exist on Bass"),
    ({"return_index": 0, "device_index": 1}, "Device 1 does not exist on A Reverb"),
    ({"track_index": 4}, "Device 0 does not exist on Group"),
]

# "parameter" -> the parameter of Bass's EQ Eight that set_device_parameter sets
PARAMETERS = [
    (None, "Device On"),  # key absent
    (0, "Device On"),
    (3, "1 Frequency A"),
    (3.0, "1 Frequency A"),
    (True, "1 Filter On A"),
    ("8 Gain A", "8 Gain A"),
    ("3", "Parameter not found: 3"),
    ("8 gain a", "Parameter not found: 8 gain a"),
    (2.5, "Parameter not found: 2.5"),
    (-1, "Parameter -1 does not exist"),
    (44, "Parameter 44 does not exist"),
]

# params -> the clip that get_clip_notes reads
CLIPS = [
    ({"track_index": 0}, "Four on the floor"),
    ({"track_index": 1, "clip_index": 1.5}, "Sketch \u2013 2"),
    ({"track_index": 0, "clip_index": -1}, "Clip slot -1 does not exist on Kick"),
    ({"track_index": 0, "clip_index": 8}, "Clip slot 8 does not exist on Kick"),
    ({"track_index": 0, "clip_index": 3}, "Slot 3 on Kick has no clip"),
    ({"return_index": 0}, "Clip slot 0 does not exist on A Reverb"),
]

# a required key that is missing fails with its name
MISSING = [
    ("set_track_name", {"track_index": 0}, "name"),
    ("set_device_parameter", {"track_index": 1, "device_index": 1}, "value"),
    ("delete_device", {"track_index": 1}, "device_index"),
    ("add_clip_notes", {"notes": [{"start": 0, "duration": 1}]}, "pitch"),
    ("add_clip_notes", {"notes": [{"pitch": 60, "duration": 1}]}, "start"),
    ("add_clip_notes", {"notes": [{"pitch": 60, "start": 0}]}, "duration"),
    ("set_clip_envelope", {"track_index": 1, "device_index": 1, "points": [{"value": 1}]}, "time"),
    ("set_clip_envelope", {"track_index": 1, "device_index": 1, "points": [{"time": 1}]}, "value"),
]


class AddressingTests(HostTestCase):

    def setUp(self):
        self.live = self.connect()

    def outcome(self, command, params, key):
        try:
            return self.live.call(command, **params)[key]
        except LiveError as e:
            return str(e)

    def test_tracks(self):
        for params, expected in TRACKS:
            with self.subTest(params=params):
                self.assertEqual(self.outcome("get_track_meters", params, "track"), expected)

    def test_a_track_index_that_is_null_fails(self):
        reply = self.live.request("get_track_meters", {"track_index": None})
        self.assertEqual(reply["status"], "error")

    def test_devices(self):
        for params, expected in DEVICES:
            with self.subTest(params=params):
                self.assertEqual(self.outcome("get_device_parameters", params, "device"), expected)

    def test_parameters(self):
        for key, expected in PARAMETERS:
            params = {"track_index": 1, "device_index": 1, "value": 0}
            if key is not None:
                params["parameter"] = key
            with self.subTest(parameter=key):
                self.assertEqual(self.outcome("set_device_parameter", params, "parameter"), expected)

    def test_clips(self):
        for params, expected in CLIPS:
            with self.subTest(params=params):
                self.assertEqual(self.outcome("get_clip_notes", params, "clip"), expected)

    def test_missing_keys(self):
        for command, params, key in MISSING:
            with self.subTest(command=command, key=key):
                self.assertFails(self.live, command, params, key)
