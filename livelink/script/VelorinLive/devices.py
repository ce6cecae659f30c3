"""Adding, deleting and switching devices (main thread). Each command checks and
converts everything it was given before its first change to the set."""

import Live

from . import identities
from .addressing import (NOTHING_DELETED, CommandError, _device, _device_at, _load_id, _position_of, _prop,
                         _required, _track, _track_called)
from .descriptions import _describe_devices


_BROWSER_DEPTH = 6
# Far more than the audio effects of any Live; the search runs in one job on
# Live's main thread, whose window stands still meanwhile.
_BROWSER_ITEMS_LOOKED_AT = 5000


class _BrowserTooLarge(Exception):
    pass


def _find_browser_item(root, name):
    """The loadable item called name, level by level under root; None when there
    is none. Only folders are opened: a loadable item (a device) holds its
    presets, and opening every device's presets on the way to the one asked for
    would hold Live's main thread for long. A folder deeper than 6 below root is
    not opened, and the search gives up (_BrowserTooLarge) after looking at
    _BROWSER_ITEMS_LOOKED_AT items."""
    level = [root]
    looked_at = 0
    for _ in range(_BROWSER_DEPTH + 1):
        folders = []
        for node in level:
            try:
                children = list(node.children)
            except Exception:
                continue
            for child in children:
                looked_at += 1
                if looked_at > _BROWSER_ITEMS_LOOKED_AT:
                    raise _BrowserTooLarge()
                try:
                    loadable = bool(child.is_loadable)
                except Exception:
                    folders.append(child)  # unreadable: no device to load, maybe a folder
                    continue
                if not loadable:
                    folders.append(child)
                    continue
                try:
                    if child.name == name:
                        return child
                except Exception:
                    pass
        level = folders
    return None


def load_device(surface, params):
    """With "load_id", the surface remembers the loaded device under that id, so
    that delete_device and put_back_parameters find it wherever it goes. The new
    device goes before the one "before_device_id" names on the track (refused
    when it is no longer there), else before the one at "before_device_index"."""
    song = surface._song
    track = _track(song, params, _NOTHING_LOADED)
    name = str(params.get("name", "EQ Eight"))
    before = _before_index(track, params)
    browser = Live.Application.get_application().browser
    try:
        item = _find_browser_item(browser.audio_effects, name)
    except _BrowserTooLarge:
        raise CommandError("The search for %s in Live's browser stopped after %d items "
                           "without finding it; nothing was loaded"
                           % (name, _BROWSER_ITEMS_LOOKED_AT))
    if item is None:
        raise CommandError("Live's browser has no audio effect called %s" % name)

    _leave_hotswap(browser)
    # The browser loads onto the selected track, and Live refuses to select a
    # track hidden in a folded group: its groups are open for the load only.
    # What the producer had selected is selected again after it.
    unfolded = _unfold_groups_around(surface, track)
    selection = _selection(song, track)
    try:
        song.view.selected_track = track
        view = track.view
        old = list(track.devices)
        # Live puts a loaded device where the track view's insert mode says: left of
        # the selected device, or at the end of the chain by default. The mode is
        # the producer's own setting, kept with the track: it goes back as it was.
        left_of = before is not None and 0 <= before < len(old)
        if left_of:
            song.view.select_device(old[before])
        mode_before = _prop(view, "device_insert_mode", None)
        try:
            _set_insert_mode(view, "selected_left" if left_of else "default")
            browser.load_item(item)
        finally:
            if mode_before is not None:
                _put_insert_mode_back(surface, view, mode_before)
    finally:
        _select_again(surface, song, selection)
        _fold_again(surface, unfolded)
    devices = list(track.devices)
    landed = _landed_position(old, devices, name)
    if landed is None:
        # A frozen track, or an item Live would not load there: the chain is
        # as it was, and no device of the producer's may pass for the new one.
        raise CommandError("Live added no %s to %s; nothing was loaded" % (name, track.name))
    load_id = _load_id(params)
    if load_id is not None and landed >= 0:
        surface.remember_load(load_id, devices[landed], name)
    return {"track": track.name, "device_index": landed, "devices": _describe_devices(track)}


_NOTHING_LOADED = "nothing was loaded"


def _before_index(track, params):
    """The place the device to load goes before: that of the device
    "before_device_id" names on track, else "before_device_index"; None for the
    end of the chain."""
    if "before_device_id" in params:
        found = identities.current().device_on(track, str(params["before_device_id"]))
        if found is None:
            raise CommandError("The device to load before is no longer on %s; %s"
                               % (track.name, _NOTHING_LOADED))
        return found[0]
    before = params.get("before_device_index")
    return None if before is None else int(before)


def _selection(song, track):
    """(selected track, track's selected device, appointed device), each None
    where Live gives none: what a load changes, since the browser loads onto
    the selected track and selects the device it loads, which appoints it."""
    view = song.view
    return (_prop(view, "selected_track", None), _prop(track.view, "selected_device", None),
            _prop(song, "appointed_device", None))


def _select_again(surface, song, selection):
    """Selects what _selection found again, while the groups opened for the load
    are still open (Live refuses to select a hidden track): the load track's
    device, then the track, then the appointed device. Selecting a device
    appoints it only when its track is the selected one, and the load track is
    selected while it goes back: the appointed device is set on the song
    itself, last. What Live will not select again stays as the load left it."""
    selected_track, track_device, appointed = selection
    view = song.view
    steps = []
    if track_device is not None:
        steps.append(lambda: view.select_device(track_device))
    if selected_track is not None:
        steps.append(lambda: setattr(view, "selected_track", selected_track))
    if appointed is not None:
        steps.append(lambda: setattr(song, "appointed_device", appointed))
    for step in steps:
        try:
            step()
        except Exception as e:
            surface.log_message("VelorinLive: could not select again what was selected before a load: %s" % e)


