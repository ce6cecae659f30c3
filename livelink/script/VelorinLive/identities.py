"""The identities the script gives the tracks, clips and devices it reports, and
finding those objects again by them (main thread).

Live makes a new Python wrapper on each access and `==` is the one way to tell that
two wrappers stand for one object; wrappers are never hashed here. An identity is
a short text kept with a wrapper of its object and the place the object was last
seen, so that a read of an unchanged set confirms each object with one `==`; only
an object found elsewhere than it was is looked for among those not confirmed.
An identity is never given to another object. Live makes a new surface for every
set it loads, and each surface installs its own identities, marked with its set
token: one given under another surface is unknown here.
"""

import itertools

_current = None


def install(identities):
    global _current
    _current = identities


def uninstall(identities):
    global _current
    if _current is identities:
        _current = None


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
    """The identities of one kind of object: identity -> [wrapper, place], and the
    identity last seen at each place. A place is any value the caller keeps the
    same while the object has not moved."""

    def __init__(self, prefix, mark):
        self._prefix = prefix
        self._mark = mark
        self._counter = itertools.count(1)
        self._entries = {}
        self._at = {}

    def identify(self, pairs, complete):
        """The identities of [(wrapper, place)], in order; an object seen for the
        first time gets a new one. complete: pairs hold every object of this kind in
        the set, so that one known but not among them has gone and is forgotten."""
        entries = self._entries
        at = self._at
        ids = [None] * len(pairs)
        missed = []
        for n, (obj, place) in enumerate(pairs):
            identity = at.get(place)
            entry = entries.get(identity) if identity is not None else None
            if entry is not None and _same(entry[0], obj):
                ids[n] = identity
            else:
                missed.append(n)
        if missed:
            confirmed = set(ids)
            others = [i for i in entries if i not in confirmed]
            for n in missed:
                obj, place = pairs[n]
                identity = None
                for k, other in enumerate(others):
                    if _same(entries[other][0], obj):
                        identity = others.pop(k)
                        break
                if identity is None:
                    identity = self._new(obj)
                self._seen(identity, place)
                ids[n] = identity
        if complete and len(entries) > len(pairs):
            kept = set(ids)
            for identity in [i for i in entries if i not in kept]:
                self._forget(identity)
        return ids

    def identify_one(self, obj, place):
        return self.identify([(obj, place)], complete=False)[0]

    def identity_of(self, obj):
        """obj's identity, looked for among all those known; a new one if none."""
        for identity, entry in self._entries.items():
            if _same(entry[0], obj):
                return identity
        return self._new(obj)

    def wrapper(self, identity):
        """The wrapper kept for identity; None for one not known here."""
        entry = self._entries.get(identity)
        return None if entry is None else entry[0]

    def find(self, identity, at_place, everywhere):
        """The object known as identity as it is now in the set: at its last place
        (at_place(place) is what is there now, or None), else among everywhere(),
        [(wrapper, place)]; None when it is in the set no more, or unknown."""
        entry = self._entries.get(identity)
        if entry is None:
            return None
        wrapper, place = entry
        if place is not None:
            now = at_place(place)
            if now is not None and _same(wrapper, now):
                return now
        for obj, other in everywhere():
            if _same(wrapper, obj):
                self._seen(identity, other)
                return obj
        return None

    def _new(self, obj):
        identity = "%s%d%s" % (self._prefix, next(self._counter), self._mark)
        self._entries[identity] = [obj, None]
        return identity

    def _seen(self, identity, place):
        self._entries[identity][1] = place
        self._at[place] = identity

    def _forget(self, identity):
        place = self._entries.pop(identity)[1]
        if place is not None and self._at.get(place) == identity:
            del self._at[place]


class Identities(object):
    """Tracks (returns and the master too) are placed by their list and index;
    clips by their track's identity and slot, devices by their track's identity and
    place in its chain, so that tracks inserted above them move nothing."""

    def __init__(self, set_token):
        mark = "." + set_token[:6] if set_token else ""
        self._mark = mark
        self.tracks = _Register("t", mark)
        self.clips = _Register("c", mark)
        self.devices = _Register("d", mark)

    def given_here(self, identity):
        """False for an identity given by another surface (another set, or before
        Live reloaded the script)."""
        return identity.endswith(self._mark)

    # -- tracks -----------------------------------------------------------------

    def track_ids(self, song):
        """(identities of song.tracks, of its returns, of its master track), with
        every track of the set seen."""
        tracks = list(song.tracks)
        returns = list(song.return_tracks)
        pairs = [(t, ("track", i)) for i, t in enumerate(tracks)]
        pairs.extend((t, ("return", i)) for i, t in enumerate(returns))
        pairs.append((song.master_track, ("master", -1)))
        ids = self.tracks.identify(pairs, complete=True)
        return ids[:len(tracks)], ids[len(tracks):-1], ids[-1]

    def track_id(self, track):
        """The identity of one track, wherever it is."""
        return self.tracks.identity_of(track)

    def find_track(self, song, identity):
        """The track known as identity, wherever it is now; None when it is gone."""
        return self.tracks.find(identity, lambda place: _track_at(song, place),
                                lambda: _track_places(song))

    # -- devices ----------------------------------------------------------------

    def device_ids(self, tracks_and_ids, complete):
        """For [(track, its identity)], the identities of each track's devices.
        complete: these are all the set's tracks."""
        pairs = []
        counts = []
        for track, track_id in tracks_and_ids:
            devices = list(track.devices)
            counts.append(len(devices))
            pairs.extend((d, (track_id, i)) for i, d in enumerate(devices))
        return _split(self.devices.identify(pairs, complete), counts)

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

    def clip_ids(self, tracks_and_ids, complete):
        """For [(track, its identity)], [(slot index, clip, clip identity)] of each
        track's clips. complete: these are all the set's tracks."""
        pairs = []
        counts = []
        for track, track_id in tracks_and_ids:
            clips = [(i, slot.clip) for i, slot in enumerate(track.clip_slots) if slot.has_clip]
            counts.append(len(clips))
            pairs.extend((clip, (track_id, i)) for i, clip in clips)
        ids = self.clips.identify(pairs, complete)
        return _split([(place[1], clip, identity) for (clip, place), identity in zip(pairs, ids)],
                      counts)

    def clip_id(self, clip, track_id, slot_index):
        return self.clips.identify_one(clip, (track_id, slot_index))

    def is_clip(self, identity, clip):
        """True when clip is the one known as identity."""
        wrapper = self.clips.wrapper(identity)
        return wrapper is not None and _same(wrapper, clip)


def _track_at(song, place):
    kind, index = place
    if kind == "master":
        return song.master_track
    tracks = song.tracks if kind == "track" else song.return_tracks
    return tracks[index] if 0 <= index < len(tracks) else None


def _track_places(song):
    for i, track in enumerate(song.tracks):
        yield track, ("track", i)
    for i, track in enumerate(song.return_tracks):
        yield track, ("return", i)
    yield song.master_track, ("master", -1)


def _split(values, counts):
    parts = []
    start = 0
    for count in counts:
        parts.append(values[start:start + count])
        start += count
    return parts
