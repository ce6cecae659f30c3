// The page's operations on the Live set, each made of Live commands sent
// through the link's `linkCommand`. Failures reach the caller as exceptions
// whose message is Live's, the script's or the native side's text unchanged.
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
 * The operations over a link; `now` gives the page's clock in milliseconds
 * for the set's fetchedAt.
 */
export function createLiveCommands(link, { now = () => Date.now() } = {}) {
  const run = (type, params) => liveCommand(link, type, params);

  async function readSet() {
    const [session, tracks, clips, scenes] = await Promise.all(
      ["get_session_info", "get_tracks", "get_clips", "get_scenes"].map((type) => run(type)),
    );
    return setModelFrom(session, tracks, clips, scenes, now());
  }

  async function readClipNotes(track, slot) {
    const reply = await run("get_clip_notes", { track_index: track, clip_index: slot });
    const r = isObject(reply) ? reply : {};
    return {
      name: text(r.clip, ""),
      length: finite(r.length, 4),
      notes: Array.isArray(r.notes) ? r.notes.filter(isObject).map(noteFromLive) : [],
    };
  }

  async function writeClip(target, name, length, notes, replace) {
    try {
      const reply = await run("create_midi_clip", {
        ...slotParams(target), name, length, replace: Boolean(replace), notes: notes.map(noteForLive),
      });
      const r = isObject(reply) ? reply : {};
      return {
        ok: true,
        text: `Wrote "${text(r.clip, name)}" to ${text(r.track, "")}, slot ${target.slot + 1} (${notes.length} notes, ${length} beats).`,
      };
    } catch (error) {
      return { ok: false, text: messageOf(error) };
    }
  }

  async function fireClip(target, stop = false) {
    await run("fire_clip", { ...slotParams(target), stop });
  }

  /**
   * Deletes the clip in the target slot. With `name`, Live deletes only a clip
   * of that name: the producer may have inserted, deleted or moved tracks
   * since the slot was picked, and the slot may now hold another clip.
   */
  async function deleteClip(target, name) {
    await run("delete_clip", { ...slotParams(target), ...(typeof name === "string" ? { name } : {}) });
  }

  async function writeEnvelope(target, device, ramp) {
    await run("set_clip_envelope", { ...slotParams(target), device_index: device, ...envelopeForLive(ramp) });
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
    const at = { track_index: track.index, clip_index: slot };
    await run("create_midi_clip", { ...at, name: auditionClipName, length, replace: false, notes: notes.map(noteForLive) });
    try {
      await run("set_clip_loop", { ...at, looping: false });
      await run("fire_clip", at);
    } catch (error) {
      // A start that failed half-way leaves no scratch clip in the producer's set.
      await run("delete_clip", { ...at, name: auditionClipName }).catch(() => {});
      throw error;
    }
    const timer = setTimeout(onEnd, auditionSeconds(length, tempo) * 1000);
    return { track: track.index, slot, timer };
  }

  /** The track's slot count and clips ({index, name, …}) as Live has them now. */
  async function slotsOf(trackIndex) {
    const reply = await run("get_clips", { track_index: trackIndex });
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
    const at = { track_index: handle.track, clip_index: handle.slot };
    await run("fire_clip", { ...at, stop: true }).catch(() => {});
    // By name: the tracks may have moved since the check above.
    await run("delete_clip", { ...at, name: auditionClipName }).catch(() => {});
  }

  return { readSet, readClipNotes, writeClip, fireClip, deleteClip, writeEnvelope, startAudition, stopAudition };
}
