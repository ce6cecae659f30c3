// The page's one road to Live: every Live command that a card or the
// assistant sends goes through here, over the link's `linkCommand`. Failures
// reach the caller as exceptions whose message is Live's, the script's or
// the native side's text unchanged.
import { GM_DRUM_KIT, drumKitFromPads } from "../music/drums.js";
import { finite, isObject, text } from "./replies.js";
import { auditionClipName, setModelFrom } from "./setModel.js";

/** Runs one Live command and yields its result; throws the failure's text. */
export async function liveCommand(link, type, params = {}) {
  const reply = await link.linkCommand(type, params);
  if (!reply) throw new Error("The plug-in did not answer.");
  if (!reply.ok) throw new Error(reply.error || `${type} failed`);
  return reply.result;
}

const messageOf = (error) => (error instanceof Error ? error.message : String(error));
const slotParams = (target) => ({ track_index: target.track, clip_index: target.slot });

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
  /** Every track's slots and clips, or with `trackIndex` that track's only. */
  const getClips = async (trackIndex) => run("get_clips", trackIndex === undefined ? {} : { track_index: trackIndex });
  const getScenes = async () => run("get_scenes");
  const getLocators = async () => run("get_locators");
  const getClipNotes = async (target) => run("get_clip_notes", slotParams(target));
  const getDrumPads = async (trackIndex, deviceIndex) => run("get_drum_pads", { track_index: trackIndex, device_index: deviceIndex });

  /** Live refuses to write over a clip unless `replace` is true. */
  const createMidiClip = async (target, name, length, notes, replace) =>
    run("create_midi_clip", { ...slotParams(target), name, length, replace: Boolean(replace), notes: notes.map(noteForLive) });

  const setClipLoop = async (target, looping) => run("set_clip_loop", { ...slotParams(target), looping });

  /**
   * Plays the target slot's clip, or with `stop` true stops its track. An
   * audition's start leaves `stop` out (null), and Live plays the clip.
   */
  const fireClip = async (target, stop = false) => run("fire_clip", stop === null ? slotParams(target) : { ...slotParams(target), stop });

  /**
   * Deletes the clip in the target slot. With `name`, Live deletes only a clip
   * of that name, and with `trackName` only on a track of that name: the
   * producer may have inserted, deleted or moved tracks since the slot was
   * picked, and the slot may now hold another clip.
   */
  const deleteClip = async (target, name, trackName) =>
    run("delete_clip", {
      ...slotParams(target),
      ...(typeof name === "string" ? { name } : {}),
      ...(typeof trackName === "string" ? { track_name: trackName } : {}),
    });

  /** A ramp (see envelopeForLive) as the envelope of the target clip on one of its track's devices. */
  const writeEnvelope = async (target, device, ramp) =>
    run("set_clip_envelope", { ...slotParams(target), device_index: device, ...envelopeForLive(ramp) });

  const setDeviceParameter = async (trackIndex, deviceIndex, parameter, value) =>
    run("set_device_parameter", { track_index: trackIndex, device_index: deviceIndex, parameter, value });
  const loadDevice = async (trackIndex, name) => run("load_device", { track_index: trackIndex, name });
  const setSongTime = async (beats) => run("set_song_time", { beats });
  const startPlayback = async () => run("start_playback");
  const stopPlayback = async () => run("stop_playback");

  async function readSet() {
    const [session, tracks, clips, scenes] = await Promise.all([getSessionInfo(), getTracks(), getClips(), getScenes()]);
    return setModelFrom(session, tracks, clips, scenes, now());
  }

  async function readClipNotes(track, slot) {
    const reply = await getClipNotes({ track, slot });
    const r = isObject(reply) ? reply : {};
    return {
      name: text(r.clip, ""),
      length: finite(r.length, 4),
      notes: Array.isArray(r.notes) ? r.notes.filter(isObject).map(noteFromLive) : [],
    };
  }

  /** Writes a clip and says what came of it, {ok, text}; never rejects. */
  async function writeClip(target, name, length, notes, replace) {
    try {
      const reply = await createMidiClip(target, name, length, notes, replace);
      const r = isObject(reply) ? reply : {};
      return {
        ok: true,
        text: `Wrote "${text(r.clip, name)}" to ${text(r.track, "")}, slot ${target.slot + 1} (${notes.length} notes, ${length} beats).`,
      };
    } catch (error) {
      return { ok: false, text: messageOf(error) };
    }
  }

  /**
   * The kit of the track's Drum Rack (the Set model's rule for which device
   * that is). Never rejects: without such a track or device, or when Live
   * fails, the General MIDI kit.
   */
  async function readDrumKit(trackIndex) {
    try {
      const { tracks } = setModelFrom({}, await getTracks(), {}, {}, 0);
      const rack = tracks.find((t) => t.index === trackIndex)?.drumRack;
      if (!rack) return { ...GM_DRUM_KIT };
      const reply = await getDrumPads(trackIndex, rack.index);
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
    const { slots, clips } = await slotsOf(track.index);
    let slot = -1;
    for (let s = slots - 1; s >= 0 && slot < 0; s -= 1) {
      if (s !== targetSlot && !clips.some((c) => c.index === s)) slot = s;
    }
    if (slot < 0) throw new Error(`No empty slot on ${track.name} to audition in.`);
    const at = { track: track.index, slot };
    await createMidiClip(at, auditionClipName, length, notes, false);
    try {
      await setClipLoop(at, false);
      await fireClip(at, null);
    } catch (error) {
      // A start that failed half-way leaves no scratch clip in the producer's set.
      await deleteClip(at, auditionClipName).catch(() => {});
      throw error;
    }
    const timer = setTimeout(onEnd, auditionSeconds(length, tempo) * 1000);
    return { track: track.index, slot, timer };
  }

  /** The track's slot count and clips ({index, name, …}) as Live has them now. */
  async function slotsOf(trackIndex) {
    const reply = await getClips(trackIndex);
    const entries = isObject(reply) && Array.isArray(reply.tracks) ? reply.tracks.filter(isObject) : [];
    const entry = entries.find((e) => e.index === trackIndex);
    return { slots: finite(entry?.slots, 0), clips: Array.isArray(entry?.clips) ? entry.clips.filter(isObject) : [] };
  }

  /** Whether the audition's slot still holds its scratch clip (false when Live cannot say). */
  async function holdsScratchClip(handle) {
    try {
      const { clips } = await slotsOf(handle.track);
      return clips.some((c) => c.index === handle.slot && c.name === auditionClipName);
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
    const at = { track: handle.track, slot: handle.slot };
    await fireClip(at, true).catch(() => {});
    // By name: the tracks may have moved since the check above.
    await deleteClip(at, auditionClipName).catch(() => {});
  }

  return {
    getSessionInfo, getTracks, getClips, getScenes, getLocators, getClipNotes, getDrumPads,
    createMidiClip, setClipLoop, fireClip, deleteClip, writeEnvelope, setDeviceParameter, loadDevice,
    setSongTime, startPlayback, stopPlayback,
    readSet, readClipNotes, writeClip, readDrumKit, startAudition, stopAudition,
  };
}
