"""Commands on a set with folded and nested groups (the stand-in's "groups" set)."""

from host_case import HostTestCase

# Drums (folded) holds Kick and Perc (folded), which holds Shaker; Vox (open)
# holds Lead and Double.
DRUMS, KICK, PERC, SHAKER, KEYS, VOX, LEAD, DOUBLE = range(8)


class GroupTests(HostTestCase):
    set_name = "groups"

    def setUp(self):
        self.host.control("reset")
        self.live = self.connect()

    def folds(self):
        return {t["name"]: t["folded"] for t in self.host.dump()["tracks"] if t["folded"]}

    def names(self, track):
        return [d["name"] for d in self.host.dump()["tracks"][track]["devices"]]

    def test_load_device_on_a_track_in_folded_groups(self):
        """Live refuses to select a track in a folded group, and the browser loads
        onto the selected track: the groups around it open for the load and fold
        again after it, also when it fails. Groups the producer left open stay
        open, and other folded ones stay folded; the producer's selection stays
        where it was, never on a track the folds hide again."""
        for track, params, unfolded_first, outcome in [
                (SHAKER, {}, (), ["Simpler", "EQ Eight"]),
                (SHAKER, {"name": "Limiter", "before_device_index": 0}, (), ["Limiter", "Simpler"]),
                (KICK, {}, (), ["Drum Rack", "EQ Eight"]),
                (SHAKER, {}, (DRUMS,), ["Simpler", "EQ Eight"]),
                (LEAD, {}, (), ["EQ Eight", "EQ Eight"]),
                (SHAKER, {"name": "Broken Effect"}, (), "Broken Effect could not be loaded"),
                (KICK, {"name": "Broken Effect", "before_device_index": 0}, (),
                 "Broken Effect could not be loaded")]:
            with self.subTest(track=track, params=params, unfolded_first=unfolded_first):
                self.host.control("reset")
                live = self.connect()
                for group in unfolded_first:
                    self.host.control("fold %d 0" % group)
                self.host.control("select %d 0" % KEYS)
                folds = self.folds()
                before = self.names(track)
                if isinstance(outcome, list):
                    result = live.call("load_device", track_index=track, **params)
                    self.assertEqual([d["name"] for d in result["devices"]], outcome)
                    self.assertEqual(self.names(track), outcome)
                else:
                    self.assertFails(live, "load_device", dict(params, track_index=track), outcome)
                    self.assertEqual(self.names(track), before)
                self.assertEqual(self.folds(), folds)
                dump = self.host.dump()
                self.assertEqual((dump["selected_track"], dump["appointed_device"]["device"]),
                                 ("Keys", "Electric"))
                self.assertEqual(self.host.dump()["tracks"][track]["insert_mode"], "default")

    def test_firing_an_empty_slot_records_nothing(self):
        """Live's launch of an empty slot records on an armed track, and on a group
        track launches the group's tracks, recording on their armed empty slots:
        fire_clip stops the track's clips instead (a group's, its tracks')."""
        for track, slot, stopped in [(SHAKER, 3, [SHAKER]),  # armed, in a folded group
                                     (KEYS, 1, [KEYS]),  # armed
                                     (VOX, 1, [LEAD]),  # Lead is armed, its slot 1 empty
                                     (DRUMS, 1, [KICK, SHAKER])]:  # through the nested Perc
            with self.subTest(track=track, slot=slot):
                self.host.control("reset")
                live = self.connect()
                for playing in (KICK, SHAKER, KEYS, LEAD):
                    live.call("fire_clip", track_index=playing)
                result = live.call("fire_clip", track_index=track, clip_index=slot)
                self.assertFalse(result["fired"])
                tracks = self.host.dump()["tracks"]
                clips = [s["clip"] for t in tracks for s in t["slots"] if s["clip"]]
                self.assertEqual([c["name"] for c in clips if c["recording"]], [])
                self.assertEqual(len(clips), 4)
                self.assertEqual({i for i in (KICK, SHAKER, KEYS, LEAD)
                                  if tracks[i]["playing_slot_index"] == -1}, set(stopped))
