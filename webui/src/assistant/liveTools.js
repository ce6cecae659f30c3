// What several of the assistant's tools do in Live: write a clip from notes,
// and find the drum kit that a track's Drum Rack plays.
import { GM_DRUM_KIT, drumKitFromPads } from "../music/drums.js";
import { noteForLive } from "../lib/liveCommands.js";
import { isObject } from "../lib/replies.js";
import { setModelFrom } from "../lib/setModel.js";

/**
 * Sends "create_midi_clip" for a slot; `run(type, params)` is the page's Live
 * command. Notes that are not objects are dropped; the rest carry all five
 * fields. Resolves to the command's result.
 */
export function createClipFromNotes(run, trackIndex, clipIndex, name, length, notes, replace) {
  return run("create_midi_clip", {
    track_index: trackIndex,
    clip_index: clipIndex,
    name,
    length,
    replace: Boolean(replace),
    notes: (Array.isArray(notes) ? notes : []).filter(isObject).map(noteForLive),
  });
}

/**
 * The kit of the track's Drum Rack (the Set model's rule for which device
 * that is). Never rejects: without such a track or device, or when Live
 * fails, the General MIDI kit.
 */
export async function drumKitForTrack(run, trackIndex) {
  try {
    const { tracks } = setModelFrom({}, await run("get_tracks"), {}, {}, 0);
    const rack = tracks.find((t) => t.index === trackIndex)?.drumRack;
    if (!rack) return { ...GM_DRUM_KIT };
    const reply = await run("get_drum_pads", { track_index: trackIndex, device_index: rack.index });
    return drumKitFromPads(isObject(reply) ? reply.pads : []);
  } catch {
    return { ...GM_DRUM_KIT };
  }
}
