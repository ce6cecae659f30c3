"""Drives a stand-in host process and talks to the script over loopback, as the
native side does."""

import json
import os
import queue
import socket
import subprocess
import sys
import tempfile
import threading
import time

HOST_PY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "host.py")


class HostFailed(Exception):
    pass


class HostProcess(object):
    """One host process: python3 host.py --port PORT --tick TICK --set SET
    [--command-timeout SECONDS] [--script-dir FOLDER]."""

    def __init__(self, set_name="default", tick="fast", port=0, timeout=15.0, command_timeout=None,
                 script_dir=None):
        self._stderr = tempfile.TemporaryFile()
        args = [sys.executable, HOST_PY, "--port", str(port), "--tick", tick, "--set", set_name]
        if script_dir is not None:
            args += ["--script-dir", script_dir]
        if command_timeout is not None:
            args += ["--command-timeout", str(command_timeout)]
        self.proc = subprocess.Popen(
            args,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr,
            universal_newlines=True, bufsize=1)
        self._lines = queue.Queue()
        threading.Thread(target=self._read_stdout, daemon=True).start()
        first = self._line(timeout)
        self.port = None
        self.first_line = first
        if first.startswith("ready "):
            self.port = int(first.split()[1])

    def _read_stdout(self):
        for line in self.proc.stdout:
            self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def _line(self, timeout):
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            raise HostFailed("the host wrote nothing for %.1f s%s" % (timeout, self._tail()))
        if line is None:
            raise HostFailed("the host ended%s" % self._tail())
        return line

    def _tail(self):
        try:
            self._stderr.seek(0)
            text = self._stderr.read().decode("utf-8", "replace").strip()
        except (OSError, ValueError):
            return ""
        return (":\n" + text[-3000:]) if text else ""

    def control(self, line, timeout=10.0):
        """Sends one control line; returns the answer's data, raises on "error"."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self._line(timeout)
        if answer == "ok":
            return ""
        if answer.startswith("ok "):
            return answer[3:]
        raise HostFailed("%s: %s" % (line, answer))

    def dump(self):
        return json.loads(self.control("dump"))

    def log(self):
        return json.loads(self.control("log"))

    def connect(self, timeout=5.0):
        return Connection(self.port, timeout)

    def close(self, timeout=5.0):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()  # end of input stops the host
            except OSError:
                pass
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self._stderr.close()


class LiveError(Exception):
    """An error reply; its text is the reply's message."""


class ConnectionClosed(Exception):
    pass


class Connection(object):
    """One connection to the script: one request, then its reply."""

    def __init__(self, port, timeout=5.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.timeout = timeout
        self._buffer = b""
        self._decoder = json.JSONDecoder()

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        self.sock.sendall(data)

    def request(self, type_, params=None, timeout=None):
        """The whole reply object."""
        self.send(json.dumps({"type": type_, "params": {} if params is None else params}))
        return self.reply(timeout)

    def call(self, type_, timeout=None, **params):
        """The result of a successful reply; LiveError for an error reply."""
        reply = self.request(type_, params, timeout)
        if reply.get("status") != "success":
            raise LiveError(reply.get("message"))
        return reply["result"]

    def reply(self, timeout=None):
        """The next reply object. ConnectionClosed when the script closes first,
        socket.timeout when nothing complete arrives in time."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            text = self._buffer.decode("utf-8", "strict").lstrip() if self._buffer else ""
            if text.rstrip().endswith("}"):
                try:
                    value, end = self._decoder.raw_decode(text)
                    self._buffer = text[end:].encode("utf-8")
                    return value
                except ValueError:
                    pass
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise socket.timeout("no complete reply")
            self.sock.settimeout(remaining)
            try:
                data = self.sock.recv(1 << 16)
            except ConnectionResetError:
                data = b""
            if not data:
                raise ConnectionClosed(self._buffer.decode("utf-8", "replace"))
            self._buffer += data

    def replies_until_closed(self, timeout=None):
        """Every reply that arrives before the script closes the connection."""
        replies = []
        while True:
            try:
                replies.append(self.reply(timeout))
            except ConnectionClosed as e:
                if str(e).strip():
                    raise AssertionError("unfinished reply before the close: %r" % str(e)[:200])
                return replies

    def is_open(self, wait=0.3):
        """False when the script closed the connection, true when nothing has
        arrived within wait seconds (anything that does arrive is a failure)."""
        self.sock.settimeout(wait)
        try:
            data = self.sock.recv(1 << 16)
        except socket.timeout:
            return True
        except ConnectionResetError:
            return False
        if data:
            raise AssertionError("unexpected bytes: %r" % data[:200])
        return False
