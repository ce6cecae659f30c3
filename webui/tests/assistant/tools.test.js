// The tools: what the model is sent about them, and what each sends
// to Live for a given input, run against the preview's Live set through a
// link that records every command. The model has seen that set as the page
// described it; the identities of what it saw, which the tools add to their
// requests, are left out of the record here and tested on their own.
import { describe, expect, it } from "vitest";
import { runAssistant } from "../../src/assistant/runAssistant.js";
import { assistantTools } from "../../src/assistant/tools.js";
import { createLiveCommands } from "../../src/lib/liveCommands.js";
import { setModelFrom } from "../../src/lib/setModel.js";
import { GM_DRUM_KIT } from "../../src/music/drums.js";
import { createPreviewSet } from "../../src/preview/previewSet.js";
import { createLiveStandIn } from "../browser/liveStandIn.js";
import { createMessagesStandIn, textReply, toolReply } from "./messagesStandIn.js";

const identityKeys = new Set(["track_id", "track_name", "clip_id", "device_id"]);
const withoutIdentities = (params) => Object.fromEntries(Object.entries(params).filter(([key]) => !identityKeys.has(key)));

/**
 * A link over the preview set (no delay); `sent` lists [type, params]
 * without identities, `seen()` is the set as the page describes it to the model.
 */
function recordingLink(fail = () => undefined) {
  const set = createPreviewSet();
  const sent = [];
  return {
    sent,
    seen: () => setModelFrom(set.run("get_session_info", {}), set.run("get_tracks", {}), set.run("get_clips", {}), {}, 0),
    async linkCommand(type, params = {}) {
      sent.push([type, withoutIdentities(params)]);
      const failure = fail(type);
      if (failure !== undefined) return failure;
      try {
        return { ok: true, rttMs: 0, error: "", result: set.run(type, params) };
      } catch (error) {
        return { ok: false, rttMs: 0, error: error.message, result: undefined };
      }
    },
  };
}

async function runTool(name, input, link = recordingLink()) {
  const found = assistantTools(createLiveCommands(link), link.seen?.()).find((t) => t.name === name);
  const result = await found.run(input);
  return { result, sent: link.sent, link };
}

const created = (sent) => sent.filter(([type]) => type === "create_midi_clip").map(([, p]) => p);
const createdShape = (p) => ({ track_index: p.track_index, clip_index: p.clip_index, name: p.name, length: p.length, replace: p.replace });

describe("what the model is sent", () => {
  const tools = assistantTools(createLiveCommands(recordingLink()));

  it("lists the tools in order, each with its properties, their types and the required ones", () => {
    const shape = tools.map(({ name, input_schema: s }) => [
      name,
      Object.entries(s.properties).map(([p, { type }]) => `${p}:${type}`).join(" "),
      s.required ?? null,
    ]);
    expect(shape).toEqual([
      ["get_set", "", null],
      ["get_clip_notes", "track_index:integer clip_index:integer", ["track_index", "clip_index"]],
      ["write_clip", "track_index:integer clip_index:integer name:string length:number replace:boolean notes:array",
        ["track_index", "clip_index", "length", "notes"]],
      ["arp_from_clip",
        "source_track:integer source_clip:integer target_track:integer target_clip:integer mode:string rate:number octaves:integer gate:number swing:number name:string replace:boolean",
        ["source_track", "source_clip", "target_track", "target_clip"]],
      ["drum_fill",
        "track_index:integer clip_index:integer length:number intensity:number style:string crash_out:boolean name:string replace:boolean seed:integer",
        ["track_index", "clip_index"]],
      ["drum_break", "track_index:integer clip_index:integer bars:integer keep:string reentry_fill:number name:string replace:boolean",
        ["track_index", "clip_index", "bars"]],
      ["chord_progression",
        "track_index:integer clip_index:integer key:integer scale:string progression_id:string chords:array beats_per_chord:number with_bass:boolean name:string replace:boolean",
        ["track_index", "clip_index", "key", "scale"]],
      ["list_progressions", "key:integer scale:string style:string", ["key", "scale"]],
      ["list_scales", "", null],
      ["riser", "track_index:integer clip_index:integer bars:number pitch:integer device_index:integer name:string replace:boolean",
        ["track_index", "clip_index", "bars"]],
      ["smooth_join", "track_index:integer clip_index:integer device_index:integer parameter:string from:number to:number before:number after:number",
        ["track_index", "clip_index", "device_index", "parameter", "from", "to"]],
      ["fire_clip", "track_index:integer clip_index:integer stop:boolean", ["track_index", "clip_index"]],
      ["delete_clip", "track_index:integer clip_index:integer", ["track_index", "clip_index"]],
      ["set_device_parameter", "track_index:integer device_index:integer parameter:string value:number",
        ["track_index", "device_index", "parameter", "value"]],
      ["load_device", "track_index:integer name:string", ["track_index", "name"]],
      ["transport", "play:boolean beats:number", null],
    ]);
    expect(tools.find((t) => t.name === "get_set").input_schema).toEqual({ type: "object", properties: {} });
    expect(tools.every((t) => t.input_schema.type === "object")).toBe(true);
  });

  it.each([
    ["get_set", "The Live set: tempo, time signature, transport, every track with its devices, the session clips on each track, scenes and locators. Call this first."],
    ["drum_fill", "Write a drum fill clip on a drum track, in the track's own Drum Rack pad map. length in beats (1, 2 or 4), intensity 0-1, style snare|toms|mixed|hats, crash_out for a crash on the downbeat after."],
    ["smooth_join", "Ease a device parameter across a section join inside a clip: an S-curve from `from` to `to` over `before` + `after` beats, written as a clip envelope."],
    ["list_scales", "The scale ids Velorin knows."],
  ])("describes %s in its own words", (name, description) => {
    expect(tools.find((t) => t.name === name).description).toBe(description);
  });

  it("builds the list afresh each time", () => {
    const live = createLiveCommands(recordingLink());
    expect(assistantTools(live)).not.toBe(assistantTools(live));
    expect(assistantTools(live)[0]).not.toBe(assistantTools(live)[0]);
  });
});

