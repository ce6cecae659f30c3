"""Stand-in of Live's `Live` module, backed by the in-memory set of live_standin."""

from . import Application, Clip, Track  # noqa: F401
