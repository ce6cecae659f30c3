// The assistant's tools: what the model may ask the page to do in Live, with
// the words and schemas the model is sent. Every number passes the music
// modules' own bounds before it reaches a generator, so a tool input cannot
// ask for an endless clip or a key that matches no tone.
import { ARP_MODES, MAX_CLIP_BEATS, arpeggiate } from "../music/arpeggio.js";
import { breakBars, drumBreak, drumFill } from "../music/drums.js";
import { SCALES, diatonicChords, normaliseKey, parseRoman, scaleById } from "../music/harmony.js";
import { PROGRESSIONS, progressionsFor } from "../music/progressions.js";
import { riser, smoothJoin } from "../music/ramps.js";
import { chordProgression } from "../music/voicing.js";
import { isObject } from "../lib/replies.js";
import { aimSeen, answeredCalls, clipWritten, deviceSeen, setSeenByModel } from "./setSeen.js";
import {
  checkedInput, checkedNotes, flagArg, inputObject, listArg, numberArg, numberWithin, oneOf, readableInput, stringArg, unlessFalse,
} from "./toolInput.js";

const beatsPerBar = 4;
// Far past the end of any arrangement (about 16 hours at 120 BPM).
const MAX_SONG_BEATS = 115_200;

const track = (input, name = "track_index") => numberArg(input, name, 0);
const slot = (input, name = "clip_index") => numberArg(input, name, 0);
const at = (input, trackName, slotName) => ({ track: track(input, trackName), slot: slot(input, slotName) });

/**
 * One tool: `properties` in schema order as [name, type], `required` the
 * names the model must send, `run(input, live, chat)` with `live` the page's
 * Live commands (lib/liveCommands.js) and `chat` what the tool may know of
 * the conversation ({messages, contextSet}). `options`: `changes` for a tool that
 * writes, deletes, plays, stops or sets something in Live (its input is
 * checked before anything is sent), `wrote` the names of the track and slot
 * arguments of a tool that writes a clip, and `unlisted` [name, type] pairs
 * the tool reads though the schema does not offer them.
 */
const tool = (name, description, properties, required, run, { changes = false, wrote, unlisted = [] } = {}) => ({
  name, description, properties, required, run, changes, wrote, unlisted,
});
const changes = { changes: true };
const writesClip = (trackName = "track_index", slotName = "clip_index") => ({ changes: true, wrote: [trackName, slotName] });

const toolNamed = (name) => TOOLS.find((t) => t.name === name);

/** The input of a call as its tool reads it. */
const callInput = (t, call) => readableInput(t.properties, inputObject(call.input));

/**
 * What a tool call changed in the set, for setSeenByModel: the clip a write
 * tool wrote, or the clip delete_clip deleted.
 */
function changeOf(call, result) {
  const t = toolNamed(call.name);
  if (t?.wrote) {
    const clip = clipWritten(result);
    const [trackIndex, slot] = t.wrote.map((name) => callInput(t, call)[name]);
    return clip && { trackId: clip.trackId, trackIndex, slot, clip };
  }
  if (t?.name === "load_device" && Array.isArray(result.devices)) {
    return { trackIndex: callInput(t, call).track_index, devices: result.devices };
  }
  if (t?.name === "delete_clip") {
    const input = callInput(t, call);
    return { trackId: typeof result.track_id === "string" ? result.track_id : undefined, trackIndex: input.track_index, slot: input.clip_index };
  }
  return undefined;
}

/**
 * The aim {track, slot, trackId, trackName} of the tool's track and slot
 * arguments in the set the model last saw, and the clip it saw there.
 * Throws when the model names a track that set does not hold.
 */
const seenAt = (input, chat, trackName, slotName) =>
  aimSeen(setSeenByModel(chat.messages, chat.contextSet, changeOf), track(input, trackName), slot(input, slotName));

/**
 * The aim of the tool's track argument in the set the model last saw, and
 * the device {index, id, name} it saw at device_index on that track. Throws
 * when the model names a track or a device that set does not hold.
 */
