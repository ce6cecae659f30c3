// The page's one road to Live: every Live command that a card or the
// assistant sends goes through here, over the link's `linkCommand`. Failures
// reach the caller as exceptions whose message is Live's, the script's or
// the native side's text unchanged.
import { GM_DRUM_KIT, drumKitFromPads } from "../music/drums.js";
import { finite, isObject, text } from "./replies.js";
import { aimAt, auditionClipName, setModelFrom } from "./setModel.js";

/** Runs one Live command and yields its result; throws the failure's text. */
export async function liveCommand(link, type, params = {}) {
  const reply = await link.linkCommand(type, params);
  if (!reply) throw new Error("The plug-in did not answer.");
  if (!reply.ok) throw new Error(reply.error || `${type} failed`);
  return reply.result;
}

const messageOf = (error) => (error instanceof Error ? error.message : String(error));

/**
 * What a page needs of the script before it replaces or deletes a clip: the
 * identities of what the producer saw. A script that gives none could only
 * aim by position, which hits whatever Live holds there by now.
 */
export const scriptUpdateNeeded =
  "VelorinLive in Live is too old to tell clips apart, so nothing was replaced or deleted: update it from the Live link dialog.";

/**
 * What a page needs of the script before it changes a device or loads one
 * onto a track: the identities of the track and the device read.
 */
export const deviceUpdateNeeded =
  "VelorinLive in Live is too old to tell tracks and devices apart, so nothing was changed: update it from the Live link dialog.";

/**
 * A request's address from a target {track, slot} or an aim (setModel's
 * aimAt): with trackId, Live finds the track read wherever it is now; with
 * clipId, it acts only while the slot holds that very clip.
 */
const trackParams = (target) => ({
  track_index: target.track,
  ...(typeof target.trackId === "string" ? { track_id: target.trackId } : {}),
  ...(typeof target.trackName === "string" ? { track_name: target.trackName } : {}),
});
const slotParams = (target) => ({
  ...trackParams(target),
  clip_index: target.slot,
  ...(typeof target.clipId === "string" ? { clip_id: target.clipId } : {}),
});

/** The target's track address, refused with deviceUpdateNeeded when the read gave the track no identity. */
function seenTrackParams(target) {
  if (typeof target.trackId !== "string") throw new Error(deviceUpdateNeeded);
  return trackParams(target);
}

/**
 * A device's address from a device as read, {index, id}: Live finds it on
 * the track wherever it is in the chain now and refuses it when it has
 * gone. Refused with deviceUpdateNeeded when the read gave no identity.
 */
function deviceParams(device) {
  if (typeof device?.id !== "string") throw new Error(deviceUpdateNeeded);
  return { device_index: device.index, device_id: device.id };
}

/** The identity of a clip to be written over or deleted; throws scriptUpdateNeeded when the read gave none. */
function seenClipId(clip) {
  if (typeof clip?.id !== "string") throw new Error(scriptUpdateNeeded);
  return clip.id;
}

/** A note as Live takes it: all five fields, mute a boolean. */
export const noteForLive = (n) => ({
  pitch: n.pitch, start: n.start, duration: n.duration, velocity: n.velocity, mute: Boolean(n.mute),
});

const noteFromLive = (n) => ({
  pitch: Number(n.pitch), start: Number(n.start), duration: Number(n.duration), velocity: Number(n.velocity), mute: Boolean(n.mute),
});

/** An envelope point as Live takes it, from [time, value] or {time, value}. */
const pointForLive = (p) => (Array.isArray(p) ? { time: p[0], value: p[1] } : { time: p.time, value: p.value });

/**
 * A ramp {parameter, points, displayValues} as set_clip_envelope takes it.
 * A ramp whose points are in the unit Live shows for the parameter (Hz, dB)
 * says so with displayValues, and the script converts each point; any other
 * ramp is in the parameter's own values and goes as it is.
 */
export const envelopeForLive = (ramp) => ({
  parameter: String(ramp.parameter),
  points: ramp.points.map(pointForLive),
  ...(ramp.displayValues === true ? { display_values: true } : {}),
});

/** Seconds an audition of `length` beats runs before it is taken away: the clip plus five beats. */
export function auditionSeconds(length, tempo) {
  const bpm = tempo > 0 ? tempo : 120;
  return ((length + 5) * 60) / Math.max(40, bpm);
}

/**
 * The page's Live commands over a link, made once for the page and shared by
 * the cards (through useClipActions) and the assistant's tools. First one
 * function per command the page sends, each resolving to the command's
 * result (a failure rejects, never throws), then the operations made of
 * them. `now` gives the page's clock in milliseconds for the set's fetchedAt.
 */
