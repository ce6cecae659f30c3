"""Stand-in of `Live.Application`."""

from live_standin import liveset


def get_application():
    return liveset.current_application()
