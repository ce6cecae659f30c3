"""The identities the script gives tracks, devices and clips: they follow the object
while the producer inserts, deletes and moves things in Live, and a request that
names one reaches that object or is refused with what is there now."""

import unittest

from host_case import HostTestCase
from live_standin.host import load_script


def _by_name(tracks_reply, clips_reply):
    """{name: id} of the tracks, returns, master, devices ("Track/Device") and clips."""
    ids = {}
    for track in tracks_reply["tracks"] + tracks_reply["returns"] + [tracks_reply["master"]]:
        ids[track["name"]] = track["id"]
        for device in track["devices"]:
            ids["%s/%s" % (track["name"], device["name"])] = device["id"]
    for track in clips_reply["tracks"]:
        for clip in track["clips"]:
            ids[clip["name"]] = clip["id"]
    return ids


class IdentityTests(HostTestCase):

    def setUp(self):
        self.host.control("reset")
        self.live = self.connect()

    def read(self):
        return _by_name(self.live.call("get_tracks"), self.live.call("get_clips"))

    def test_identities_follow_the_objects_and_are_never_given_again(self):
        before = self.read()
        self.assertEqual(len(set(before.values())), len(before))
        self.assertEqual(self.read(), before)

        for line in ["insert_track 0 Fresh", "delete_track 2",  # Kick moves down, Bass goes
                     "move_track 1 3",  # Kick after Vocal
                     "insert_device 1 0 Utility",  # before Pads' Wavetable
                     "move_clip 3 0 2 5",  # Kick's clip onto Vocal
                     "put_clip 3 3 Fresh clip"]:
            self.host.control(line)
        after = self.read()
        tracks = [t["name"] for t in self.live.call("get_tracks")["tracks"]]
        self.assertEqual(tracks, ["Fresh", "Pads", "Vocal", "Kick", "Group"])
        gone = {"Bass", "Bass/Operator", "Bass/EQ Eight", "Bass/VELORIN x64", "Bass idea",
                "Sketch \u2013 2", "Off the grid"}
        new = {"Fresh", "Pads/Utility", "Fresh clip"}
        self.assertEqual(set(before) - set(after), gone)
        self.assertEqual(set(after) - set(before), new)
        for name in set(after) - new:
            self.assertEqual(after[name], before[name], name)
        self.assertFalse({after[name] for name in new} & set(before.values()))

        routing = self.live.call("get_routing")
        self.assertEqual([t["id"] for t in routing["tracks"]],
                         [after[name] for name in tracks])
        self.assertEqual([d["id"] for d in routing["tracks"][1]["devices"]],
                         [after["Pads/" + name] for name in ("Utility", "Wavetable", "Reverb")])

    def test_a_clip_keeps_its_identity_when_dragged_and_a_clip_put_in_its_place_gets_another(self):
        before = self.read()
        self.host.control("move_clip 1 0 1 2")
        self.host.control("put_clip 1 0 Bass idea")
        bass = self.live.call("get_clips", track_index=1)["tracks"][0]
        self.assertEqual(bass["id"], before["Bass"])
        slots = {c["index"]: c["id"] for c in bass["clips"]}
        self.assertEqual(slots[2], before["Bass idea"])
        self.assertNotIn(slots[0], before.values())

    def test_a_track_id_reaches_its_track_wherever_it_went(self):
        ids = self.read()
        self.host.control("delete_track 0")  # Bass is now track 0, Pads 1
        result = self.live.call("create_midi_clip", track_id=ids["Bass"], track_index=1,
                                clip_index=2, name="Meant for Bass")
        self.assertEqual((result["track"], result["track_id"]), ("Bass", ids["Bass"]))
        self.assertEqual(self.host.dump()["tracks"][0]["slots"][2]["clip"]["name"], "Meant for Bass")
        self.assertIsNone(self.host.dump()["tracks"][1]["slots"][2]["clip"])
        clips = self.live.call("get_clips", track_id=ids["Bass"])["tracks"]
        self.assertEqual([(t["index"], t["name"]) for t in clips], [(0, "Bass")])
        self.assertEqual(clips[0]["clips"][2]["id"], result["clip_id"])

        parameters = self.live.call("get_device_parameters", track_id=ids["Bass"], device_index=0,
                                    device_id=ids["Bass/EQ Eight"])
        self.assertEqual(parameters["device"], "EQ Eight")

    def test_refusals_say_what_is_there_now(self):
        # (what the producer did, command, params from the ids read before, refusal)
        cases = [
            ("delete_track 0", "delete_clip",
             lambda ids: {"track_id": ids["Kick"], "track_name": "Kick",
                          "clip_id": ids["Four on the floor"]},
             "Kick was deleted in Live meanwhile; nothing was deleted"),
            ("delete_track 0", "create_midi_clip",
             lambda ids: {"track_id": ids["Kick"], "track_index": 0, "clip_index": 2},
             "The track was deleted in Live meanwhile; nothing was written"),
            ("put_clip 0 0 Kick B", "create_midi_clip",
             lambda ids: {"track_id": ids["Kick"], "clip_id": ids["Four on the floor"], "replace": True},
             "Slot 0 on Kick now holds another clip, 'Kick B'; nothing was written"),
            ("put_clip 0 0 Four on the floor", "delete_clip",
             lambda ids: {"track_id": ids["Kick"], "clip_id": ids["Four on the floor"],
                          "name": "Four on the floor"},
             "Slot 0 on Kick now holds another clip, 'Four on the floor'; nothing was deleted"),
            ("move_clip 1 0 1 3", "set_clip_notes",
             lambda ids: {"track_id": ids["Bass"], "clip_id": ids["Bass idea"], "notes": []},
             "Slot 0 on Bass is empty now; nothing was written"),
            ("delete_clip 1 0", "create_midi_clip",
             lambda ids: {"track_id": ids["Bass"], "clip_id": ids["Bass idea"], "replace": True},
             "Slot 0 on Bass is empty now; nothing was written"),
            ("delete_device 1 1", "get_device_parameters",
             lambda ids: {"track_id": ids["Bass"], "device_id": ids["Bass/EQ Eight"], "device_index": 1},
             "The device is no longer on Bass; nothing was changed"),
            ("delete_device 1 1", "set_clip_envelope",
             lambda ids: {"track_id": ids["Bass"], "clip_index": 0, "device_id": ids["Bass/EQ Eight"],
                          "device_index": 1, "parameter": "Frequency", "points": [{"time": 0, "value": 0.5}]},
             "The device is no longer on Bass; nothing was changed"),
        ]
        for change, command, params, message in cases:
            with self.subTest(change=change, command=command):
                self.host.control("reset")
                self.live = self.connect()
                ids = self.read()
                self.host.control(change)
                unchanged = self.host.dump()
                self.assertFails(self.live, command, params(ids), message)
                self.assertEqual(self.host.dump(), unchanged)

    def test_requests_on_an_unchanged_set_are_carried_out(self):
        ids = self.read()
        written = self.live.call("create_midi_clip", track_id=ids["Kick"], track_index=0,
                                 clip_index=0, clip_id=ids["Four on the floor"], replace=True,
                                 name="Kick B")
        self.assertEqual(written["clip"], "Kick B")
        self.assertNotEqual(written["clip_id"], ids["Four on the floor"])
        self.assertEqual(self.live.call("delete_clip", track_id=ids["Kick"], clip_index=0,
                                        clip_id=written["clip_id"]),
                         {"track": "Kick", "deleted": "Kick B"})
        self.assertIsNone(self.host.dump()["tracks"][0]["slots"][0]["clip"])

    def test_an_identity_from_another_surface_is_refused(self):
        ids = self.read()
        self.host.control("restart")
        self.live = self.connect()
        self.assertFails(self.live, "delete_clip", {"track_id": ids["Kick"], "clip_id": ids["Four on the floor"]},
                         "The track was read from another set, or before Live reloaded VelorinLive; "
                         "nothing was deleted")



