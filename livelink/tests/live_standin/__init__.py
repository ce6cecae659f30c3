"""A stand-in of Ableton Live for testing the VelorinLive control-surface script.

liveset: the in-memory set; modules/: the fake `Live` and `_Framework` packages the
script imports; sets: the sets the host can load; host: the process that imports the
real script and runs Live's main thread; process: drives a host from a test.
"""
