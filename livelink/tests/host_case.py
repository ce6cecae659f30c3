"""A test case with a stand-in Live host process running the real script."""

import unittest

from live_standin.process import HostProcess, LiveError


IDENTITY_KEYS = ("id", "track_id", "clip_id")


def without_ids(value):
    """value with the identities the script gives (which differ with each surface)
    taken out of every object in it."""
    if isinstance(value, dict):
        return {k: without_ids(v) for k, v in value.items() if k not in IDENTITY_KEYS}
    if isinstance(value, list):
        return [without_ids(v) for v in value]
    return value


class HostTestCase(unittest.TestCase):
    """One host per test class; every test checks that no Live object was touched
    off Live's main thread."""

    set_name = "default"
    command_timeout = None  # seconds; None keeps the script's own

    @classmethod
    def setUpClass(cls):
        cls.host = HostProcess(cls.set_name, command_timeout=cls.command_timeout)
        if cls.host.port is None:
            first = cls.host.first_line
            cls.host.close()
            raise AssertionError("the host did not start: %s" % first)

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def tearDown(self):
        self.assertEqual(self.host.log()["violations"], [])

    def connect(self):
        connection = self.host.connect()
        self.addCleanup(connection.close)
        return connection

    def assertFails(self, connection, command, params, message):
        with self.assertRaises(LiveError) as caught:
            connection.call(command, **params)
        self.assertEqual(str(caught.exception), message)
