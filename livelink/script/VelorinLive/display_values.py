"""Numbers in the unit Live shows for a parameter (Hz, dB, Q, percent), turned
into the parameter's own values (main thread)."""

import math
import re

from .addressing import CommandError


# The number a parameter's text shows: the first number in it, times 1000 when a
# "k" follows ("1.50 kHz"); "inf" counts ("-inf dB" at the bottom of a gain).
_SHOWN_NUMBER = re.compile(
    r"([-+\u2212]?)(?:([0-9]+(?:\.[0-9]+)?|\.[0-9]+)|(?<![A-Za-z])(inf)(?![A-Za-z]))(\s*k)?")
_DISPLAY_SAMPLES = 16
_DISPLAY_HALVINGS = 64  # past a double's precision on any range Live uses


def _shown_number(text):
    match = _SHOWN_NUMBER.search(text)
    if match is None:
        return None
    number = float(match.group(2)) if match.group(2) else float("inf")
    if match.group(1) and match.group(1) != "+":
        number = -number
    if match.group(4):
        number *= 1000.0
    return number


def _display_converter(parameter):
    """A function from a number in the unit Live shows for the parameter (Hz, dB,
    Q, percent) to the value whose text reads that number; a number beyond what
    the ends show gives the nearer end. Found by bisection over min..max with
    str_for_value, after sampling the range: a parameter whose text shows no
    number, or whose numbers do not rise or fall steadily, is refused here,
    before anything changes."""
    name = parameter.name
    low, high = float(parameter.min), float(parameter.max)
    quantized = bool(parameter.is_quantized)

    def reading(value):
        try:
            text = str(parameter.str_for_value(value))
        except Exception:
            raise CommandError("%s gives no text for its values, so it cannot take a "
                               "display value" % name)
        number = _shown_number(text)
        if number is None:
            raise CommandError('%s shows no number ("%s"), so it cannot take a display '
                               'value' % (name, text))
        return number

    last = _DISPLAY_SAMPLES - 1
    samples = [reading(low + (high - low) * i / last) for i in range(_DISPLAY_SAMPLES)]
    rising = samples[-1] > samples[0]
    steady = samples[-1] != samples[0] and all(
        (b >= a) if rising else (b <= a) for a, b in zip(samples, samples[1:]))
    if not steady:
        raise CommandError("%s does not rise or fall steadily over its range, so it "
                           "cannot take a display value" % name)
    sign = 1.0 if rising else -1.0

    def reaches(shown, target):
        return abs(shown - target) <= 1e-9 * max(1.0, abs(target))

    def convert(target):
        aim = sign * target
        lo, hi = low, high
        lo_shown, hi_shown = sign * samples[0], sign * samples[-1]
        if aim <= lo_shown:
            value = low
        elif aim >= hi_shown:
            value = high
        else:
            value = None
            for _ in range(_DISPLAY_HALVINGS):
                mid = lo + (hi - lo) / 2.0
                if not lo < mid < hi:
                    break
                shown = sign * reading(mid)
                if reaches(shown, aim):
                    value = mid
                    break
                if shown < aim:
                    lo, lo_shown = mid, shown
                else:
                    hi, hi_shown = mid, shown
            if value is None:  # the texts step over the number: the nearer side
                value = lo if aim - lo_shown <= hi_shown - aim else hi
        if quantized:  # the whole value next to it whose text is nearer
            candidates = sorted(set(min(max(c, low), high)
                                    for c in (math.floor(value), math.ceil(value))))
            value = float(min(candidates, key=lambda c: abs(reading(c) - target)))
        return value

    return convert
