"""Stand-in of `Live.Clip`."""

from live_standin.liveset import MidiNoteSpecification  # noqa: F401
