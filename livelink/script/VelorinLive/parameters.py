"""Setting a device's parameters, and putting back what such a change set (main
thread). Each command checks and converts everything it was given before its
first change to the set."""

from . import identities
from .addressing import (CommandError, _device, _index, _load_id, _number, _parameter, _position_of,
                         _required, _shown, _track_called, _track_place)
from .descriptions import _automation_state, _display
from .display_values import _display_converter


def set_device_parameter(surface, params):
    """"value" is Live's own number; "display_value", in its place, a number in the
    unit Live shows (Hz, dB, Q, percent). "re_enable_automation": true brings back
    the automation that the change overrode. With "mark_id", the surface remembers
    the device under that id, so that put_back_parameters finds this very device
    again, and not a copy of it."""
    track, device = _device(surface._song, params)
    parameter = _parameter(device, params)
    if not parameter.is_enabled:
        raise CommandError(_DISABLED % parameter.name)
    mark_id = _load_id(params, "mark_id")
    parameter.value = _value_to_write(parameter, params)
    if mark_id is not None:
        surface.remember_device(mark_id, device)
    if params.get("re_enable_automation", False):
        _re_enable_automation(surface, parameter)
    result = {"track": track.name, "device": device.name, "parameter": parameter.name,
              "value": float(parameter.value)}
    display = _display(parameter)
    if display is not None:
        result["display"] = display
    state = _automation_state(parameter)
    if state is not None:
        result["automation_state"] = state
    return result


_DISABLED = "Parameter is disabled: %s"


def _value_to_write(parameter, params):
    """The value that params' "value", or "display_value" in its place, sets on
    parameter: within its range, and whole when it is quantized."""
    if "display_value" in params:
        value = _display_converter(parameter)(_number(params["display_value"]))
    else:
        value = _number(_required(params, "value"))
    return _in_range(parameter, value)


def _in_range(parameter, value):
    value = min(max(value, parameter.min), parameter.max)
    if parameter.is_quantized:
        value = float(round(value))  # halves go to the even neighbour
    return value


def _re_enable_automation(surface, parameter):
    """Brings back the automation a change overrode (automation state 2)."""
    if _automation_state(parameter) != 2:
        return
    try:
        parameter.re_enable_automation()
    except Exception as e:  # the answer's automation_state still says 2
        surface.log_message("VelorinLive: %s kept its automation overridden: %s"
                            % (parameter.name, e))


# Two of a parameter's values count as the same within this share of its range
# (at least 1): Live keeps 32-bit floats, so a value read back is not the double
# that was sent.
_SAME_VALUE = 1e-6


# A listed parameter with no record of what the change wrote: it counts as still
# holding it.
_UNRECORDED = object()


def _holds(parameter, value, target):
    span = float(parameter.max) - float(parameter.min)
    return abs(value - target) <= _SAME_VALUE * max(1.0, span)


class _Listed(object):
    """One parameter of a put_back_parameters request, checked."""

    def __init__(self, entry, which):
        if not isinstance(entry, dict):
            raise CommandError("%s must be an object with index, name and value, not %s"
                               % (which, _shown(entry)))
        self.index = _index(entry, "index", -1)
        self.name = str(_required(entry, "name"))
        self.value = _number(_required(entry, "value"))
        written = entry.get("written")
        self.written = None if written is None else _number(written)
        asked = entry.get("asked")
        if asked is not None:
            keys = [key for key in ("display_value", "value") if isinstance(asked, dict) and key in asked]
            if not keys:
                raise CommandError('%s: asked must be {"value": n} or {"display_value": n}, not %s'
                                   % (which, _shown(asked)))
            asked = {keys[0]: _number(asked[keys[0]])}
        self.asked = asked
        self.re_enable_automation = bool(entry.get("re_enable_automation", False))

    def parameter(self, device):
        """Its parameter on device: the one at its index while it has its name, else
        the first of that name; None when there is none."""
        parameters = device.parameters
        if 0 <= self.index < len(parameters) and parameters[self.index].name == self.name:
            return parameters[self.index]
        for parameter in parameters:
            if parameter.name == self.name:
                return parameter
        return None

    def written_on(self, parameter):
        """What the change wrote to parameter: "written" as set_device_parameter's
        answer gave it, else what that command makes of "asked" there; None when it
        would have refused "asked" (so wrote nothing), _UNRECORDED without either."""
        if self.written is not None:
            return self.written
        if self.asked is None:
            return _UNRECORDED
        try:
            return _value_to_write(parameter, self.asked)
        except CommandError:
            return None


