// The page's picture of the Live set. It stays empty while Live is not connected.
import { fallbackColour, finite, isObject, text } from "./replies.js";

export const emptySetModel = Object.freeze({
  tempo: 0, sigNum: 4, sigDen: 4, playing: false, liveVersion: "", tracks: [], scenes: [], fetchedAt: 0,
});

/** The name of the scratch clip that hearing writes; it is never a target clip. */
export const auditionClipName = "Velorin audition";

/**
 * The track and the clip a target points at (each undefined when there is
 * none), and the clip that occupies the slot, the scratch clip included.
 */
export function targetOf(set, target) {
  // By identity where the set has them, as keptTarget keeps it: until its
  // update lands, the index may name the track now in the target's place.
  const track = !target ? undefined
    : target.trackId !== undefined && set.tracks.some((t) => t.id !== undefined)
      ? set.tracks.find((t) => t.id === target.trackId)
      : set.tracks.find((t) => t.index === target.track);
  const slotClip = track?.clips.find((c) => c.slot === target.slot);
  const clip = slotClip?.name === auditionClipName ? undefined : slotClip;
  return { track, clip, slotClip };
}

/**
 * Where a request aims in Live: the target's track and slot, with the
 * identity and the name of the track as read, so that Live finds that track
 * wherever it is now (and refuses when it is gone) rather than whatever
 * track holds its place. A set read from a script that gives no identities
 * leaves trackId out.
 */
export function aimAt(target, track) {
  return {
    track: target.track,
    slot: target.slot,
    ...(track?.id !== undefined ? { trackId: track.id } : {}),
    ...(track ? { trackName: track.name } : {}),
  };
}

/** The header's words for the target: track, 1-based slot and the clip or "empty". */
export function targetText(track, slot, clip) {
  if (!track) return "no slot picked";
  return `${track.name} · slot ${slot + 1} · ${clip ? `"${clip.name}"` : "empty"}`;
}

/**
 * Where the target was kept, or undefined when a set with tracks has lost its
 * track. A target picked on a track with an identity follows that track when
 * tracks are inserted, deleted or moved above it, and goes with it; the same
 * object comes back when nothing moved.
 */
export function keptTarget(set, target) {
  if (!target || set.tracks.length === 0) return target;
  if (target.trackId !== undefined && set.tracks.some((t) => t.id !== undefined)) {
    const track = set.tracks.find((t) => t.id === target.trackId);
    if (!track) return undefined;
    return track.index === target.track ? target : { ...target, track: track.index };
  }
  return set.tracks.some((t) => t.index === target.track) ? target : undefined;
}

/** A starting target "track:slot" (both zero-based, the slot 1 when missing); undefined when unreadable. */
export function parseTarget(text) {
  if (typeof text !== "string" || text === "") return undefined;
  const [trackText, slotText] = text.split(":");
  const track = Number.parseInt(trackText, 10);
  const slot = slotText === undefined ? 1 : Number.parseInt(slotText, 10);
  return Number.isInteger(track) && Number.isInteger(slot) && track >= 0 && slot >= 0 ? { track, slot } : undefined;
}

const objectOr = (value) => (isObject(value) ? value : {});
const listOr = (value) => (Array.isArray(value) ? value : []);
const defaultSlotCount = 8;

function deviceFrom(entry, position) {
  const d = objectOr(entry);
  return {
    index: finite(d.index, position),
    id: text(d.id, undefined),
    name: text(d.name, ""),
    className: text(d.class_name, text(d.className, "")),
  };
}

const isDrumRack = (device) => device.className === "DrumGroupDevice" || device.name.toLowerCase().includes("drum rack");

function clipFrom(entry, trackColour) {
  return {
    slot: finite(entry.index, 0),
    id: text(entry.id, undefined),
    name: text(entry.name, ""),
    length: finite(entry.length, 0),
    isMidi: Boolean(entry.is_midi),
    playing: Boolean(entry.playing),
    colour: text(entry.colour, trackColour),
  };
}

