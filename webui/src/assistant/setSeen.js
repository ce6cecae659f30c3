// What the model has seen of the set in a conversation, so that the tools aim
// at what the model meant and not at whatever holds that place in Live by
// now: the set it last read (its get_set, or the set the page described to
// it when the user last wrote), with the clips its tools wrote or deleted
// since. Tracks and clips keep the identities Live's script gave them.
import { aimAt, setModelFrom } from "../lib/setModel.js";
import { isObject, text } from "../lib/replies.js";
import { parseCutJson } from "./cutJson.js";
import { resultLimit } from "./runAssistant.js";

/** A tool result's JSON, or undefined for a failure or a text that is not JSON. */
export function resultOf(block) {
  if (typeof block.content !== "string" || block.content.startsWith("Error:")) return undefined;
  try {
    return JSON.parse(block.content);
  } catch {
    return undefined;
  }
}

/** A get_set result cut at the length limit, as far as the model read it whole; undefined for any other. */
function cutSetOf(call, block) {
  const content = block.content;
  if (call.name !== "get_set" || typeof content !== "string" || content.length < resultLimit - 1) return undefined;
  const partial = parseCutJson(content);
  return isObject(partial) && isObject(partial.session) ? partial : undefined;
}

const writtenByUser = (message) =>
  message?.role === "user"
  && (typeof message.content === "string" || (Array.isArray(message.content) && message.content.some((b) => b?.type === "text")));

/**
 * Each tool call that was answered, in order: {call (its tool_use block),
 * result (its JSON, undefined for a failure), turn}; `turn` counts the
 * user's own messages up to it, the last of which is `turns`. A get_set
 * result cut at the length limit is read as far as it goes, with `cut` true.
 */
export function answeredCalls(messages) {
  const calls = new Map();
  const answered = [];
  let turn = 0;
  for (const message of messages) {
    if (writtenByUser(message)) turn += 1;
    if (!Array.isArray(message?.content)) continue;
    for (const block of message.content) {
      if (block?.type === "tool_use") calls.set(block.id, block);
      if (block?.type !== "tool_result") continue;
      const call = calls.get(block.tool_use_id);
      if (!call) continue;
      const result = resultOf(block);
      const cut = result === undefined ? cutSetOf(call, block) : undefined;
      answered.push({ call, result: cut ?? result, ...(cut ? { cut: true } : {}), turn });
    }
  }
  return { answered, turns: turn };
}

/** A clip as the model has seen it: {slot, id, name}. */
const seenClip = (slot, id, name) => ({ slot, id, name });

/** A device as the model has seen it: {index, id, name}. */
const seenDevice = (d) => ({ index: d.index, id: d.id, name: d.name });

/**
 * The tracks as the model last saw them, [{index, id, name, type, devices:
 * [{index, id, name}], clips: [{slot, id, name}]}]: the newest get_set of
 * the user's last turn, else `contextSet` (the SetModel described to the
 * model when the user wrote it), else the newest earlier get_set; then what
 * `changeOf(call, result)` says each later tool call changed: {trackId,
 * trackIndex, slot, clip: {id, name} or undefined for a deletion}, or
 * {trackIndex, devices} for a track's chain as a load left it, or undefined
 * for none.
 */
