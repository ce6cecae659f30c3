"""Reading requests off the wire (connection threads): one connection's bytes cut
into JSON values, and the reasons a stream cannot be followed any further."""

import codecs
import json
import re

MAX_REQUEST_BYTES = 1024 * 1024  # counted in decoded characters
READ_SIZE = 8192

NOT_UTF8 = "Request is not UTF-8"
TOO_LARGE = "Request too large"
INVALID_JSON = "Invalid JSON"
NOT_AN_OBJECT = "Request must be an object"


class StreamError(Exception):
    """The connection's byte stream cannot be followed any further."""


# What next_value answers while the front value has not all arrived.
NEED_MORE = object()


# Everything up to the next bracket: runs of plain text and whole strings.
_SKIP = re.compile(r'(?:[^"{}\[\]]+|"[^"\\]*(?:\\.[^"\\]*)*")*', re.DOTALL)
# The rest of a string whose opening quote was already seen.
_STRING_REST = re.compile(r'[^"\\]*(?:\\.[^"\\]*)*', re.DOTALL)
# First characters of JSON values other than objects and arrays.
_OTHER_VALUE_STARTS = '-0123456789"tfn'


class RequestReader(object):
    """Cuts one connection's bytes into JSON values.

    The end of the front object or array is found by counting brackets outside
    strings, carried on from where the previous read stopped, so each byte is looked
    at once and the value is parsed once. Anything else at the front ends the
    stream at once. Any StreamError means the position in the stream is lost: the
    caller answers it and closes the connection.
    """

    def __init__(self, limit=MAX_REQUEST_BYTES):
        self._limit = limit
        self._utf8 = codecs.getincrementaldecoder("utf-8")()
        self._text = ""
        self._restart_scan()

    def _restart_scan(self):
        self._pos = 0
        self._depth = 0
        self._in_string = False

    def feed(self, data):
        try:
            text = self._utf8.decode(data)
        except UnicodeDecodeError:
            raise StreamError(NOT_UTF8)
        self._text = (self._text + text) if self._text else text.lstrip()

    def next_value(self):
        """The next complete value at the front, or NEED_MORE."""
        text = self._text
        if not text:
            return NEED_MORE
        if text[0] in "{[":
            end = self._find_end()
            if end is None:
                if len(text) > self._limit:
                    raise StreamError(TOO_LARGE)
                return NEED_MORE
            if end > self._limit:
                raise StreamError(TOO_LARGE)
            try:
                value = json.loads(text[:end])
            except (ValueError, RecursionError):
                raise StreamError(INVALID_JSON)
        elif text[0] in _OTHER_VALUE_STARTS:
            # A request is an object: nothing that starts a number, a string or
            # a literal can become one. Waiting for its end would decode the
            # growing buffer again after every read.
            raise StreamError(NOT_AN_OBJECT)
        else:
            raise StreamError(INVALID_JSON)
        self._text = text[end:].lstrip()
        self._restart_scan()
        return value

    def _find_end(self):
        """Index just past the bracket that closes the front value, or None."""
        text = self._text
        n = len(text)
        pos = self._pos
        while pos < n:
            if self._in_string:
                end = _STRING_REST.match(text, pos).end()
                if end < n and text[end] == '"':
                    self._in_string = False
                    pos = end + 1
                    continue
                pos = end  # the end of the text, or a lone backslash just before it
                break
            pos = _SKIP.match(text, pos).end()
            if pos == n:
                break
            c = text[pos]
            pos += 1
            if c == '"':
                self._in_string = True
            elif c == "{" or c == "[":
                self._depth += 1
            else:
                self._depth -= 1
                if self._depth == 0:
                    self._pos = pos
                    return pos
        self._pos = pos
        return None
