"""The stand-in of Live keeps to Live's documented rules where the script's
behaviour depends on them."""

import unittest

from live_standin import sets


class AppointmentTests(unittest.TestCase):

    def test_selecting_a_device_appoints_it_only_on_the_selected_track(self):
        """Song.View.select_device selects the device in its track; it becomes
        the appointed device only when that track is the selected one.
        Song.appointed_device can also be set directly."""
        song = sets.default_set()._song
        bass, vocal = song.tracks[1], song.tracks[3]
        view = song.view
        view.selected_track = bass
        view.select_device(bass.devices[2])
        self.assertEqual(song.appointed_device, bass.devices[2])

        view.select_device(vocal.devices[1])
        self.assertEqual(vocal.view.selected_device, vocal.devices[1])
        self.assertEqual(view.selected_track, bass)
        self.assertEqual(song.appointed_device, bass.devices[2])

        song.appointed_device = vocal.devices[1]
        self.assertEqual(song.appointed_device, vocal.devices[1])


if __name__ == "__main__":
    unittest.main()
