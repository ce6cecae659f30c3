"""Stand-in of the framework's ControlSurface base class.

Live creates a surface on its main thread and calls update_display there on every
tick (about every 100 ms); scheduled messages run there. Like Live 11's framework,
schedule_message refuses a delay of 0.

In Live's framework schedule_message appends to a task list that update_display
iterates and replaces on the main thread, without a lock: a message scheduled from
another thread can be lost. Here such a call fails at once instead: it is recorded
in live_standin.liveset.VIOLATIONS and raises. A surface whose own update_display
never reaches this one is caught by the host (see host.py).
"""

import threading
import traceback

import Live
from live_standin import liveset


class ControlSurface(object):

    def __init__(self, c_instance):
        self._c_instance = c_instance
        self._scheduled = []  # [ticks left, callback, parameter]
        # The host names Live's main thread; without a host (a test that builds a
        # surface itself) it is the thread that created the surface, as in Live.
        self._standin_created_on = threading.current_thread()
        self._standin_display_updates = 0

    def song(self):
        return self._c_instance.song()

    def application(self):
        return Live.Application.get_application()

    def log_message(self, *message):
        self._c_instance.log_message(" ".join(str(m) for m in message))

    def show_message(self, message):
        self._c_instance.show_message(message)

    def schedule_message(self, delay_in_ticks, callback, parameter=None):
        liveset.check_thread("ControlSurface.schedule_message",
                             liveset.main_thread() or self._standin_created_on,
                             "schedule_message is not safe off Live's main thread")
        assert delay_in_ticks > 0
        self._scheduled.append([delay_in_ticks, callback, parameter])

    def update_display(self):
        self._standin_display_updates += 1
        due = []
        waiting = []
        for entry in self._scheduled:
            entry[0] -= 1
            (due if entry[0] <= 0 else waiting).append(entry)
        self._scheduled = waiting
        for _, callback, parameter in due:
            try:
                if parameter is None:
                    callback()
                else:
                    callback(parameter)
            except Exception:
                self.log_message(traceback.format_exc())

    def disconnect(self):
        self._scheduled = []
