"""The surface's settings, read once from the environment when Live loads the
script. A value that cannot be used gives the default and a line for the
surface's log."""

import os
import re

HOST = "127.0.0.1"
DEFAULT_PORT = 9879
COMMAND_TIMEOUT_S = 8.0


def _port_from_environment():
    """(port, log line or None). A bad value must not keep the surface from loading."""
    text = os.environ.get("VELORIN_LIVE_PORT", "")
    if not text.strip():
        return DEFAULT_PORT, None
    if re.match(r"^\s*[0-9]+\s*$", text) and 0 < int(text) < 65536:
        return int(text), None
    return DEFAULT_PORT, ("VelorinLive: VELORIN_LIVE_PORT=%r is not a port number; using %d"
                          % (text, DEFAULT_PORT))


PORT, _PORT_PROBLEM = _port_from_environment()
