"""The identities the script gives the tracks, clips and devices it reports, and
finding those objects again by them (main thread).

Live makes a new Python wrapper on each access and `==` is the one way to tell that
two wrappers stand for one object; wrappers are never hashed here. An identity is
a short text kept with a wrapper of its object and the place the object was last
seen, so that a read of an unchanged set confirms each object with one `==`; only
an object found elsewhere than it was is looked for among those not confirmed.
An identity is never given to another object. Live makes a new surface for every
set it loads, and each surface installs its own identities. A track's identity
is marked with its surface's set token, so that one given under another surface
is refused; clips and devices are counted across the surfaces Live makes while
it runs, and a request that names one also names its track (or the set token),
which keeps their identities short in a large set's reply.

A read of a large set holds Live's main thread, so the reads keep to one `==`
and a few dictionary look-ups per object, and allocate little.
"""

import itertools

_current = None
# Clips and devices are counted for as long as Live keeps the script loaded.
_counters = {"c": itertools.count(1), "d": itertools.count(1)}


def install(identities):
    global _current
    _current = identities


def current():
    """The surface's identities (a set of its own before any surface installs one)."""
    global _current
    if _current is None:
        _current = Identities("")
    return _current


def _same(wrapper, obj):
    try:
        return wrapper == obj
    except Exception:  # a deleted object's wrapper may not compare
        return False


class _Register(object):
    """The identities of one kind of object. A place is (group, index): a group
    (a track's identity, or a list of tracks) and a position in it.
    identity -> [wrapper, group, index]; group -> {index: identity last seen there}."""

    def __init__(self, prefix, mark, counter):
        self._prefix = prefix
        self._mark = mark
        self._counter = counter
        self._entries = {}
        self._at = {}

    def identify(self, groups, complete):
        """For [(group, [(index, wrapper)])], the identities in the same shape; an
        object seen for the first time gets a new one. complete: the groups hold
        every object of this kind in the set, so that one known but not among them
        has gone and is forgotten."""
        entries = self._entries
        at = self._at
        answer = []
        missed = []
        count = 0
        for g, (group, items) in enumerate(groups):
            here = at.get(group)
            ids = []
            for index, obj in items:
                identity = here.get(index) if here is not None else None
                entry = entries.get(identity) if identity is not None else None
                if entry is not None:
                    try:
                        same = entry[0] == obj
                    except Exception:  # a deleted object's wrapper may not compare
                        same = False
                    if same:
                        ids.append(identity)
                        continue
                missed.append((g, len(ids)))
                ids.append(None)
            answer.append(ids)
            count += len(items)
        if missed:
            self._place_missed(groups, answer, missed)
        if complete and len(entries) > count:
            kept = set(identity for ids in answer for identity in ids)
            for identity in [i for i in entries if i not in kept]:
                self._forget(identity)
        return answer

    def _place_missed(self, groups, answer, missed):
        """The objects not at their last place: each is looked for among the known
        objects not confirmed at theirs (moved there, or gone), first among those
        last seen in its own group, else is new. A scene inserted or deleted moves
        every clip within its track, past the ones gone from the set: looking in
        the group first keeps that to a few comparisons each, not one for every
        clip gone from the set. Ordered dicts, emptied as identities are placed,
        keep each search from passing those already placed."""
        confirmed = set(identity for ids in answer for identity in ids)
        unplaced = dict.fromkeys(i for i in self._entries if i not in confirmed)
        in_group = {}
        for g, n in missed:
            group, items = groups[g]
            index, obj = items[n]
            nearby = in_group.get(group)
            if nearby is None:
                here = self._at.get(group)
                nearby = in_group[group] = dict.fromkeys(
                    i for i in (here.values() if here is not None else ()) if i in unplaced)
            identity = self._one_of((i for i in nearby if i in unplaced), obj)
            if identity is None:
                identity = self._one_of((i for i in unplaced if i not in nearby), obj)
            if identity is None:
                identity = self._new(obj)
            else:
                del unplaced[identity]
                nearby.pop(identity, None)
            self._seen(identity, group, index)
            answer[g][n] = identity

    def _one_of(self, identities, obj):
        """The first of identities whose wrapper stands for obj; None if none."""
        for identity in identities:
            if _same(self._entries[identity][0], obj):
                return identity
        return None

    def identity_of(self, obj):
        """obj's identity, looked for among all those known; a new one if none."""
        for identity, entry in self._entries.items():
            if _same(entry[0], obj):
                return identity
        return self._new(obj)

    def new_at(self, obj, group, index):
        """A new identity for an object just made at (group, index)."""
        identity = self._new(obj)
        self._seen(identity, group, index)
        return identity

    def wrapper(self, identity):
        """The wrapper kept for identity; None for one not known here."""
        entry = self._entries.get(identity)
        return None if entry is None else entry[0]

    def find(self, identity, at_place, everywhere):
        """The object known as identity as it is now in the set: at its last place
        (at_place(group, index) is what is there now, or None), else among
        everywhere(), [(group, index, wrapper)]; None when it is in the set no
        more, or unknown."""
        entry = self._entries.get(identity)
        if entry is None:
            return None
        wrapper, group, index = entry
        if group is not None:
            now = at_place(group, index)
            if now is not None and _same(wrapper, now):
                return now
        for other_group, other_index, obj in everywhere():
            if _same(wrapper, obj):
                self._seen(identity, other_group, other_index)
                return obj
        return None

    def _new(self, obj):
        identity = "%s%d%s" % (self._prefix, next(self._counter), self._mark)
        self._entries[identity] = [obj, None, None]
        return identity

    def _seen(self, identity, group, index):
        entry = self._entries[identity]
        entry[1] = group
        entry[2] = index
        self._at.setdefault(group, {})[index] = identity

    def _forget(self, identity):
        _, group, index = self._entries.pop(identity)
        here = self._at.get(group)
        if here is not None and here.get(index) == identity:
            del here[index]
            if not here:
                del self._at[group]


