// The assistant's tools: what the model may ask the page to do in Live, with
// the words and schemas the model is sent. Every number passes the music
// modules' own bounds before it reaches a generator, so a tool input cannot
// ask for an endless clip or a key that matches no tone.
import { MAX_CLIP_BEATS, arpeggiate } from "../music/arpeggio.js";
import { breakBars, drumBreak, drumFill, fillBeats } from "../music/drums.js";
import { SCALES, diatonicChords, normaliseKey, scaleById } from "../music/harmony.js";
import { clamp } from "../music/notes.js";
import { PROGRESSIONS, progressionsFor } from "../music/progressions.js";
import { riser, smoothJoin } from "../music/ramps.js";
import { chordProgression } from "../music/voicing.js";
import { isObject, text } from "../lib/replies.js";
import {
  checkedInput, checkedNotes, flagArg, inputObject, listArg, numberArg, numberWithin, readableInput, stringArg, unlessFalse,
} from "./toolInput.js";

const beatsPerBar = 4;

const track = (input, name = "track_index") => numberArg(input, name, 0);
const slot = (input, name = "clip_index") => numberArg(input, name, 0);
const at = (input, trackName, slotName) => ({ track: track(input, trackName), slot: slot(input, slotName) });

/**
 * One tool: `properties` in schema order as [name, type], `required` the
 * names the model must send, `run(input, live, chat)` with `live` the page's
 * Live commands (lib/liveCommands.js) and `chat` what the tool may know of
 * the conversation ({messages}). `options`: `changes` for a tool that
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

/** A tool result's JSON, or undefined for a failure or a text that is not JSON. */
function resultOf(block) {
  if (typeof block.content !== "string" || block.content.startsWith("Error:")) return undefined;
  try {
    return JSON.parse(block.content);
  } catch {
    return undefined;
  }
}

/**
 * The clips the assistant wrote in this conversation and has not deleted
 * since, as the results of its write tools tell them: {trackIndex and slot
 * as addressed, trackName, name}. The newest write to a slot stands for it.
 */
export function writtenClips(messages) {
  const calls = new Map();
  let clips = [];
  for (const message of messages) {
    if (!Array.isArray(message?.content)) continue;
    for (const block of message.content) {
      if (block?.type === "tool_use") calls.set(block.id, block);
      if (block?.type !== "tool_result") continue;
      const call = calls.get(block.tool_use_id);
      const t = call && toolNamed(call.name);
      const result = t && resultOf(block);
      if (!isObject(result)) continue;
      const input = readableInput(t.properties, inputObject(call.input));
      if (t.wrote) {
        const written = isObject(result.written) ? result.written : result;
        const [trackIndex, slot] = t.wrote.map((name) => input[name]);
        if (typeof written.track !== "string" || typeof written.clip !== "string" || !Number.isInteger(slot)) continue;
        const clip = { trackIndex, slot, trackName: written.track, name: written.clip };
        clips = [...clips.filter((c) => !(c.trackName === clip.trackName && c.slot === slot)), clip];
      } else if (t.name === "delete_clip") {
        clips = clips.filter((c) => !(c.trackName === result.track && c.slot === input.clip_index && c.name === result.deleted));
      }
    }
  }
  return clips;
}

/**
 * delete_clip: only a clip the assistant wrote in this chat, sent with its
 * name, so that Live refuses when the slot holds any other clip. The track is
 * the one of the name it had when the clip was written: the producer may have
 * inserted or moved tracks since, and the index the model remembers may now
 * be another track's.
 */