class _Wrapper(object):
    """As Live's Python wrappers: a new one on each access, equal (==) to another
    only when both stand for the same object, and not to be hashed here."""

    def __init__(self, target):
        self._target = target

    comparisons = 0  # every == made, as each crosses into Live and costs its main thread

    def __eq__(self, other):
        _Wrapper.comparisons += 1
        return isinstance(other, _Wrapper) and other._target is self._target

    def __ne__(self, other):
        return not self == other

    def __hash__(self):
        raise TypeError("a wrapper's hash is its own, not its object's")

    def __getattr__(self, name):
        value = getattr(self._target, name)
        if isinstance(value, list):
            return tuple(_Wrapper(v) if isinstance(v, _Plain) else v for v in value)
        return _Wrapper(value) if isinstance(value, _Plain) else value


class _Plain(object):
    def __init__(self, **fields):
        self.__dict__.update(fields)


def _slot(clip=None):
    return _Plain(clip=clip, has_clip=clip is not None)


class WrapperTests(unittest.TestCase):
    """The identities themselves over wrappers made anew on each access, as Live's
    are: an identity that relied on `is` or on hashing would not hold."""

    def setUp(self):
        self.known = load_script(None).identities.Identities("0123456789")
        self.clip = _Plain(name="Idea")
        self.eq = _Plain(name="EQ Eight")
        self.kick = _Plain(name="Kick", devices=[_Plain(name="Kit")], clip_slots=[_slot(), _slot()])
        self.bass = _Plain(name="Bass", devices=[self.eq], clip_slots=[_slot(self.clip), _slot()])
        self.set = _Plain(tracks=[self.kick, self.bass], return_tracks=[], master_track=_Plain(name="Main", devices=[]))
        self.song = _Wrapper(self.set)

    def read(self):
        tracks, _, master = self.known.track_ids(self.song)
        listed = list(zip(self.song.tracks, tracks))
        devices = self.known.devices_of(listed, complete=False)
        clips = self.known.clips_of(listed, complete=True)
        return tracks, master, [ids for _, ids in devices], [ids for _, _, ids in clips]

    def test_identities_hold_over_new_wrappers_and_follow_moves(self):
        tracks, master, devices, clips = self.read()
        self.assertEqual(self.read(), (tracks, master, devices, clips))
        self.set.tracks.reverse()  # Bass above Kick
        self.bass.clip_slots.reverse()  # its clip into slot 1
        self.bass.devices.insert(0, _Plain(name="Utility"))
        moved_tracks, moved_master, moved_devices, moved_clips = self.read()
        self.assertEqual(moved_tracks, tracks[::-1])
        self.assertEqual(moved_master, master)
        self.assertEqual(moved_devices[0][1], devices[1][0])
        self.assertNotIn(moved_devices[0][0], devices[0] + devices[1])
        self.assertEqual(moved_clips[0], clips[1])

        self.assertEqual(self.known.find_track(self.song, tracks[1]), _Wrapper(self.bass))
        bass = self.song.tracks[0]
        self.assertEqual(self.known.device_on(bass, devices[1][0]), (1, _Wrapper(self.eq)))
        self.assertTrue(self.known.is_clip(clips[1][0], bass.clip_slots[1].clip))
        self.set.tracks.remove(self.kick)
        self.assertIsNone(self.known.find_track(self.song, tracks[0]))

    def test_a_scene_deleted_moves_every_clip_with_a_few_comparisons_each(self):
        """Every clip moves up a slot and the top row is gone: each moved clip is
        found among its own track's, not after every clip gone from the set."""
        tracks = [_Plain(name="T%d" % t, devices=[], clip_slots=[_slot(_Plain(name="C%d.%d" % (t, s))) for s in range(8)])
                  for t in range(40)]
        self.set.tracks = tracks
        _, _, _, before = self.read()
        for track in tracks:
            track.clip_slots.pop(0)
        _Wrapper.comparisons = 0
        _, _, _, after = self.read()
        self.assertEqual(after, [ids[1:] for ids in before])
        self.assertLessEqual(_Wrapper.comparisons, 4 * 40 * 8)