class _Plan(object):
    """A device that may be the one changed, with each listed parameter's
    (listed, parameter or None, value written or None or _UNRECORDED) there."""

    def __init__(self, position, device, listed):
        self.position = position
        self.device = device
        self.steps = []
        for item in listed:
            parameter = item.parameter(device)
            written = None if parameter is None else item.written_on(parameter)
            self.steps.append((item, parameter, written))

    def still_set(self):
        """How many listed parameters still hold a recorded change, one that moved
        them off the value to put back."""
        count = 0
        for item, parameter, written in self.steps:
            if (parameter is not None and written is not None and written is not _UNRECORDED
                    and not _holds(parameter, written, item.value)
                    and _holds(parameter, float(parameter.value), written)):
                count += 1
        return count

    def holds_all(self):
        """Every listed parameter is there and holds what the change wrote, and
        at least one of them was moved by it."""
        recorded = [(item, parameter, written) for item, parameter, written in self.steps
                    if written is not None and written is not _UNRECORDED]
        return (self.still_set() > 0 and all(parameter is not None for _, parameter, _ in self.steps)
                and all(_holds(parameter, float(parameter.value), written)
                        for _, parameter, written in recorded))

    def put_back_already(self):
        return all(parameter is not None and _holds(parameter, float(parameter.value), item.value)
                   for item, parameter, _ in self.steps)


def _listed_parameters(params):
    entries = _required(params, "parameters")
    if not isinstance(entries, list):
        raise CommandError("parameters must be a list")
    return [_Listed(entry, "Parameter %d of %d" % (i + 1, len(entries)))
            for i, entry in enumerate(entries)]


def _changed_device(surface, track, params, listed):
    """The _Plan of the device the change was made on: the one remembered under
    "load_id" (loaded or marked under it) when the surface knows the id, else
    the one "device_id" names on the track (refused when it is no longer
    there). Only without either (the script was reloaded, or the id was
    forgotten) is the device found by what it holds: the one device called "device_name" whose
    listed parameters all still hold what the change wrote; or, when none holds
    any of it, the one the change was made on (at "device_index", or the only
    one of its name) when its listed parameters all hold their values to put
    back already: a repeated request, or one whose change never ran."""
    name = str(_required(params, "device_name"))
    loaded = surface.loaded_device(_load_id(params))
    if loaded is None and "device_id" in params:
        found = identities.current().device_on(track, str(params["device_id"]))
        if found is None:
            raise CommandError("The %s is no longer on %s; nothing was put back" % (name, track.name))
        return _Plan(found[0], found[1], listed)
    if loaded is not None:
        position = _position_of(track, loaded[0])
        if position < 0:
            raise CommandError("The %s that was added is no longer on %s; nothing was put back"
                               % (name, track.name))
        return _Plan(position, track.devices[position], listed)
    plans = [_Plan(i, device, listed) for i, device in enumerate(track.devices)
             if device.name == name]
    whole = [plan for plan in plans if plan.holds_all()]
    if len(whole) > 1:
        raise CommandError("Several %s devices on %s hold what was set; nothing was put back"
                           % (name, track.name))
    if whole:
        return whole[0]
    if not any(plan.still_set() for plan in plans):
        at = _index(params, "device_index")
        chosen = [plan for plan in plans if plan.position == at] or (plans if len(plans) == 1 else [])
        if chosen and chosen[0].put_back_already():
            return chosen[0]
    raise CommandError("No %s on %s still holds what was set; nothing was put back"
                       % (name, track.name))


def put_back_parameters(surface, params):
    """Puts back what a change set on a device's parameters, found again after
    whatever the producer did since: the track by its name when its place has
    changed, the device by "load_id" or by what it still holds. A parameter still
    holding what the change wrote gets its old value back; one the producer has
    changed since is left as it is. Finding and writing are one job on Live's
    main thread, so nothing the producer does comes in between."""
    song = surface._song
    listed = _listed_parameters(params)
    track = _track_called(song, params, "nothing was put back")
    plan = _changed_device(surface, track, params, listed)
    key, index = _track_place(song, track)
    result = {"track": track.name, key: index, "device": plan.device.name,
              "device_index": plan.position, "put_back": [], "left": [], "missing": [],
              "failed": []}
    for item, parameter, written in plan.steps:
        if parameter is None:
            result["missing"].append(item.name)
            continue
        now = float(parameter.value)
        if _holds(parameter, now, item.value):
            result["put_back"].append(item.name)
        elif written is _UNRECORDED or (written is not None and _holds(parameter, now, written)):
            error = _put_back(surface, parameter, item)
            if error is None:
                result["put_back"].append(item.name)
            else:
                result["failed"].append({"name": item.name, "error": error})
        else:
            left = {"name": item.name, "value": now}
            display = _display(parameter)
            if display is not None:
                left["display"] = display
            result["left"].append(left)
    return result


def _put_back(surface, parameter, item):
    """Writes item's value to put back; Live's text when that fails, else None."""
    if not parameter.is_enabled:
        return _DISABLED % parameter.name
    try:
        parameter.value = _in_range(parameter, item.value)
    except Exception as e:
        return str(e) or type(e).__name__
    if item.re_enable_automation:
        _re_enable_automation(surface, parameter)
    return None