/**
 * The SetModel from the replies of get_session_info, get_tracks, get_clips
 * and get_scenes, taken at `fetchedAt`. Return tracks and the main track are
 * not part of it. Tracks, devices and clips keep the identity ("id") the
 * script gives them; a script that gives none leaves it undefined.
 */
export function setModelFrom(sessionReply, tracksReply, clipsReply, scenesReply, fetchedAt) {
  const session = objectOr(sessionReply);
  // By the track's identity where the script gives one: a track inserted or
  // deleted between the two reads moves the others' indices.
  const clipsByTrack = new Map();
  for (const entry of listOr(objectOr(clipsReply).tracks)) {
    const key = isObject(entry) ? text(entry.id, entry.index) : undefined;
    if (key !== undefined && !clipsByTrack.has(key)) clipsByTrack.set(key, entry);
  }
  const tracks = listOr(objectOr(tracksReply).tracks)
    .filter(isObject)
    .map((entry, position) => {
      const index = finite(entry.index, position);
      const colour = text(entry.colour, fallbackColour);
      const devices = listOr(entry.devices).map(deviceFrom);
      const clips = objectOr(clipsByTrack.get(text(entry.id, index)));
      return {
        index,
        id: text(entry.id, undefined),
        name: text(entry.name, `Track ${index + 1}`),
        type: entry.type === "midi" || entry.type === "audio" ? entry.type : "group",
        colour,
        devices,
        slots: finite(clips.slots, defaultSlotCount),
        clips: listOr(clips.clips).filter(isObject).map((c) => clipFrom(c, colour)),
        drumRack: devices.find(isDrumRack),
      };
    });
  return {
    tempo: finite(session.tempo, 0),
    sigNum: finite(session.signature_numerator, 4),
    sigDen: finite(session.signature_denominator, 4),
    playing: Boolean(session.is_playing),
    liveVersion: text(session.live_version, ""),
    tracks,
    scenes: listOr(objectOr(scenesReply).scenes).map((s) => text(objectOr(s).name, "")),
    fetchedAt,
  };
}

/** A track's kind for people: its type, then ", Drum Rack" when it has one. */
export const trackKind = (track) => track.type + (track.drumRack ? ", Drum Rack" : "");

/** The device names of a track joined by ", ". */
export const deviceNames = (track) => track.devices.map((d) => d.name).join(", ");

/** The set as text for the assistant: what Live plays, every track with its clips, and the target. */
export function describeSet(set, target) {
  if (set.tracks.length === 0) return "Live is not connected yet; say so if asked to write anything.";
  const head =
    `Live ${set.liveVersion}, ${set.tempo} bpm, ${set.sigNum}/${set.sigDen}, ${set.playing ? "playing" : "stopped"}. `
    + "Tracks (indices are what the tools take; slots are shown 1-based, tools take 0-based clip_index):";
  const lines = set.tracks.map((track) => {
    const devices = track.devices.length > 0 ? `; devices: ${deviceNames(track)}` : "";
    const clips = track.clips.length > 0
      ? track.clips.map((c) => `slot ${c.slot + 1} "${c.name}" ${c.length}b${c.playing ? " playing" : ""}`).join(", ")
      : "no clips";
    return `- track ${track.index} "${track.name}" (${trackKind(track)}${devices}): ${clips}`;
  });
  const picked = target && Number.isInteger(target.track) && target.track >= 0 ? set.tracks[target.track] : undefined;
  const selection = picked
    ? `The user has selected track ${target.track} "${picked.name}", slot ${target.slot + 1}; write there unless the user names another place.`
    : "";
  return [head, ...lines, selection].join("\n");
}

/** The highest slot that holds a clip or is the target, -1 when none. */
function highestUsedSlot(set, target) {
  let highest = target ? target.slot : -1;
  for (const track of set.tracks) for (const c of track.clips) highest = Math.max(highest, c.slot);
  return highest;
}

/** The grid's column count before the user picks one: 4, 8 or 16, with room for three more slots. */
export function defaultColumns(set, target) {
  const wanted = highestUsedSlot(set, target) + 3;
  if (wanted <= 4) return 4;
  return wanted <= 8 ? 8 : 16;
}
