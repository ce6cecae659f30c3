"""Writing a parameter's automation into a clip's envelope (main thread)."""

from .addressing import CommandError, _clip, _device_on, _number, _parameter, _required
from .display_values import _display_converter


def set_clip_envelope(surface, params):
    song = surface._song
    track, _, clip = _clip(song, params)
    device = _device_on(track, params)
    parameter = _parameter(device, params)
    points = params.get("points")
    if points is None:
        points = []
    if not isinstance(points, list):
        raise CommandError("points must be a list")
    low, high = parameter.min, parameter.max
    convert = None
    if params.get("display_values", False) and points:
        convert = _display_converter(parameter)
    # Every point is checked before the envelope is touched: a step Live
    # refused half-way would leave the old envelope cleared and the new one
    # half written.
    clip_start, clip_end = _clip_span(clip)
    # A value outside the parameter's range is written at its nearest end, and
    # the answer counts them: the asker learns that the envelope is not what
    # was asked. A display value converted back may miss an end by a rounding.
    slack = 1e-6 * (high - low)
    moved_into_range = 0
    steps = []
    for i, point in enumerate(points):
        time_ = _number(_required(point, "time"))
        value = _number(_required(point, "value"))
        if not (clip_start - _END_TOLERANCE * max(1.0, abs(clip_start)) <= time_
                <= clip_end + _END_TOLERANCE * max(1.0, abs(clip_end))):
            raise CommandError("Point %d of %d: time must lie in the clip as Live plays it, from %g to %g beats, "
                               "not %g; the envelope was left as it was"
                               % (i + 1, len(points), clip_start, clip_end, time_))
        if convert is not None:
            value = convert(value)
        if not low - slack <= value <= high + slack:
            moved_into_range += 1
        steps.append((min(max(time_, clip_start), clip_end), min(max(value, low), high)))
    steps.sort(key=lambda step: step[0])
    spans = _step_spans([step[0] for step in steps], clip_end)

    if _envelope(clip, parameter) is None:
        raise CommandError("Live gave no envelope for %s" % parameter.name)
    if params.get("clear", True):
        try:
            clip.clear_envelope(parameter)
        except Exception:
            pass
        if not steps:  # nothing to write: no empty envelope is made anew
            return _answer(track, clip, device, parameter, 0, 0, (low, high))
    envelope = _envelope(clip, parameter)
    if envelope is None:
        raise CommandError("Live gave no envelope for %s" % parameter.name)
    for (_, value), (start, length) in zip(steps, spans):
        if length > 0.0:  # a step of no length writes nothing
            envelope.insert_step(start, length, value)
    return _answer(track, clip, device, parameter, len(steps), moved_into_range, (low, high))


def _answer(track, clip, device, parameter, points, moved_into_range, value_range):
    answer = {"track": track.name, "clip": clip.name, "device": device.name,
              "parameter": parameter.name, "points": points}
    if moved_into_range:
        answer["values_moved_into_range"] = moved_into_range
        answer["range"] = [float(value_range[0]), float(value_range[1])]
    return answer


def _envelope(clip, parameter):
    """The clip's envelope of parameter, created when it has none and Live
    offers to; None when there is still none."""
    envelope = clip.automation_envelope(parameter)
    if envelope is None and hasattr(clip, "create_automation_envelope"):
        envelope = clip.create_automation_envelope(parameter)
    return envelope


# The last moment of a clip that a ramp ending on the clip's end is given.
_FINAL_STEP_BEATS = 1.0 / 16.0
# A point this close to the clip's end (relative to it) lies on it: a ramp
# reckoned in floating point may end a hair past it.
_END_TOLERANCE = 1e-9


def _step_spans(times, clip_end):
    """(start, length) of each point's step, the times in order: each lasts until
    the next point, the last one until the clip's end, and none past it. A ramp that ends on the
    clip's end (a riser into the drop) would have its last point written with no
    length, so never reached: that point takes the clip's last sixteenth of a beat
    (at most half the step before it), which ends there instead."""
    spans = [[time_, min(end, clip_end) - time_] for time_, end in zip(times, times[1:] + [clip_end])]
    if len(spans) >= 2 and abs(times[-1] - clip_end) <= _END_TOLERANCE * max(1.0, abs(clip_end)):
        before = spans[-2]
        tail = min(_FINAL_STEP_BEATS, before[1] / 2.0)
        if tail > 0.0:
            before[1] -= tail
            spans[-1] = [clip_end - tail, tail]
    return [tuple(span) for span in spans]


def _clip_span(clip):
    """(start, end) of the clip as Live plays it, in beats: a looped clip plays
    from its start marker to its loop end, then its loop over and over, so from
    the earlier of its start marker and loop start to the later of its end
    marker and loop end; an unlooped one between its markers. Any may lie
    before 0."""
    try:
        start, end = float(clip.start_marker), float(clip.end_marker)
        if clip.looping:
            start, end = min(start, float(clip.loop_start)), max(end, float(clip.loop_end))
        return start, end
    except Exception:
        return 0.0, float(clip.length)