class Identities(object):
    """Tracks (returns and the master too) are placed by their list and index;
    clips by their track's identity and slot, devices by their track's identity and
    place in its chain, so that tracks inserted above them move nothing."""

    def __init__(self, set_token):
        mark = "." + set_token[:6] if set_token else ""
        self._mark = mark
        self.tracks = _Register("t", mark, itertools.count(1))
        self.clips = _Register("c", "", _counters["c"])
        self.devices = _Register("d", "", _counters["d"])

    def given_here(self, track_identity):
        """False for a track's identity given by another surface (another set, or
        before Live reloaded the script)."""
        return track_identity.endswith(self._mark)

    # -- tracks -----------------------------------------------------------------

    def track_ids(self, song):
        """(identities of song.tracks, of its returns, of its master track), with
        every track of the set seen."""
        tracks, returns, master = self.tracks.identify(
            [(group, list(enumerate(listed))) for group, listed in _track_lists(song)],
            complete=True)
        return tracks, returns, master[0]

    def track_id(self, track):
        """The identity of one track, wherever it is."""
        return self.tracks.identity_of(track)

    def find_track(self, song, identity):
        """The track known as identity, wherever it is now; None when it is gone."""
        lists = dict(_track_lists(song))

        def at_place(group, index):
            listed = lists[group]
            return listed[index] if 0 <= index < len(listed) else None

        return self.tracks.find(identity, at_place, lambda: (
            (group, i, track) for group, listed in lists.items() for i, track in enumerate(listed)))

    # -- devices ----------------------------------------------------------------

    def devices_of(self, tracks_and_ids, complete):
        """For [(track, its identity)], ([(index, device)], [their identities]) of
        each track. complete: these are all the set's tracks."""
        groups = [(track_id, list(enumerate(track.devices))) for track, track_id in tracks_and_ids]
        ids = self.devices.identify(groups, complete)
        return [(items, on_track) for (_, items), on_track in zip(groups, ids)]

    def device_on(self, track, identity):
        """(index, device) of the device known as identity in track's chain now;
        None when it is not there."""
        wrapper = self.devices.wrapper(identity)
        if wrapper is None:
            return None
        for i, device in enumerate(track.devices):
            if _same(wrapper, device):
                return i, device
        return None

    # -- clips ------------------------------------------------------------------

    def clips_of(self, tracks_and_ids, complete):
        """For [(track, its identity)], (slot count, [(slot index, clip), ...],
        [their identities]) of each track. complete: these are all the set's tracks."""
        slots = []
        groups = []
        for track, track_id in tracks_and_ids:
            track_slots = list(track.clip_slots)
            slots.append(len(track_slots))
            groups.append((track_id, [(i, slot.clip) for i, slot in enumerate(track_slots)
                                      if slot.has_clip]))
        ids = self.clips.identify(groups, complete)
        return [(count, items, on_track) for count, (_, items), on_track in zip(slots, groups, ids)]

    def clip_id(self, clip, track_id, slot_index):
        return self.clips.identify([(track_id, [(slot_index, clip)])], complete=False)[0][0]

    def new_clip(self, clip, track_id, slot_index):
        """The identity of a clip just created: new, without looking among the known."""
        return self.clips.new_at(clip, track_id, slot_index)

    def is_clip(self, identity, clip):
        """True when clip is the one known as identity."""
        wrapper = self.clips.wrapper(identity)
        return wrapper is not None and _same(wrapper, clip)


def _track_lists(song):
    """[(group, its tracks)] of every track of the set."""
    return [("track", list(song.tracks)), ("return", list(song.return_tracks)),
            ("master", [song.master_track])]