function deviceSeenAt(input, chat) {
  const { aim, clip, track: seen } = seenAt(input, chat);
  return { aim, clip, device: deviceSeen(seen, numberArg(input, "device_index", 0)) };
}

/**
 * Writes a tool's clip into the slot the model named, on the track it saw
 * at that index wherever Live has it now. With replace, only over the clip
 * the model saw there; a slot it saw empty is written only while it is.
 */
async function writeSeen(input, live, chat, name, length, notes, [trackName, slotName] = []) {
  const { aim, clip } = seenAt(input, chat, trackName, slotName);
  const replace = flagArg(input, "replace");
  try {
    return await live.createMidiClip(aim, name, length, notes, replace ? clip : undefined);
  } catch (error) {
    if (!replace || clip) throw error;
    // Else the model would ask again and again for a replace it never gets.
    const why = error instanceof Error ? error.message : String(error);
    throw new Error(`${why} (replace was not used: you last saw this slot empty; call get_set to see what is there now)`);
  }
}

/**
 * The clips the assistant wrote in this conversation and has not deleted
 * since, as the results of its write tools tell them: {trackIndex and slot
 * as addressed, trackName, trackId, clipId, name}, the identities as Live's
 * script gave them. The newest write to a slot stands for it.
 */
export function writtenClips(messages) {
  let clips = [];
  const sameSlot = (a, b) => a.slot === b.slot && (a.trackId !== undefined ? a.trackId === b.trackId : a.trackName === b.trackName);
  for (const { call, result } of answeredCalls(messages).answered) {
    const t = toolNamed(call.name);
    if (!t || !isObject(result)) continue;
    const input = callInput(t, call);
    if (t.wrote) {
      const written = clipWritten(result);
      const [trackIndex, slot] = t.wrote.map((name) => input[name]);
      if (!written || typeof written.trackName !== "string" || !Number.isInteger(slot)) continue;
      const clip = { trackIndex, slot, trackName: written.trackName, trackId: written.trackId, clipId: written.id, name: written.name };
      clips = [...clips.filter((c) => !sameSlot(c, clip)), clip];
    } else if (t.name === "delete_clip") {
      clips = clips.filter((c) => (typeof result.clip_id === "string"
        ? c.clipId !== result.clip_id
        : !(c.trackName === result.track && c.slot === input.clip_index && c.name === result.deleted)));
    }
  }
  return clips;
}

/**
 * delete_clip: only a clip the assistant wrote in this chat, on the track
 * the model saw at its index, sent with that clip's identity, so that Live
 * refuses when the slot holds any other clip, one of the same name or on a
 * track of the same name included. The track is found by its identity: the
 * producer may have inserted or moved tracks since.
 */
async function deleteWrittenClip(input, live, chat) {
  const { aim, track: seen } = seenAt(input, chat);
  const mine = writtenClips(chat.messages).filter((c) => c.slot === aim.slot);
  const clip = mine.find((c) => (c.trackId !== undefined ? c.trackId === seen.id : c.trackName === seen.name));
  if (!clip) {
    throw new Error(
      `You wrote no clip in this chat at track_index ${aim.track} (${seen.name}), clip_index ${aim.slot}, so nothing was deleted: delete_clip deletes only clips you wrote in this chat. Leave other clips to the producer.`,
    );
  }
  const reply = await live.deleteClip(aim, { id: clip.clipId, name: clip.name });
  return { ...(isObject(reply) ? reply : {}), track_id: clip.trackId, clip_id: clip.clipId };
}

/**
 * The riser's envelopes go into the clip it has just written. When Live
 * refuses them, the clip stays written and the result says both.
 */
async function writeRiser(input, live, chat) {
  const pitch = numberWithin("riser", input, "pitch", { low: 0, high: 127 }, 60);
  const bars = numberWithin("riser", input, "bars", { low: 0.25, high: 16, unit: " bars" }, 4);
  const made = riser({ bars, beatsPerBar, pitch });
  // The device is checked before anything is written.
  const { aim, device } = input.device_index === undefined ? {} : deviceSeenAt(input, chat);
  const written = await writeSeen(input, live, chat, stringArg(input, "name", "Riser"), made.length, made.notes);
  if (device === undefined) return { written, envelopes: 0 };
  const clip = clipWritten(isObject(written) ? written : {});
  try {
    await live.writeEnvelope({ ...aim, clipId: clip?.id }, device, made.ramp);
  } catch (error) {
    const why = error instanceof Error ? error.message : String(error);
    return { written, envelopes: 0, envelope_failed: `${why}; the clip was written without it` };
  }
  return { written, envelopes: 1 };
}

