"""How the set's tracks, devices, clips and parameters are described in the
replies (main thread)."""

from . import identities
from .addressing import _prop

PRODUCT_NAME = "velorin"


def _colour_hex(obj):
    try:
        return "#%06x" % (int(obj.color) & 0xFFFFFF)
    except Exception:
        return "#888888"


def _meter(track, name):
    try:
        return float(getattr(track, name))
    except Exception:
        return None


def _describe_device(device, index, identity):
    name = device.name
    return {
        "index": index,
        "id": identity,
        "name": name,
        "class_name": _prop(device, "class_name", "") or "",
        "active": bool(_prop(device, "is_active", True)),
        "velorin": PRODUCT_NAME in name.lower(),
    }


def _describe_devices(track, ids=None):
    """ids: the identities of track's devices, in order; looked up when not given."""
    devices = list(track.devices)
    if ids is None:
        known = identities.current()
        ids = known.device_ids([(track, known.track_id(track))], complete=False)[0]
    return [_describe_device(device, i, identity)
            for i, (device, identity) in enumerate(zip(devices, ids))]


def _describe_track(track, index, kind, identity, device_ids):
    mixer = track.mixer_device
    result = {
        "index": index,
        "id": identity,
        "kind": kind,
        "name": track.name,
        "colour": _colour_hex(track),
        "muted": bool(_prop(track, "mute", False)),
        "soloed": bool(_prop(track, "solo", False)),
        "volume": round(mixer.volume.value, 4),
        "pan": round(mixer.panning.value, 4),
        "devices": _describe_devices(track, device_ids),
    }
    if kind == "track":
        if _prop(track, "has_midi_input", False):
            result["type"] = "midi"
        elif _prop(track, "has_audio_input", False):
            result["type"] = "audio"
        else:
            result["type"] = "group"
        result["armed"] = bool(_prop(track, "arm", False)) if _prop(track, "can_be_armed", False) else None
    return result


def _describe_clip(clip, index, identity):
    return {
        "index": index,
        "id": identity,
        "name": clip.name,
        "length": float(_prop(clip, "length", 0.0)),
        "is_midi": bool(_prop(clip, "is_midi_clip", False)),
        "playing": bool(_prop(clip, "is_playing", False)),
        "looping": bool(_prop(clip, "looping", False)),
        "loop_start": float(_prop(clip, "loop_start", 0.0)),
        "loop_end": float(_prop(clip, "loop_end", 0.0)),
        "colour": _colour_hex(clip),
    }


def _describe_parameter(parameter, index):
    result = {
        "index": index,
        "name": parameter.name,
        "value": float(parameter.value),
        "min": float(parameter.min),
        "max": float(parameter.max),
        "quantized": bool(parameter.is_quantized),
        "enabled": bool(parameter.is_enabled),
    }
    display = _display(parameter)
    if display is not None:
        result["display"] = display
    if result["quantized"]:
        try:
            result["items"] = [str(item) for item in parameter.value_items]
        except Exception:
            pass
    state = _automation_state(parameter)
    if state is not None:
        result["automation_state"] = state
    return result


def _display(parameter):
    try:
        return str(parameter.str_for_value(parameter.value))
    except Exception:
        return None


def _automation_state(parameter):
    """0 none, 1 automated, 2 overridden; None when Live does not say."""
    try:
        return int(parameter.automation_state)
    except Exception:
        return None


_REVERB_WORDS = ("reverb", "verb", "hall", "plate", "room", "chamber", "convolution", "hybrid")
_DELAY_WORDS = ("delay", "echo", "slap", "pingpong", "ping pong", "tap")


def _effect_kind(device):
    text = ("%s %s" % (_prop(device, "class_name", "") or "", device.name)).lower()
    if any(word in text for word in _REVERB_WORDS):
        return "reverb"
    if any(word in text for word in _DELAY_WORDS):
        return "delay"
    return ""


def _routing_entry(track, index, kind, returns, identity, device_ids):
    sends = []
    for i, send in enumerate(_prop(track.mixer_device, "sends", None) or []):
        try:
            value = round(send.value, 4)
        except Exception:
            value = 0.0
        sends.append({
            "index": i,
            "name": returns[i].name if i < len(returns) else "Return %d" % i,
            "value": value,
        })
    devices = []
    for i, (device, device_id) in enumerate(zip(track.devices, device_ids)):
        description = _describe_device(device, i, device_id)
        description["kind"] = _effect_kind(device)
        devices.append(description)
    return {
        "index": index,
        "id": identity,
        "kind": kind,
        "name": track.name,
        "colour": _colour_hex(track),
        "muted": bool(_prop(track, "mute", False)),
        "sends": sends,
        "devices": devices,
    }