describe("the commands each tool sends", () => {
  it.each([
    ["get_clip_notes", {}, [["get_clip_notes", { track_index: 0, clip_index: 0 }]]],
    ["fire_clip", { track_index: 1, clip_index: 0 }, [["fire_clip", { track_index: 1, clip_index: 0, stop: false }]]],
    ["fire_clip", { track_index: 1, clip_index: 0, stop: true }, [["fire_clip", { track_index: 1, clip_index: 0, stop: true }]]],
    ["set_device_parameter", { track_index: 1, device_index: 1, parameter: "Frequency", value: 440 },
      [["set_device_parameter", { track_index: 1, device_index: 1, parameter: "Frequency", value: 440 }]]],
    ["load_device", { track_index: 3, name: "Reverb" }, [["load_device", { track_index: 3, name: "Reverb" }]]],
    ["transport", {}, [["start_playback", {}]]],
    ["transport", { beats: 16, play: false }, [["set_song_time", { beats: 16 }], ["stop_playback", {}]]],
  ])("%s %j", async (name, input, commands) => {
    const { sent } = await runTool(name, input);
    expect(sent).toEqual(commands);
  });

  it("get_set sends its five reads together and answers their results", async () => {
    const { result, sent } = await runTool("get_set", {});
    expect(sent.map(([type]) => type)).toEqual(["get_session_info", "get_tracks", "get_clips", "get_scenes", "get_locators"]);
    expect(Object.keys(result)).toEqual(["session", "tracks", "clips", "scenes", "locators"]);
    expect(result.locators.locators[0]).toEqual({ name: "Drop", time: 64 });
  });

  it("get_set fails when one read fails", async () => {
    const link = recordingLink((type) => (type === "get_scenes" ? { ok: false, error: "" } : undefined));
    await expect(runTool("get_set", {}, link)).rejects.toThrow("get_scenes failed");
  });

  it("write_clip writes the notes with five fields each, as Velorin by default", async () => {
    const notes = [{ pitch: 60, start: 0, duration: 1, velocity: 90, extra: 1 }, { pitch: 64, start: -0.5, duration: 0.25 }];
    const { result, sent } = await runTool("write_clip", { track_index: 3, clip_index: 2, length: 4, notes });
    expect(created(sent)).toEqual([{
      track_index: 3, clip_index: 2, name: "Velorin", length: 4, replace: false,
      notes: [{ pitch: 60, start: 0, duration: 1, velocity: 90, mute: false }, { pitch: 64, start: -0.5, duration: 0.25, velocity: 100, mute: false }],
    }]);
    expect(withoutIdentities(result)).toEqual({ track: "Lead", clip_index: 2, clip: "Velorin", length: 4 });
  });

  it("write_clip into an occupied slot without replace fails with Live's refusal", async () => {
    await expect(runTool("write_clip", { track_index: 0, clip_index: 0, length: 4, notes: [] })).rejects.toThrow(
      'Slot 1 on Kick already has "Four on the floor"; set replace to overwrite',
    );
  });

  it("arp_from_clip steps up the source chords in sixteenths over the source clip's length", async () => {
    const { sent } = await runTool("arp_from_clip", { source_track: 2, source_clip: 0, target_track: 3, target_clip: 1 });
    expect(sent[0]).toEqual(["get_clip_notes", { track_index: 2, clip_index: 0 }]);
    const [clip] = created(sent);
    expect(createdShape(clip)).toEqual({ track_index: 3, clip_index: 1, name: "Arp", length: 16, replace: false });
    expect(clip.notes).toHaveLength(64);
    expect(clip.notes.slice(0, 7).map((n) => n.pitch)).toEqual([57, 60, 64, 69, 72, 76, 57]);
    expect(clip.notes[0].duration).toBeCloseTo(0.2);
  });

  it.each([
    ["defaults: 4 beats and a crash", 5, {}, true],
    ["length 2, crash_out absent", 3, { length: 2 }, true],
    ["length 2, crash_out false", 2, { length: 2, crash_out: false }, false],
    ["length 2.5: to the next whole beat", 4, { length: 2.5 }, true],
    ["the longest fill", 9, { length: 8 }, true],
    ["length as text that spells a number", 3, { length: "2" }, true],
  ])("drum_fill with %s writes a clip of %d beats", async (_, length, input, crash) => {
    const { sent } = await runTool("drum_fill", { track_index: 0, clip_index: 1, ...input });
    expect(sent.slice(0, 2)).toEqual([["get_tracks", {}], ["get_drum_pads", { track_index: 0, device_index: 0 }]]);
    const [clip] = created(sent);
    expect(createdShape(clip)).toEqual({ track_index: 0, clip_index: 1, name: "Fill", length, replace: false });
    expect(clip.notes.some((n) => n.pitch === 49)).toBe(crash);
    expect(clip.notes.every((n) => n.start + n.duration <= length)).toBe(true);
  });

  it("drum_fill refuses a style it does not know", async () => {
    await expect(runTool("drum_fill", { track_index: 0, clip_index: 1, style: "jazz" })).rejects.toThrow('Unknown fill style "jazz"');
  });

  it.each([
    ["a track without a Drum Rack", 1, undefined, ["get_tracks"]],
    ["a failing read of the tracks", 0, "get_tracks", ["get_tracks"]],
    ["a failing read of the pads", 0, "get_drum_pads", ["get_tracks", "get_drum_pads"]],
  ])("drum_fill plays the General MIDI kit on %s", async (_, track, failing, reads) => {
    const link = recordingLink((type) => (type === failing ? null : undefined));
    const { sent } = await runTool("drum_fill", { track_index: track, clip_index: 3, style: "snare" }, link);
    expect(sent.slice(0, -1).map(([type]) => type)).toEqual(reads);
    const pitches = new Set(created(sent)[0].notes.map((n) => n.pitch));
    expect(pitches).toEqual(new Set([GM_DRUM_KIT.snare, GM_DRUM_KIT.kick, GM_DRUM_KIT.crash]));
  });

  it.each([
    ['"false" and false as not muted, "true" as muted, text that spells numbers as numbers',
      [{ pitch: "60", start: "0", duration: "1", velocity: "90", mute: "false" }, { pitch: 62, start: 1, duration: 1, velocity: 127, mute: false },
        { pitch: 64, start: 2, duration: 0.5, velocity: 1, mute: "true" }, { pitch: 0, start: 3, duration: 1, velocity: 100, mute: null }],
      [[60, 0, 1, 90, false], [62, 1, 1, 127, false], [64, 2, 0.5, 1, true], [0, 3, 1, 100, false]]],
    ["the lowest and highest pitch", [{ pitch: 0, start: 0, duration: 1 }, { pitch: 127, start: 1, duration: 1 }],
      [[0, 0, 1, 100, false], [127, 1, 1, 100, false]]],
  ])("write_clip reads the notes' fields as the tools read their arguments: %s", async (_, notes, fields) => {
    const { sent } = await runTool("write_clip", { track_index: 3, clip_index: 2, length: 4, notes });
    expect(created(sent)[0].notes.map((n) => [n.pitch, n.start, n.duration, n.velocity, n.mute])).toEqual(fields);
  });

  it.each([
    [{ bars: 2 }, 9],
    [{ bars: 64 }, 64 * 4 + 1],
  ])("drum_break %j writes a clip of %d beats", async (input, length) => {
    const { sent } = await runTool("drum_break", { track_index: 0, clip_index: 2, ...input });
    expect(createdShape(created(sent)[0])).toEqual({ track_index: 0, clip_index: 2, name: "Break", length, replace: false });
  });

  it.each([
    ["neither a progression nor chords", { key: 0, scale: "major" }, "Custom", ["C", "G", "Am", "F"], 16],
    ["a named progression", { progression_id: "techno2", key: 9, scale: "minor" }, "Phrygian push", ["Am", "A#", "Am", "G"], 16],
    ["given chords", { chords: ["i", "bVI:6"], key: 9, scale: "minor", beats_per_chord: 2 }, "Custom", ["Am", "F"], 8],
    ["a key as text that spells a number", { chords: ["I"], key: "7", scale: "major" }, "Custom", ["G"], 4],
    ["the longest chord", { chords: ["I"], key: 0, scale: "major", beats_per_chord: 64 }, "Custom", ["C"], 64],
  ])("chord_progression with %s", async (_, input, name, chords, length) => {
    const { result, sent } = await runTool("chord_progression", { track_index: 3, clip_index: 4, ...input });
    expect(result.chords).toEqual(chords);
    expect(createdShape(created(sent)[0])).toEqual({ track_index: 3, clip_index: 4, name, length, replace: false });
    expect(result.written.clip).toBe(name);
  });

  it("chord_progression leaves the bass out only when with_bass is false", async () => {
    const lowest = async (withBass) => {
      const { sent } = await runTool("chord_progression", { track_index: 3, clip_index: 4, key: 0, scale: "major", with_bass: withBass });
      return Math.min(...created(sent)[0].notes.map((n) => n.pitch));
    };
    expect(await lowest(undefined)).toBe(36);
    expect(await lowest(true)).toBe(36);
    expect(await lowest(false)).toBeGreaterThan(47);
    expect(await lowest("false")).toBeGreaterThan(47);
  });

  it("list_progressions gives the key's seventh chords and the style's progressions first, without Live", async () => {
    const { result, sent } = await runTool("list_progressions", { key: 21, scale: "minor", style: "techno" });
    expect(sent).toEqual([]);
    expect(result.chords).toEqual(["i7 Am7", "ii°7 Bm7b5", "IIImaj7 Cmaj7", "iv7 Dm7", "v7 Em7", "VImaj7 Fmaj7", "VII7 G7"]);
    expect(result.progressions.slice(0, 2).map((p) => p.id)).toEqual(["techno1", "techno2"]);
    expect(Object.keys(result.progressions[0])).toEqual(["id", "name", "style", "chords", "hint"]);
  });

  it("list_scales names the ten scales", async () => {
    const { result } = await runTool("list_scales", {});
    expect(result).toHaveLength(10);
    expect(result[1]).toEqual({ id: "minor", name: "Natural minor" });
  });

  it.each([
    ["no device_index", {}, 16, 0],
    ["device_index 0", { device_index: 0 }, 16, 1],
    ["a device_index as text that spells a number", { device_index: "0" }, 16, 1],
    ["the most bars", { bars: 16 }, 64, 0],
  ])("riser with %s", async (_, input, length, envelopes) => {
    const { result, sent } = await runTool("riser", { track_index: 3, clip_index: 5, bars: 4, ...input });
    const [clip] = created(sent);
    expect(createdShape(clip)).toEqual({ track_index: 3, clip_index: 5, name: "Riser", length, replace: false });
    expect(clip.notes).toEqual([{ pitch: 60, start: 0, duration: length, velocity: 110, mute: false }]);
    expect(result.envelopes).toBe(envelopes);
    const envelope = sent.filter(([type]) => type === "set_clip_envelope").map(([, p]) => p);
    expect(envelope).toHaveLength(envelopes);
    if (envelopes) {
      // The sweep is in Hz, so the script is told to convert it.
      expect(envelope[0]).toEqual({
        track_index: 3, clip_index: 5, device_index: 0, parameter: "Frequency", display_values: true,
        points: [
          { time: 0, value: 200 }, { time: 2, value: 446.875 }, { time: 4, value: 1187.5 }, { time: 6, value: 2421.875 },
          { time: 8, value: 4150 }, { time: 10, value: 6371.875 }, { time: 12, value: 9087.5 }, { time: 14, value: 12296.875 },
          { time: 16, value: 16000 },
        ],
      });
    }
  });

  it("smooth_join writes an S-curve over 8 beats by default, in the parameter's own values", async () => {
    const input = { track_index: 1, clip_index: 0, device_index: 0, parameter: "Dry/Wet", from: 0, to: 1 };
    const { sent } = await runTool("smooth_join", input);
    expect(sent).toEqual([["set_clip_envelope", {
      track_index: 1, clip_index: 0, device_index: 0, parameter: "Dry/Wet",
      points: [
        { time: 0, value: 0 }, { time: 1, value: 0.04296875 }, { time: 2, value: 0.15625 }, { time: 3, value: 0.31640625 },
        { time: 4, value: 0.5 }, { time: 5, value: 0.68359375 }, { time: 6, value: 0.84375 }, { time: 7, value: 0.95703125 },
        { time: 8, value: 1 },
      ],
    }]]);
  });

  it("fails with the link's texts", async () => {
    const link = recordingLink(() => undefined);
    link.linkCommand = async () => undefined;
    await expect(runTool("fire_clip", { track_index: 0, clip_index: 0 }, link)).rejects.toThrow("The plug-in did not answer.");
  });
});