async function deleteWrittenClip(input, live, chat) {
  const { track: trackIndex, slot } = at(input);
  const reply = await live.getTracks();
  const tracks = (Array.isArray(reply?.tracks) ? reply.tracks : []).filter(isObject);
  const here = text(tracks.find((t) => t.index === trackIndex)?.name, undefined);
  const mine = writtenClips(chat.messages).filter((c) => c.slot === slot);
  const clip = mine.find((c) => c.trackName === here) ?? mine.find((c) => c.trackIndex === trackIndex);
  if (!clip) {
    const where = here === undefined ? `track_index ${trackIndex}` : `track_index ${trackIndex} (${here})`;
    throw new Error(
      `You wrote no clip in this chat at ${where}, clip_index ${slot}, so nothing was deleted: delete_clip deletes only clips you wrote in this chat. Leave other clips to the producer.`,
    );
  }
  let target = trackIndex;
  if (here !== clip.trackName) {
    const named = tracks.filter((t) => t.name === clip.trackName);
    if (named.length !== 1) {
      throw new Error(
        named.length === 0
          ? `No track is called ${clip.trackName} any more, so "${clip.name}" was not deleted.`
          : `${named.length} tracks are called ${clip.trackName}, so "${clip.name}" was not deleted.`,
      );
    }
    target = named[0].index;
  }
  return live.deleteClip({ track: target, slot }, clip.name, clip.trackName);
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
    (input, live) => {
      const length = numberWithin("write_clip", input, "length", { low: 0, high: MAX_CLIP_BEATS, aboveLow: true, unit: " beats" }, 4);
      const notes = checkedNotes("write_clip", listArg(input, "notes", []));
      return live.createMidiClip(at(input), stringArg(input, "name", "Velorin"), length, notes, flagArg(input, "replace"));
    },
    writesClip(),
  ),
  tool(
    "arp_from_clip",
    "Arpeggiate the chords in a source clip into a new clip on a target track. mode: up, down, updown, downup, random, asplayed. rate in beats (0.25 = sixteenths). octaves 0-3, gate 0.05-1.",
    [
      ["source_track", "integer"], ["source_clip", "integer"], ["target_track", "integer"], ["target_clip", "integer"],
      ["mode", "string"], ["rate", "number"], ["octaves", "integer"], ["gate", "number"], ["swing", "number"],
      ["name", "string"], ["replace", "boolean"],
    ],
    ["source_track", "source_clip", "target_track", "target_clip"],
    async (input, live) => {
      const source = await live.readClipNotes(track(input, "source_track"), slot(input, "source_clip"));
      const length = clamp(source.length, 0, MAX_CLIP_BEATS);
      const notes = arpeggiate(source.notes, {
        mode: stringArg(input, "mode", "up"),
        rate: numberArg(input, "rate", 0.25),
        octaves: numberArg(input, "octaves", 1),
        gate: numberArg(input, "gate", 0.8),
        swing: numberArg(input, "swing", 0),
        accent: numberArg(input, "accent", 0.3),
        feel: numberArg(input, "feel", 0.3),
        length,
      });
      return live.createMidiClip(
        at(input, "target_track", "target_clip"), stringArg(input, "name", "Arp"), length, notes, flagArg(input, "replace"),
      );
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
    async (input, live) => {
      const kit = await live.readDrumKit(track(input));
      // The clip holds the fill as drumFill bounds it, to the next whole beat,
      // and a beat more for the crash to ring.
      const length = fillBeats(numberArg(input, "length", 4));
      const crashOut = unlessFalse(input, "crash_out");
      const notes = drumFill(kit, {
        length,
        intensity: numberArg(input, "intensity", 0.7),
        style: stringArg(input, "style", "mixed"),
        crashOut,
        seed: numberArg(input, "seed", 7),
      });
      return live.createMidiClip(
        at(input), stringArg(input, "name", "Fill"), Math.ceil(length) + (crashOut ? 1 : 0), notes, flagArg(input, "replace"),
      );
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
    async (input, live) => {
      const kit = await live.readDrumKit(track(input));
      const bars = numberArg(input, "bars", 2);
      const notes = drumBreak({
        bars, beatsPerBar, keep: stringArg(input, "keep", "hats"), reentryFill: numberArg(input, "reentry_fill", 2), kit,
      });
      return live.createMidiClip(
        at(input), stringArg(input, "name", "Break"), breakBars(bars) * beatsPerBar + 1, notes, flagArg(input, "replace"),
      );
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
    async (input, live) => {
      const scale = scaleById(stringArg(input, "scale", "major"));
      const progression = PROGRESSIONS.find((p) => p.id === input.progression_id) ?? {
        name: "Custom",
        chords: listArg(input, "chords", ["I", "V", "vi", "IV"]),
      };
      const clip = chordProgression(
        progression, normaliseKey(numberArg(input, "key", 0)), scale, numberArg(input, "beats_per_chord", 4), 60,
        unlessFalse(input, "with_bass"),
      );
      const written = await live.createMidiClip(
        at(input), stringArg(input, "name", progression.name), clip.length, clip.notes, flagArg(input, "replace"),
      );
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
    async (input, live) => {
      const pitch = numberWithin("riser", input, "pitch", { low: 0, high: 127 }, 60);
      const made = riser({ bars: numberArg(input, "bars", 4), beatsPerBar, pitch });
      const written = await live.createMidiClip(
        at(input), stringArg(input, "name", "Riser"), made.length, made.notes, flagArg(input, "replace"),
      );
      const device = numberArg(input, "device_index", undefined);
      if (device === undefined) return { written, envelopes: 0 };
      await live.writeEnvelope(at(input), device, made.ramp);
      return { written, envelopes: 1 };
    },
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
    (input, live) => {
      const parameter = stringArg(input, "parameter");
      const [ramp] = smoothJoin({
        before: numberArg(input, "before", 4),
        after: numberArg(input, "after", 4),
        moves: [{ parameter, from: numberArg(input, "from", 0), to: numberArg(input, "to", 1) }],
      });
      return live.writeEnvelope(at(input), numberArg(input, "device_index", 0), ramp);
    },
    changes,
  ),
  tool(
    "fire_clip",
    "Play (or stop) a session clip so the user can hear it.",
    [["track_index", "integer"], ["clip_index", "integer"], ["stop", "boolean"]],
    ["track_index", "clip_index"],
    (input, live) => live.fireClip(at(input), flagArg(input, "stop")),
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
    (input, live) =>
      live.setDeviceParameter(
        track(input), numberArg(input, "device_index", 0), stringArg(input, "parameter"), numberArg(input, "value", 0),
      ),
    changes,
  ),
  tool(
    "load_device",
    "Load one of Live's own audio effects (by exact browser name, e.g. 'Auto Filter', 'Reverb', 'EQ Eight') onto a track.",
    [["track_index", "integer"], ["name", "string"]],
    ["track_index", "name"],
    (input, live) => live.loadDevice(track(input), stringArg(input, "name", "Auto Filter")),
    changes,
  ),
  tool(
    "transport",
    "Start or stop Live's transport, optionally from a beat position.",
    [["play", "boolean"], ["beats", "number"]],
    [],
    async (input, live) => {
      const beats = numberArg(input, "beats", undefined);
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
 * of the tool calls before this one included.
 */
export function assistantTools(live) {
  return TOOLS.map((t) => ({
    name: t.name,
    description: t.description,
    input_schema: inputSchema(t),
    run: async (input, chat = { messages: [] }) => t.run(toolInput(t, inputObject(input)), live, chat),
  }));
}
