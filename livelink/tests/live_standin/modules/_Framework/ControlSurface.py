"""Stand-in of the framework's ControlSurface base class.

Live calls update_display on every tick of its main thread (about every 100 ms);
scheduled messages run there. Like Live 11's framework, schedule_message refuses a
delay of 0.
"""

import threading
import traceback

import Live


class ControlSurface(object):

    def __init__(self, c_instance):
        self._c_instance = c_instance
        self._scheduled = []  # [ticks left, callback, parameter]
        self._scheduled_lock = threading.Lock()

    def song(self):
        return self._c_instance.song()

    def application(self):
        return Live.Application.get_application()

    def log_message(self, *message):
        self._c_instance.log_message(" ".join(str(m) for m in message))

    def show_message(self, message):
        self._c_instance.show_message(message)

    def schedule_message(self, delay_in_ticks, callback, parameter=None):
        assert delay_in_ticks > 0
        with self._scheduled_lock:
            self._scheduled.append([delay_in_ticks, callback, parameter])
        self._c_instance.request_tick()

    def update_display(self):
        due = []
        with self._scheduled_lock:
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
        with self._scheduled_lock:
            self._scheduled = []