export function setSeenByModel(messages, contextSet, changeOf) {
  const { answered, turns } = answeredCalls(messages);
  let base = -1;
  answered.forEach(({ call, result }, n) => {
    if (call.name === "get_set" && isObject(result)) base = n;
  });
  let tracks;
  if (base >= 0 && (answered[base].turn === turns || !contextSet)) {
    const { session, tracks: tracksReply, clips } = answered[base].result;
    tracks = setModelFrom(session, tracksReply, clips, {}, 0).tracks;
    if (answered[base].cut) tracks = withWhatWasCut(answered[base].result, tracks, contextSet?.tracks ?? []);
  } else {
    tracks = contextSet?.tracks ?? [];
    // The context belongs to the user's last message: later calls only.
    base = answered.findIndex(({ turn }) => turn === turns) - 1;
    if (base === -2) base = answered.length - 1;
  }
  const seen = tracks.map((t) => ({
    index: t.index, id: t.id, name: t.name, type: t.type, devices: t.devices.map(seenDevice),
    clips: t.clips.map((c) => seenClip(c.slot, c.id, c.name)),
  }));
  for (const { call, result } of answered.slice(base + 1)) {
    const change = isObject(result) ? changeOf(call, result) : undefined;
    const track = change && seen.find((t) => (change.trackId !== undefined ? t.id === change.trackId : t.index === change.trackIndex));
    if (!track) continue;
    if (change.devices) {
      track.devices = change.devices.filter(isObject).map(seenDevice);
      continue;
    }
    track.clips = track.clips.filter((c) => c.slot !== change.slot);
    if (change.clip) track.clips.push(seenClip(change.slot, change.clip.id, change.clip.name));
  }
  return seen;
}

/**
 * The tracks of a get_set cut at the length limit (`partial`, its tracks
 * read as `tracks`) completed with what the model last saw of what the cut
 * left out, the set described when the user wrote (`described`): a track
 * listed only in part keeps its devices listed, then the described ones
 * after them; a track whose clips were cut keeps the clips it was shown
 * with, then the described ones in the slots not shown; and the tracks past
 * the last one listed are the described ones at those indices.
 */
function withWhatWasCut(partial, tracks, described) {
  // get_set lists session, tracks (then returns), clips, scenes: a list is
  // whole once what follows it shows.
  const tracksWhole = partial.clips !== undefined || Object.keys(partial.tracks ?? {}).length > 1;
  const clipsWhole = partial.scenes !== undefined;
  const clipEntries = Array.isArray(partial.clips?.tracks) ? partial.clips.tracks : [];
  const shownClipsOf = new Set(clipEntries.slice(0, clipsWhole ? undefined : -1).map((e) => text(e?.id, e?.index)));
  const describedOf = (track) => (track.id !== undefined ? described.find((d) => d.id === track.id) : undefined);
  const completed = tracks.map((track, n) => {
    const was = describedOf(track);
    if (!was) return track;
    const devices = tracksWhole || n < tracks.length - 1 ? track.devices
      : [...track.devices, ...was.devices.filter((d) => !track.devices.some((seen) => seen.index === d.index))];
    const clips = shownClipsOf.has(text(track.id, track.index)) ? track.clips
      : [...track.clips, ...was.clips.filter((c) => !track.clips.some((seen) => seen.slot === c.slot))];
    return { ...track, devices, clips };
  });
  if (tracksWhole) return completed;
  const last = Math.max(-1, ...tracks.map((t) => t.index));
  return [...completed, ...described.filter((d) => d.index > last)];
}

/**
 * The aim {track, slot, trackId, trackName} of a tool's track and slot in the
 * set the model saw, and the clip it saw there (undefined for an empty
 * slot). Throws when the model's track index is not in that set.
 */
export function aimSeen(seen, trackIndex, slot) {
  const track = seen.find((t) => t.index === trackIndex);
  if (!track) {
    throw new Error(`track_index ${trackIndex} is not in the set you last read, so nothing was done: call get_set.`);
  }
  return { aim: aimAt({ track: trackIndex, slot }, track), clip: track.clips.find((c) => c.slot === slot), track };
}

/** The device at `index` on a track the model saw (aimSeen's `track`); throws when it saw none there. */
export function deviceSeen(track, index) {
  const device = track.devices.find((d) => d.index === index);
  if (!device) {
    throw new Error(`device_index ${index} is not on track_index ${track.index} (${track.name}) in the set you last read, so nothing was done: call get_set.`);
  }
  return device;
}

/** The clip a write tool's result names: {id, name}, from the script's reply (or the reply inside "written"). */
export function clipWritten(result) {
  const written = isObject(result.written) ? result.written : result;
  if (typeof written.clip !== "string") return undefined;
  return { id: text(written.clip_id, undefined), name: written.clip, trackId: text(written.track_id, undefined), trackName: text(written.track, undefined) };
}