// Longer than sixteen bars of 4/4 is no chord but a typing slip; the voicing's own bound.
const maxChordBeats = 64;

/**
 * Throws, naming the first, when a chord of the progression is not one the
 * key and scale have or its beat count (after ":") is out of range: the
 * clip would otherwise go without it.
 */
function checkChords(chords, key, scale) {
  const again = "so nothing was done. Call it again with roman numerals of the scale (list_progressions gives them).";
  if (chords.length === 0) throw new Error(`chord_progression: chords is empty, ${again}`);
  for (const entry of chords) {
    const [symbol, count] = typeof entry === "string" ? entry.split(":") : [];
    if (!parseRoman(symbol, key, scale)) throw new Error(`chord_progression: ${JSON.stringify(entry)} is no chord of the key and scale, ${again}`);
    const beats = count === undefined || count.trim() === "" ? 4 : Number(count);
    if (!(beats > 0 && beats <= maxChordBeats)) {
      throw new Error(`chord_progression: the beats of ${JSON.stringify(entry)} must be more than 0 and at most ${maxChordBeats}, so nothing was done.`);
    }
  }
}

const TOOLS = [
  tool(
    "get_set",
    "The Live set: tempo, time signature, transport, every track with its devices, the session clips on each track, scenes and locators. Call this first.",
    [],
    [],
    async (input, live) => {
      const [session, tracks, clips, scenes, locators] = await Promise.all([
        live.getSessionInfo(), live.getTracks(), live.getClips(), live.getScenes(), live.getLocators(),
      ]);
      return { session, tracks, clips, scenes, locators };
    },
  ),
  tool(
    "get_clip_notes",
    "The MIDI notes of a session clip (pitch, start in beats, duration, velocity).",
    [["track_index", "integer"], ["clip_index", "integer"]],
    ["track_index", "clip_index"],
    (input, live) => live.getClipNotes(at(input)),
  ),
  tool(
    "write_clip",
    "Create a MIDI clip in a session slot from explicit notes. Refuses to overwrite unless replace is true. Notes: [{pitch, start, duration, velocity}] in beats.",
    [["track_index", "integer"], ["clip_index", "integer"], ["name", "string"], ["length", "number"], ["replace", "boolean"], ["notes", "array"]],
    ["track_index", "clip_index", "length", "notes"],
    (input, live, chat) =>
      writeSeen(
        input, live, chat, stringArg(input, "name", "Velorin"),
        numberWithin("write_clip", input, "length", { low: 0, high: MAX_CLIP_BEATS, aboveLow: true, unit: " beats" }, 4),
        checkedNotes("write_clip", listArg(input, "notes", [])),
      ),
    writesClip(),
  ),
  tool(
    "arp_from_clip",
    "Arpeggiate the chords in a source clip into a new clip on a target track. mode: up, down, updown, downup, random, asplayed. rate in beats (0.0625-4, 0.25 = sixteenths). octaves 0-4, gate 0.05-1, swing 0-1.",
    [
      ["source_track", "integer"], ["source_clip", "integer"], ["target_track", "integer"], ["target_clip", "integer"],
      ["mode", "string"], ["rate", "number"], ["octaves", "integer"], ["gate", "number"], ["swing", "number"],
      ["name", "string"], ["replace", "boolean"],
    ],
    ["source_track", "source_clip", "target_track", "target_clip"],
    async (input, live, chat) => {
      const within = (name, low, high, fallback) => numberWithin("arp_from_clip", input, name, { low, high }, fallback);
      const settings = {
        mode: oneOf("arp_from_clip", input, "mode", ARP_MODES.map((m) => m.id), "up"),
        rate: within("rate", 0.0625, 4, 0.25),
        octaves: within("octaves", 0, 4, 1),
        gate: within("gate", 0.05, 1, 0.8),
        swing: within("swing", 0, 1, 0),
        accent: within("accent", 0, 1, 0.3),
        feel: numberArg(input, "feel", 0.3),
      };
      // The source the model saw, on the track it saw.
      const { aim: from, clip: seenSource } = seenAt(input, chat, "source_track", "source_clip");
      const source = await live.readClipNotes(from.track, from.slot, { trackId: from.trackId, trackName: from.trackName, clipId: seenSource?.id });
      const length = Math.max(0, Math.min(source.length, MAX_CLIP_BEATS));
      const notes = arpeggiate(source.notes, { ...settings, length });
      const written = await writeSeen(input, live, chat, stringArg(input, "name", "Arp"), length, notes, ["target_track", "target_clip"]);
      return length === source.length
        ? written
        : { written, changed: `The source clip is ${source.length} beats; the arp covers its first ${length}, the longest clip written.` };
    },
    { ...writesClip("target_track", "target_clip"), unlisted: [["accent", "number"], ["feel", "number"]] },
  ),
  tool(
    "drum_fill",
    "Write a drum fill clip on a drum track, in the track's own Drum Rack pad map. length in beats (1, 2 or 4), intensity 0-1, style snare|toms|mixed|hats, crash_out for a crash on the downbeat after.",
    [
      ["track_index", "integer"], ["clip_index", "integer"], ["length", "number"], ["intensity", "number"], ["style", "string"],
      ["crash_out", "boolean"], ["name", "string"], ["replace", "boolean"], ["seed", "integer"],
    ],
    ["track_index", "clip_index"],
    async (input, live, chat) => {
      // The clip holds the fill to the next whole beat, and a beat more for the crash to ring.
      const length = numberWithin("drum_fill", input, "length", { low: 0.5, high: 8, unit: " beats" }, 4);
      const intensity = numberWithin("drum_fill", input, "intensity", { low: 0, high: 1 }, 0.7);
      const crashOut = unlessFalse(input, "crash_out");
      const kit = await live.readDrumKit(seenAt(input, chat).aim);
      const notes = drumFill(kit, {
        length,
        intensity,
        style: stringArg(input, "style", "mixed"),
        crashOut,
        seed: numberArg(input, "seed", 7),
      });
      return writeSeen(input, live, chat, stringArg(input, "name", "Fill"), Math.ceil(length) + (crashOut ? 1 : 0), notes);
    },
    writesClip(),
  ),
  tool(
    "drum_break",
    "Write a break clip on a drum track: the groove thins (keep: hats|kick|silence) for some bars, then a re-entry fill.",
    [
      ["track_index", "integer"], ["clip_index", "integer"], ["bars", "integer"], ["keep", "string"], ["reentry_fill", "number"],
      ["name", "string"], ["replace", "boolean"],
    ],
    ["track_index", "clip_index", "bars"],
    async (input, live, chat) => {
      const bars = numberWithin("drum_break", input, "bars", { low: 1, high: 64 }, 2);
      const keep = oneOf("drum_break", input, "keep", ["hats", "kick", "silence"], "hats");
      const reentryFill = numberWithin("drum_break", input, "reentry_fill", { low: 0, high: 4, unit: " beats" }, 2);
      const kit = await live.readDrumKit(seenAt(input, chat).aim);
      const notes = drumBreak({ bars, beatsPerBar, keep, reentryFill, kit });
      return writeSeen(input, live, chat, stringArg(input, "name", "Break"), breakBars(bars) * beatsPerBar + 1, notes);
    },
    writesClip(),
  ),
  tool(
    "chord_progression",
    "Write a chord clip for a progression in a key. Either progression_id from list_progressions, or roman numerals like ['i','bVI','bIII','bVII']. key 0-11 (C=0), scale id from list_scales, beats_per_chord.",
    [
      ["track_index", "integer"], ["clip_index", "integer"], ["key", "integer"], ["scale", "string"], ["progression_id", "string"],
      ["chords", "array"], ["beats_per_chord", "number"], ["with_bass", "boolean"], ["name", "string"], ["replace", "boolean"],
    ],
    ["track_index", "clip_index", "key", "scale"],
    async (input, live, chat) => {
      const scale = scaleById(oneOf("chord_progression", input, "scale", SCALES.map((sc) => sc.id), "major"));
      const key = numberWithin("chord_progression", input, "key", { low: 0, high: 11 }, 0);
      const perChord = numberWithin("chord_progression", input, "beats_per_chord", { low: 0, high: maxChordBeats, aboveLow: true, unit: " beats" }, 4);
      const progression = input.progression_id === undefined
        ? { name: "Custom", chords: listArg(input, "chords", ["I", "V", "vi", "IV"]) }
        : PROGRESSIONS.find((p) => p.id === oneOf("chord_progression", input, "progression_id", PROGRESSIONS.map((p) => p.id)));
      checkChords(progression.chords, key, scale);
      const clip = chordProgression(progression, key, scale, perChord, 60, unlessFalse(input, "with_bass"));
      const written = await writeSeen(input, live, chat, stringArg(input, "name", progression.name), clip.length, clip.notes);
      return { written, chords: clip.chords.map((c) => c.name) };
    },
    writesClip(),
  ),
  tool(
    "list_progressions",
    "Progressions that fit a scale, optionally a style first (pop, house, techno, lo-fi, trap, cinematic, r&b, drum & bass, ambient), with the diatonic chords of the key.",
    [["key", "integer"], ["scale", "string"], ["style", "string"]],
    ["key", "scale"],
    async (input) => {
      const scale = scaleById(stringArg(input, "scale", "major"));
      const chords = diatonicChords(normaliseKey(numberArg(input, "key", 0)), scale, true);
      return {
        chords: chords.map((c) => `${c.roman} ${c.name}`),
        progressions: progressionsFor(scale, stringArg(input, "style") || undefined).map(({ id, name, style, chords: symbols, hint }) => ({
          id, name, style, chords: symbols, hint,
        })),
      };
    },
  ),
  tool("list_scales", "The scale ids Velorin knows.", [], [], async () => SCALES.map(({ id, name }) => ({ id, name }))),
  tool(
    "riser",
    "Write a riser: one held note in a clip on the target track and, if device_index is given, clip envelopes that open that device's Frequency over the span. bars to rise, ending on the drop.",
    [
      ["track_index", "integer"], ["clip_index", "integer"], ["bars", "number"], ["pitch", "integer"], ["device_index", "integer"],
      ["name", "string"], ["replace", "boolean"],
    ],
    ["track_index", "clip_index", "bars"],
    writeRiser,
    writesClip(),
  ),
  tool(
    "smooth_join",
    "Ease a device parameter across a section join inside a clip: an S-curve from `from` to `to` over `before` + `after` beats, written as a clip envelope.",
    [
      ["track_index", "integer"], ["clip_index", "integer"], ["device_index", "integer"], ["parameter", "string"],
      ["from", "number"], ["to", "number"], ["before", "number"], ["after", "number"],
    ],
    ["track_index", "clip_index", "device_index", "parameter", "from", "to"],
    (input, live, chat) => {
      const parameter = stringArg(input, "parameter");
      const span = (name) => numberWithin("smooth_join", input, name, { low: 0, high: 32, unit: " beats" }, 4);
      const [ramp] = smoothJoin({
        before: span("before"),
        after: span("after"),
        moves: [{ parameter, from: numberArg(input, "from", 0), to: numberArg(input, "to", 1) }],
      });
      // Into the clip the model saw there, on the track and device it saw.
      const { aim, clip, device } = deviceSeenAt(input, chat);
      // Never into a clip put there since: an empty slot seen has no clip of the model's to ease.
      if (!clip) {
        throw new Error(`smooth_join: there was no clip at track_index ${aim.track}, clip_index ${aim.slot} in the set you last read, so nothing was done: call get_set.`);
      }
      return live.writeEnvelope(typeof clip.id === "string" ? { ...aim, clipId: clip.id } : aim, device, ramp);
    },
    changes,
  ),
  tool(
    "fire_clip",
    "Play (or stop) a session clip so the user can hear it.",
    [["track_index", "integer"], ["clip_index", "integer"], ["stop", "boolean"]],
    ["track_index", "clip_index"],
    (input, live, chat) => {
      const { aim, clip } = seenAt(input, chat);
      const stop = flagArg(input, "stop");
      // Plays only the clip the model saw there, never one put there since.
      return live.fireClip(!stop && typeof clip?.id === "string" ? { ...aim, clipId: clip.id } : aim, stop);
    },
    changes,
  ),
  tool(
    "delete_clip",
    "Delete a session clip the assistant wrote in this chat and the user does not want. Clips the assistant did not write in this chat cannot be deleted.",
    [["track_index", "integer"], ["clip_index", "integer"]],
    ["track_index", "clip_index"],
    deleteWrittenClip,
    changes,
  ),
  tool(
    "set_device_parameter",
    "Set one parameter on a device (by name or index) to a value in its own units.",
    [["track_index", "integer"], ["device_index", "integer"], ["parameter", "string"], ["value", "number"]],
    ["track_index", "device_index", "parameter", "value"],
    async (input, live, chat) => {
      const { aim, device } = deviceSeenAt(input, chat);
      const value = numberArg(input, "value", 0);
      const reply = await live.setDeviceParameter(aim, device, stringArg(input, "parameter"), value);
      // Live keeps a value within the parameter's range, in its steps.
      const set = isObject(reply) ? reply.value : undefined;
      return typeof set === "number" && Math.abs(set - value) > 1e-6 * Math.max(1, Math.abs(value))
        ? { ...reply, changed: `value ${value} lies outside the parameter's range or between its steps; Live set ${set}.` }
        : reply;
    },
    changes,
  ),
  tool(
    "load_device",
    "Load one of Live's own audio effects (by exact browser name, e.g. 'Auto Filter', 'Reverb', 'EQ Eight') onto a track.",
    [["track_index", "integer"], ["name", "string"]],
    ["track_index", "name"],
    (input, live, chat) => live.loadDevice(seenAt(input, chat).aim, stringArg(input, "name", "Auto Filter")),
    changes,
  ),
  tool(
    "transport",
    "Start or stop Live's transport, optionally from a beat position.",
    [["play", "boolean"], ["beats", "number"]],
    [],
    async (input, live) => {
      const beats = numberWithin("transport", input, "beats", { low: 0, high: MAX_SONG_BEATS, unit: " beats" }, undefined);
      if (beats !== undefined) await live.setSongTime(beats);
      return input.play === false ? live.stopPlayback() : live.startPlayback();
    },
    changes,
  ),
];