describe("arguments as the model may send them", () => {
  const wrongType = (tool, name, type, value) =>
    `${tool}: ${name} must be ${type}, not ${value}, so nothing was done. Call it again with ${name} as ${type}.`;
  const missing = (tool, name, type) => `${tool} needs ${name} (${type}) and was sent none, so nothing was done. Call it again with ${name}.`;
  const range = (tool, name, words, value) =>
    `${tool}: ${name} must be ${words}, not ${value}, so nothing was done. Call it again with ${name} in that range.`;
  const clip = { length: 4, notes: [] };

  // Each case: the tool, its input, and either the last command sent to Live
  // (matched in part) or the tool's failure, with nothing sent to Live.
  it.each([
    ["whole numbers spelled as text", "write_clip", { track_index: "3", clip_index: "2", length: "4", notes: [] },
      ["create_midi_clip", { track_index: 3, clip_index: 2, length: 4, replace: false }]],
    ['replace "false" into an occupied slot', "write_clip", { track_index: 0, clip_index: 0, replace: "false", ...clip },
      'Slot 1 on Kick already has "Four on the floor"; set replace to overwrite'],
    ['replace "true"', "write_clip", { track_index: 0, clip_index: 0, replace: "true", ...clip },
      ["create_midi_clip", { track_index: 0, clip_index: 0, replace: true }]],
    ["a track index that is not a number", "write_clip", { track_index: "Lead", clip_index: 2, ...clip },
      wrongType("write_clip", "track_index", "a whole number", '"Lead"')],
    ["a fractional track index", "write_clip", { track_index: 2.5, clip_index: 2, ...clip },
      wrongType("write_clip", "track_index", "a whole number", "2.5")],
    ["a number with blanks around it", "write_clip", { track_index: " 3", clip_index: 2, ...clip },
      wrongType("write_clip", "track_index", "a whole number", '" 3"')],
    ["a missing slot", "write_clip", { track_index: 3, ...clip }, missing("write_clip", "clip_index", "a whole number")],
    ["a slot of null", "write_clip", { track_index: 3, clip_index: null, ...clip }, missing("write_clip", "clip_index", "a whole number")],
    ["missing notes", "write_clip", { track_index: 3, clip_index: 2, length: 4 }, missing("write_clip", "notes", "a list")],
    ["notes as text", "write_clip", { track_index: 3, clip_index: 2, length: 4, notes: "C E G" },
      wrongType("write_clip", "notes", "a list", '"C E G"')],
    ["a replace flag that is neither", "write_clip", { track_index: 3, clip_index: 2, replace: "yes", ...clip },
      wrongType("write_clip", "replace", "true or false", '"yes"')],
    ["a name that is not text", "drum_fill", { track_index: 0, clip_index: 1, name: 7 }, wrongType("drum_fill", "name", "text", "7")],
    ['crash_out "false" and a length as text', "drum_fill", { track_index: 0, clip_index: 1, length: "2", crash_out: "false" },
      ["create_midi_clip", { track_index: 0, clip_index: 1, length: 2 }]],
    ["source and target spelled as text", "arp_from_clip", { source_track: "2", source_clip: "0", target_track: "3", target_clip: "1" },
      ["create_midi_clip", { track_index: 3, clip_index: 1, name: "Arp" }]],
    ["an accent outside the schema that is not a number", "arp_from_clip",
      { source_track: 2, source_clip: 0, target_track: 3, target_clip: 1, accent: "lots" },
      wrongType("arp_from_clip", "accent", "a number", '"lots"')],
    ["a riser without bars", "riser", { track_index: 3, clip_index: 5 }, missing("riser", "bars", "a number")],
    ["a riser's pitch above 127", "riser", { track_index: 3, clip_index: 5, bars: 4, pitch: 200 }, range("riser", "pitch", "from 0 to 127", "200")],
    ["a riser's pitch below 0", "riser", { track_index: 3, clip_index: 5, bars: 4, pitch: "-1" }, range("riser", "pitch", "from 0 to 127", "-1")],
    ["a riser's pitch of 127", "riser", { track_index: 3, clip_index: 5, bars: 1, pitch: 127 },
      ["create_midi_clip", { notes: [{ pitch: 127, start: 0, duration: 4, velocity: 110, mute: false }] }]],
    ["a clip of 1e9 beats", "write_clip", { track_index: 3, clip_index: 2, length: 1e9, notes: [] },
      range("write_clip", "length", "more than 0 and at most 1024 beats", "1000000000")],
    ["a clip of 0 beats", "write_clip", { track_index: 3, clip_index: 2, length: 0, notes: [] },
      range("write_clip", "length", "more than 0 and at most 1024 beats", "0")],
    ["a song time before the start", "transport", { beats: -4 }, range("transport", "beats", "from 0 to 115200 beats", "-4")],
    ["a song time of 1e9 beats", "transport", { beats: 1e9 }, range("transport", "beats", "from 0 to 115200 beats", "1000000000")],
    ["a clip of 1024 beats", "write_clip", { track_index: 3, clip_index: 2, length: 1024, notes: [] }, ["create_midi_clip", { length: 1024 }]],
    ...[
      ["a note that is not an object", "junk", 'note 2 of 2 must be an object, not "junk"'],
      ["a note without a pitch", { start: 0, duration: 1 }, "note 2 of 2 has no pitch (a whole number from 0 to 127)"],
      ["a note without a duration", { pitch: 60, start: 0 }, "note 2 of 2 has no duration (a number of beats above 0)"],
      ["a pitch above 127", { pitch: 200, start: 0, duration: 1 }, "note 2 of 2: pitch must be a whole number from 0 to 127, not 200"],
      ["a fractional pitch", { pitch: 60.5, start: 0, duration: 1 }, "note 2 of 2: pitch must be a whole number from 0 to 127, not 60.5"],
      ["a start that is no number", { pitch: 60, start: "one", duration: 1 }, 'note 2 of 2: start must be a number of beats, not "one"'],
      ["a duration of 0", { pitch: 60, start: 0, duration: 0 }, "note 2 of 2: duration must be a number of beats above 0, not 0"],
      ["a velocity of 0", { pitch: 60, start: 0, duration: 1, velocity: 0 }, "note 2 of 2: velocity must be a number from 1 to 127, not 0"],
      ["a velocity above 127", { pitch: 60, start: 0, duration: 1, velocity: 128 }, "note 2 of 2: velocity must be a number from 1 to 127, not 128"],
      ['mute "0"', { pitch: 60, start: 0, duration: 1, mute: "0" }, 'note 2 of 2: mute must be true or false, not "0"'],
      ["mute 1", { pitch: 60, start: 0, duration: 1, mute: 1 }, "note 2 of 2: mute must be true or false, not 1"],
    ].map(([label, note, words]) => [label, "write_clip", { track_index: 3, clip_index: 2, length: 4, notes: [{ pitch: 60, start: 0, duration: 1 }, note] },
      `write_clip: ${words}, so nothing was done. Call it again with every note as {pitch, start, duration, velocity}.`]),
    ["a key that is not a whole number", "chord_progression", { track_index: 3, clip_index: 4, key: 9.5, scale: "minor" },
      wrongType("chord_progression", "key", "a whole number", "9.5")],
    // Settings outside what the generators take are refused, never moved into range unsaid.
    ...[
      ["riser", { track_index: 3, clip_index: 5, bars: 100 }, "bars", "from 0.25 to 16 bars", "100"],
      ["riser", { track_index: 3, clip_index: 5, bars: 0.1 }, "bars", "from 0.25 to 16 bars", "0.1"],
      ["drum_fill", { track_index: 0, clip_index: 1, length: 1e9 }, "length", "from 0.5 to 8 beats", "1000000000"],
      ["drum_fill", { track_index: 0, clip_index: 1, intensity: 2 }, "intensity", "from 0 to 1", "2"],
      ["drum_break", { track_index: 0, clip_index: 2, bars: 0 }, "bars", "from 1 to 64", "0"],
      ["drum_break", { track_index: 0, clip_index: 2, bars: 1e6 }, "bars", "from 1 to 64", "1000000"],
      ["drum_break", { track_index: 0, clip_index: 2, bars: 2, reentry_fill: 8 }, "reentry_fill", "from 0 to 4 beats", "8"],
      ["chord_progression", { track_index: 3, clip_index: 4, key: 21, scale: "minor" }, "key", "from 0 to 11", "21"],
      ["chord_progression", { track_index: 3, clip_index: 4, key: -3, scale: "major" }, "key", "from 0 to 11", "-3"],
      ["chord_progression", { track_index: 3, clip_index: 4, key: 0, scale: "major", beats_per_chord: 1e9 }, "beats_per_chord",
        "more than 0 and at most 64 beats", "1000000000"],
      ["chord_progression", { track_index: 3, clip_index: 4, key: 0, scale: "major", beats_per_chord: 0 }, "beats_per_chord",
        "more than 0 and at most 64 beats", "0"],
      ["smooth_join", { track_index: 1, clip_index: 0, device_index: 0, parameter: "Dry/Wet", from: 0, to: 1, after: 40 }, "after",
        "from 0 to 32 beats", "40"],
      ["arp_from_clip", { source_track: 2, source_clip: 0, target_track: 3, target_clip: 1, rate: 0 }, "rate", "from 0.0625 to 4", "0"],
      ["arp_from_clip", { source_track: 2, source_clip: 0, target_track: 3, target_clip: 1, octaves: 5 }, "octaves", "from 0 to 4", "5"],
      ["arp_from_clip", { source_track: 2, source_clip: 0, target_track: 3, target_clip: 1, gate: 0 }, "gate", "from 0.05 to 1", "0"],
      ["arp_from_clip", { source_track: 2, source_clip: 0, target_track: 3, target_clip: 1, swing: 1.5 }, "swing", "from 0 to 1", "1.5"],
    ].map(([tool, input, name, words, value]) => [`${tool}'s ${name} of ${value}`, tool, input, range(tool, name, words, value)]),
    ...[
      ["drum_break", { track_index: 0, clip_index: 2, bars: 2, keep: "snare" }, "keep", "hats, kick, silence", '"snare"'],
      ["arp_from_clip", { source_track: 2, source_clip: 0, target_track: 3, target_clip: 1, mode: "sideways" }, "mode",
        "up, down, updown, downup, random, asplayed", '"sideways"'],
      ["chord_progression", { track_index: 3, clip_index: 4, key: 0, scale: "nope" }, "scale", "major, minor", '"nope"'],
      ["chord_progression", { track_index: 3, clip_index: 4, key: 0, scale: "major", progression_id: "nope" }, "progression_id", "pop1, pop2", '"nope"'],
    ].map(([tool, input, name, choices, value]) => [`${tool}'s ${name} of ${value}`, tool, input, `${tool}: ${name} must be one of ${choices}`]),
    ["a chord the scale does not have", "chord_progression", { track_index: 3, clip_index: 4, key: 0, scale: "major", chords: ["I", "Q"] },
      'chord_progression: "Q" is no chord of the key and scale, so nothing was done.'],
    ["a chord's beats out of range", "chord_progression", { track_index: 3, clip_index: 4, key: 0, scale: "major", chords: ["I:100"] },
      'chord_progression: the beats of "I:100" must be more than 0 and at most 64, so nothing was done.'],
    ["no chords", "chord_progression", { track_index: 3, clip_index: 4, key: 0, scale: "major", chords: [] },
      "chord_progression: chords is empty, so nothing was done."],
    // Indices the model did not see in the set it last read.
    ["a device the model did not see on the track", "riser", { track_index: 3, clip_index: 5, bars: 1, device_index: 1 },
      "device_index 1 is not on track_index 3 (Lead) in the set you last read, so nothing was done: call get_set."],
    ["a device the model did not see, set", "set_device_parameter", { track_index: 3, device_index: 4, parameter: "Volume", value: 1 },
      "device_index 4 is not on track_index 3 (Lead) in the set you last read, so nothing was done: call get_set."],
    ["a device the model did not see, eased", "smooth_join", { track_index: 3, clip_index: 0, device_index: 2, parameter: "Volume", from: 0, to: 1 },
      "device_index 2 is not on track_index 3 (Lead) in the set you last read, so nothing was done: call get_set."],
    ["a track the model did not see", "load_device", { track_index: 9, name: "Reverb" },
      "track_index 9 is not in the set you last read, so nothing was done: call get_set."],
    ['stop "false"', "fire_clip", { track_index: 1, clip_index: 0, stop: "false" }, ["fire_clip", { track_index: 1, clip_index: 0, stop: false }]],
    ["a stop that is neither", "fire_clip", { track_index: 1, clip_index: 0, stop: 1 }, wrongType("fire_clip", "stop", "true or false", "1")],
    ["indices as text that spell no number", "delete_clip", { track_index: "two", clip_index: "1" },
      wrongType("delete_clip", "track_index", "a whole number", '"two"')],
    ["a missing value", "set_device_parameter", { track_index: 1, device_index: 1, parameter: "Frequency" },
      missing("set_device_parameter", "value", "a number")],
    ["a value spelled as text", "set_device_parameter", { track_index: "1", device_index: "1", parameter: "Gain", value: "-6.5" },
      ["set_device_parameter", { track_index: 1, device_index: 1, parameter: "Gain", value: -6.5 }]],
    ["a parameter that is not text", "set_device_parameter", { track_index: 1, device_index: 1, parameter: 5, value: 1 },
      wrongType("set_device_parameter", "parameter", "text", "5")],
    ["a missing device name", "load_device", { track_index: 3 }, missing("load_device", "name", "text")],
    ["a missing parameter", "smooth_join", { track_index: 1, clip_index: 0, device_index: 0, from: 0, to: 1 },
      missing("smooth_join", "parameter", "text")],
    ['play "false" and beats as text', "transport", { play: "false", beats: "16" }, ["stop_playback", {}]],
    ["a play that is neither", "transport", { play: 0 }, wrongType("transport", "play", "true or false", "0")],
    ["a read with indices as text, and one it cannot read", "get_clip_notes", { track_index: "2", clip_index: "first" },
      ["get_clip_notes", { track_index: 2, clip_index: 0 }]],
  ])("%s (%s)", async (_, name, input, outcome) => {
    const link = recordingLink();
    const run = runTool(name, input, link);
    if (typeof outcome === "string") {
      await expect(run).rejects.toThrow(outcome);
      if (outcome.includes("nothing was done")) expect(link.sent).toEqual([]);
    } else {
      await run;
      expect(link.sent.at(-1)).toMatchObject(outcome);
    }
  });
});