export function createLiveCommands(link, { now = () => Date.now() } = {}) {
  const run = (type, params) => liveCommand(link, type, params);

  const getSessionInfo = async () => run("get_session_info");
  const getTracks = async () => run("get_tracks");
  /**
   * Every track's slots and clips, or with `trackIndex` that track's only;
   * with `trackId` too, the track of that identity wherever it is now.
   */
  const getClips = async (trackIndex, trackId) =>
    run("get_clips", trackIndex === undefined ? {} : trackParams({ track: trackIndex, trackId }));
  const getScenes = async () => run("get_scenes");
  const getLocators = async () => run("get_locators");
  const getClipNotes = async (target) => run("get_clip_notes", slotParams(target));
  const getDrumPads = async (trackIndex, deviceIndex) => run("get_drum_pads", { track_index: trackIndex, device_index: deviceIndex });

  /**
   * Writes a new clip into the target slot. `over` is the clip seen there
   * ({id, name}) that the new one replaces, none for a slot seen empty:
   * Live refuses the write when the slot holds anything else by now (another
   * clip, or none where one was seen). Rejects with scriptUpdateNeeded when
   * `over` has no identity.
   */
  const createMidiClip = async (target, name, length, notes, over) => {
    const replace = over ? { replace: true, clip_id: seenClipId(over) } : {};
    return run("create_midi_clip", {
      ...trackParams(target), clip_index: target.slot, name, length, replace: false, ...replace, notes: notes.map(noteForLive),
    });
  };

  const setClipLoop = async (target, looping) => run("set_clip_loop", { ...slotParams(target), looping });

  /**
   * Plays the target slot's clip, or with `stop` true stops its track. An
   * audition's start leaves `stop` out (null), and Live plays the clip.
   */
  const fireClip = async (target, stop = false) => run("fire_clip", stop === null ? slotParams(target) : { ...slotParams(target), stop });

  /**
   * Deletes `clip` ({id, name}, as read) from the target slot: Live deletes
   * it only while the slot holds that very clip, on the track read (the
   * target's trackId) wherever it is now. The producer may have inserted,
   * deleted or moved tracks since the read, and put another clip, even one
   * of the same name, in the slot. Rejects with scriptUpdateNeeded when the
   * clip has no identity.
   */
  const deleteClip = async (target, clip) =>
    run("delete_clip", { ...slotParams(target), clip_id: seenClipId(clip), name: clip.name });

  /**
   * Takes away an audition's scratch clip: by its identity when the script
   * gave one, else (a script too old to give identities) only a clip of the
   * scratch clip's name on a track of the name it was written on.
   */
  const deleteScratchClip = async (at) =>
    run("delete_clip", typeof at.clipId === "string"
      ? slotParams(at)
      : { ...slotParams(at), name: auditionClipName });

  /**
   * A ramp (see envelopeForLive) as the envelope of the target clip for a
   * parameter of `device` (see deviceParams) on the clip's track.
   */
  const writeEnvelope = async (target, device, ramp) =>
    run("set_clip_envelope", { ...slotParams(target), ...deviceParams(device), ...envelopeForLive(ramp) });

  /**
   * Sets a parameter of `device` ({index, id} as read) on the target's track
   * (an aim with the trackId read). Rejects with deviceUpdateNeeded when the
   * read gave either no identity.
   */
  const setDeviceParameter = async (target, device, parameter, value) =>
    run("set_device_parameter", { ...seenTrackParams(target), ...deviceParams(device), parameter, value });
  /** Loads Live's effect `name` onto the target's track (an aim with the trackId read), as setDeviceParameter. */
  const loadDevice = async (target, name) => run("load_device", { ...seenTrackParams(target), name });
  const setSongTime = async (beats) => run("set_song_time", { beats });
  const startPlayback = async () => run("start_playback");
  const stopPlayback = async () => run("stop_playback");

  async function readSet() {
    const [session, tracks, clips, scenes] = await Promise.all([getSessionInfo(), getTracks(), getClips(), getScenes()]);
    return setModelFrom(session, tracks, clips, scenes, now());
  }

  /** `seen` {trackId, trackName, clipId}, where known, aims the read at the track and clip read before. */
  async function readClipNotes(track, slot, seen = {}) {
    const reply = await getClipNotes({ ...seen, track, slot });
    const r = isObject(reply) ? reply : {};
    return {
      name: text(r.clip, ""),
      length: finite(r.length, 4),
      notes: Array.isArray(r.notes) ? r.notes.filter(isObject).map(noteFromLive) : [],
    };
  }

  /**
   * Writes a clip (`over` as for createMidiClip) and says what came of it,
   * {ok, text}, with on success the new clip's aim {track, slot, trackId,
   * trackName, clipId} as far as the script gives them; never rejects.
   */
  async function writeClip(target, name, length, notes, over) {
    try {
      const reply = await createMidiClip(target, name, length, notes, over);
      const r = isObject(reply) ? reply : {};
      const trackId = text(r.track_id, target.trackId);
      const clipId = text(r.clip_id, undefined);
      return {
        ok: true,
        text: `Wrote "${text(r.clip, name)}" to ${text(r.track, "")}, slot ${target.slot + 1} (${notes.length} notes, ${length} beats).`,
        written: {
          track: target.track, slot: target.slot, trackName: text(r.track, target.trackName),
          ...(trackId !== undefined ? { trackId } : {}), ...(clipId !== undefined ? { clipId } : {}),
        },
      };
    } catch (error) {
      return { ok: false, text: messageOf(error) };
    }
  }

  /**
   * The kit of the track's Drum Rack (the Set model's rule for which device
   * that is): a track index, or an aim whose trackId finds the track read
   * before wherever it is now. Never rejects: without such a track or device,
   * or when Live fails, the General MIDI kit.
   */
  async function readDrumKit(at) {
    try {
      const { tracks } = setModelFrom({}, await getTracks(), {}, {}, 0);
      const found = typeof at?.trackId === "string" ? tracks.find((t) => t.id === at.trackId) : tracks.find((t) => t.index === (at?.track ?? at));
      const rack = found?.drumRack;
      if (!rack) return { ...GM_DRUM_KIT };
      const reply = await getDrumPads(found.index, rack.index);
      return drumKitFromPads(isObject(reply) ? reply.pads : []);
    } catch {
      return { ...GM_DRUM_KIT };
    }
  }

  /**
   * Plays notes once in a free slot of the track (never the target slot) and
   * runs `onEnd` when they have sounded. Answers the AuditionHandle. The free
   * slot is found in Live's slots as they are now, not in the page's copy of
   * the set, which may not yet show a clip that a failed start left behind.
   */
  async function startAudition(track, targetSlot, notes, length, tempo, onEnd) {
    const { slots, clips } = await slotsOf(track);
    let slot = -1;
    for (let s = slots - 1; s >= 0 && slot < 0; s -= 1) {
      if (s !== targetSlot && !clips.some((c) => c.index === s)) slot = s;
    }
    if (slot < 0) throw new Error(`No empty slot on ${track.name} to audition in.`);
    const aim = aimAt({ track: track.index, slot }, track);
    const reply = await createMidiClip(aim, auditionClipName, length, notes, undefined);
    const clipId = isObject(reply) ? text(reply.clip_id, undefined) : undefined;
    const at = clipId === undefined ? aim : { ...aim, clipId };
    try {
      await setClipLoop(at, false);
      await fireClip(at, null);
    } catch (error) {
      // A start that failed half-way leaves no scratch clip in the producer's set.
      await deleteScratchClip(at).catch(() => {});
      throw error;
    }
    const timer = setTimeout(onEnd, auditionSeconds(length, tempo) * 1000);
    return { ...at, timer };
  }

  /** The track's slot count and clips ({index, id, name, …}) as Live has them now. */
  async function slotsOf(track) {
    const reply = await getClips(track.index, track.id);
    const entries = isObject(reply) && Array.isArray(reply.tracks) ? reply.tracks.filter(isObject) : [];
    const entry = entries.find((e) => (track.id !== undefined && e.id !== undefined ? e.id === track.id : e.index === track.index));
    return { slots: finite(entry?.slots, 0), clips: Array.isArray(entry?.clips) ? entry.clips.filter(isObject) : [] };
  }

  /** Whether the audition's slot still holds its scratch clip (false when Live cannot say). */
  async function holdsScratchClip(handle) {
    try {
      const { clips } = await slotsOf({ index: handle.track, id: handle.trackId });
      return clips.some((c) => c.index === handle.slot
        && (handle.clipId !== undefined ? c.id === handle.clipId : c.name === auditionClipName));
    } catch {
      return false;
    }
  }

  /**
   * Stops an audition and takes its scratch clip away. The slot is left
   * alone when something else was written into it meanwhile. Never fails.
   */
  async function stopAudition(handle) {
    clearTimeout(handle.timer);
    if (!(await holdsScratchClip(handle))) return;
    const { timer: _timer, ...at } = handle;
    await fireClip(at, true).catch(() => {});
    // By the clip's identity (or name): the tracks may have moved since the check above.
    await deleteScratchClip(at).catch(() => {});
  }

  return {
    getSessionInfo, getTracks, getClips, getScenes, getLocators, getClipNotes, getDrumPads,
    createMidiClip, setClipLoop, fireClip, deleteClip, writeEnvelope, setDeviceParameter, loadDevice,
    setSongTime, startPlayback, stopPlayback,
    readSet, readClipNotes, writeClip, readDrumKit, startAudition, stopAudition,
  };
}