/** The JSON Schema of a tool's input as the service takes it. */
function inputSchema({ properties, required }) {
  const schema = { type: "object", properties: Object.fromEntries(properties.map(([name, type]) => [name, { type }])) };
  if (required.length > 0) schema.required = [...required];
  return schema;
}

/** The input as the tool reads it: checked for a tool that changes the set, else read as far as it can be. */
function toolInput(t, input) {
  const properties = [...t.properties, ...t.unlisted];
  return t.changes ? checkedInput(t.name, properties, t.required, input) : readableInput(properties, input);
}

/**
 * The tools of TOOLS, built afresh, each {name, description, input_schema, run};
 * `run(input, chat)` sends its Live commands through `live` (the page's, from
 * createLiveCommands) and resolves to a JSON-serialisable result or rejects
 * with the failure. `chat.messages` is the conversation so far, the results
 * of the tool calls before this one included. `contextSet` is the SetModel
 * the page described to the model with the user's message: the indices the
 * model takes from it are checked against it.
 */
export function assistantTools(live, contextSet = undefined) {
  return TOOLS.map((t) => ({
    name: t.name,
    description: t.description,
    input_schema: inputSchema(t),
    run: async (input, chat = { messages: [] }) => t.run(toolInput(t, inputObject(input)), live, { ...chat, contextSet }),
  }));
}
