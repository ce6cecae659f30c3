"""Stand-in of `Live.Track`: where the browser puts a device it loads."""

from live_standin.liveset import DeviceInsertMode  # noqa: F401