def _enclosing_groups(track):
    """The group tracks track is in, innermost first."""
    groups = []
    while _prop(track, "is_grouped", False):
        track = _prop(track, "group_track", None)
        if track is None:
            break
        groups.append(track)
    return groups


def _unfold_groups_around(surface, track):
    """Unfolds the folded groups that hide track, outermost first; answers them,
    for _fold_again. One that will not unfold has the others folded again
    before its failure goes on."""
    folded = [group for group in _enclosing_groups(track) if _prop(group, "fold_state", 0)]
    unfolded = []
    try:
        for group in reversed(folded):
            group.fold_state = 0
            unfolded.append(group)
    except Exception:
        _fold_again(surface, unfolded)
        raise
    return unfolded


def _fold_again(surface, unfolded):
    """Folds the groups _unfold_groups_around opened, innermost first."""
    for group in reversed(unfolded):
        try:
            group.fold_state = 1
        except Exception as e:  # the group stays open: nothing is lost
            surface.log_message("VelorinLive: could not fold %s again: %s"
                                % (_prop(group, "name", "a group"), e))


def _leave_hotswap(browser):
    """A producer who left hot-swap on for a device, maybe on another track, would
    lose that device to the next load: the browser must stop hot-swapping first."""
    try:
        target = browser.hotswap_target
    except Exception:
        return  # a Live without hot-swap
    if target is None:
        return
    try:
        browser.hotswap_target = None
    except Exception:
        pass
    if _prop(browser, "hotswap_target", None) is not None:
        raise CommandError("Live's browser is hot-swapping %s and would not stop; turn "
                           "hot-swap off in Live and try again" % _prop(target, "name", "a device"))


def _put_insert_mode_back(surface, view, mode):
    try:
        view.device_insert_mode = mode
    except Exception as e:
        surface.log_message("VelorinLive: could not put the track's device insert mode back: %s" % e)


def _set_insert_mode(view, mode):
    """Sets Live.Track.DeviceInsertMode.<mode>; false in a Live without it."""
    try:
        view.device_insert_mode = getattr(Live.Track.DeviceInsertMode, mode)
        return True
    except Exception:
        return False


def _landed_position(old, devices, name):
    """Where the loaded device went: the one device that was not in the chain
    before, else (Live's objects telling no device from another) the place
    where the chain grew by one device called name; -1 when a device was added
    but where is not clear; None when the chain holds no new device."""
    try:
        new = [i for i, device in enumerate(devices) if not any(device == o for o in old)]
        if len(new) == 1:
            return new[0]
        if not new:
            return None
    except Exception:
        pass
    if len(devices) <= len(old):
        return None  # hot-swap is off, so a load only ever adds
    old_names = [device.name for device in old]
    names = [device.name for device in devices]
    if len(names) == len(old_names) + 1:
        first_change = 0
        while first_change < len(old_names) and names[first_change] == old_names[first_change]:
            first_change += 1
        if names[first_change] == name:
            return first_change
    return -1


def delete_device(surface, params):
    """The device "device_id" names or the one at "device_index", or, with "load_id" in its place, the one
    load_device loaded under that id, wherever the producer has moved it on the
    track, and only while its parameters hold what they held when it came; its
    answer then also gives the place it had."""
    load_id = _load_id(params)
    if load_id is None and "device_id" in params:
        track, device = _device(surface._song, params, NOTHING_DELETED)
        index = _position_of(track, device)
    elif load_id is None:
        track = _track(surface._song, params, NOTHING_DELETED)
        index = int(_required(params, "device_index"))
    else:
        track, index = _loaded_device_place(surface, params, load_id)
    name = _device_at(track, index).name
    if "name" in params and str(params["name"]) != name:
        raise CommandError("Device %d on %s is %s, not %s; nothing was deleted"
                           % (index, track.name, name, params["name"]))
    if load_id is not None and surface.changed_since_load(load_id):
        # The producer has worked on it: it is theirs now.
        raise CommandError("The %s that was added has been changed in Live since, so it stays on %s; "
                           "nothing was deleted" % (name, track.name))
    track.delete_device(index)
    result = {"track": track.name, "deleted": name, "devices": _describe_devices(track)}
    if load_id is not None:
        result["device_index"] = index
    return result


def _loaded_device_place(surface, params, load_id):
    """(track, position) of the device loaded under load_id."""
    loaded = surface.loaded_device(load_id)
    if loaded is None:
        raise CommandError("No device was loaded as %s; nothing was deleted" % load_id)
    track = _track_called(surface._song, params, NOTHING_DELETED)
    device, name = loaded
    index = _position_of(track, device)
    if index < 0:
        raise CommandError("The %s that was added is no longer on %s; nothing was deleted"
                           % (name, track.name))
    return track, index


def set_device_enabled(surface, params):
    track, device = _device(surface._song, params)
    enabled = bool(params.get("enabled", True))
    for parameter in device.parameters:
        if parameter.name == "Device On":
            parameter.value = 1.0 if enabled else 0.0
            break
    return {"track": track.name, "device": device.name, "enabled": enabled}