describe("delete_clip", () => {
  const settings = { apiKey: "sk-ant-test", model: "", assistantName: "", path: "" };
  const hook = { track_index: 1, clip_index: 2, name: "Hook", length: 4, notes: [{ pitch: 72, start: 0, duration: 1, velocity: 100 }] };

  /**
   * A chat over the stand-in of Live (Drums, Keys, Voice) in which the model,
   * given the set as the page read it, first writes "Hook" to Keys' slot 3,
   * then, at the second message, asks to delete `target`. `meanwhile(live)`
   * is what the producer does between; the page has not read the set since.
   */
  async function deleteAfterWrite(target, { meanwhile = () => {}, newChat = false } = {}) {
    const { live, handler } = createLiveStandIn();
    const link = { linkCommand: async (type, params) => handler({ action: "command", type, params }) };
    const commands = createLiveCommands(link);
    const read = await commands.readSet();
    const tools = assistantTools(commands, read);
    const replies = [
      toolReply([["w1", "write_clip", hook]]), textReply("Wrote Hook to Keys."),
      toolReply([["d1", "delete_clip", target]]), textReply("Done."),
    ];
    const service = createMessagesStandIn((body, n) => replies[n]);
    const say = (history, text) => runAssistant(settings, history, text, "", () => {}, { fetch: service.fetch, tools: () => tools });
    const history = await say([], "Put a hook on Keys, slot 3");
    meanwhile(live);
    const sentBefore = live.commands.length;
    await say(newChat ? [] : history, "Take the hook away again");
    const result = service.requests[3].body.messages.at(-1).content[0].content;
    const slots = live.tracks.map((t) => t.slots.map((c) => c?.name ?? null).slice(0, 3));
    const written = JSON.parse(service.requests[1].body.messages.at(-1).content[0].content);
    return {
      result, slots, deletes: live.commands.slice(sentBefore).filter(([type]) => type === "delete_clip"),
      keys: read.tracks[1], hook: written.clip_id,
    };
  }

  const strings = (slots) => ({ name: "Strings", type: "midi", colour: "#ffffff", devices: [], slots });
  const empty = () => Array(8).fill(null);

  it.each([
    ["on its track wherever the producer moved it", (live) => {
      const take = empty();
      take[2] = { name: "Strings take", length: 8, notes: [], playing: false, looping: true };
      // The producer inserts a track before Keys: index 1 is now Strings, whose slot 3 holds the producer's own clip.
      live.tracks.splice(1, 0, strings(take));
    }, "Keys", [["Beat", null, null], [null, null, "Strings take"], ["Chords", null, null], [null, null, null]]],
    ["on its track though the producer renamed it", (live) => (live.tracks[1].name = "Piano"), "Piano",
      [["Beat", null, null], ["Chords", null, null], [null, null, null]]],
  ])("deletes the clip it wrote, by its identity, %s", async (_, meanwhile, trackNow, slots) => {
    const x = await deleteAfterWrite({ track_index: "1", clip_index: "2" }, { meanwhile });
    expect(x.deletes).toEqual([["delete_clip", {
      track_index: 1, track_id: x.keys.id, track_name: "Keys", clip_index: 2, clip_id: x.hook, name: "Hook",
    }]]);
    expect(JSON.parse(x.result)).toEqual({ track: trackNow, deleted: "Hook", track_id: x.keys.id, clip_id: x.hook });
    expect(x.slots).toEqual(slots);
  });

  it.each([
    ["a clip it did not write", { track_index: 0, clip_index: 0 }, {},
      "Error: Error: You wrote no clip in this chat at track_index 0 (Drums <b>1</b>), clip_index 0, so nothing was deleted: delete_clip deletes only clips you wrote in this chat. Leave other clips to the producer."],
    ["its clip from an earlier chat", { track_index: 1, clip_index: 2 }, { newChat: true },
      "Error: Error: You wrote no clip in this chat at track_index 1 (Keys), clip_index 2, so nothing was deleted: delete_clip deletes only clips you wrote in this chat. Leave other clips to the producer."],
  ])("refuses %s and sends no delete", async (_, target, options, result) => {
    const x = await deleteAfterWrite(target, options);
    expect(x.result).toBe(result);
    expect(x.deletes).toEqual([]);
    expect(x.slots[0][0]).toBe("Beat");
    expect(x.slots[1][2]).toBe("Hook");
  });

  it.each([["Take 2"], ["Hook"]])("leaves the producer's own clip %s that took the written clip's slot: Live refuses by the identity", async (name) => {
    const replaced = (live) => {
      live.tracks[1].slots[2] = { name, length: 4, notes: [], playing: false, looping: true };
    };
    const x = await deleteAfterWrite({ track_index: 1, clip_index: 2 }, { meanwhile: replaced });
    expect(x.deletes).toHaveLength(1);
    expect(x.result).toBe(`Error: Error: Slot 2 on Keys now holds another clip, '${name}'; nothing was deleted`);
    expect(x.slots[1][2]).toBe(name);
  });
});
