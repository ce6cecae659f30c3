// The Live commands and the operations on the set made of them, over a Live
// set held in memory (the preview set's interpreter, answering at once, with
// Live's set_clip_loop, which the preview lacks) or over replies made for the
// case.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { auditionFlows, auditionHold, writeFlow } from "../src/lib/clipFlows.js";
import { createLiveCommands, deviceUpdateNeeded, liveCommand, scriptUpdateNeeded } from "../src/lib/liveCommands.js";
import { targetOf } from "../src/lib/setModel.js";
import { createPreviewSet } from "../src/preview/previewSet.js";

/**
 * A link over an in-memory set that answers at once and logs each command;
 * `loopFailures` set_clip_loop commands fail first, as the preview's do.
 */
function instantLink(liveSet = createPreviewSet(), { loopFailures = 0 } = {}) {
  const log = [];
  let loops = 0;
  return {
    log,
    liveSet,
    async linkCommand(type, params = {}) {
      log.push([type, params]);
      try {
        if (type === "set_clip_loop" && (loops += 1) <= loopFailures) throw new Error("Live would not set the loop");
        const result = liveSet.run(type, params);
        return { ok: true, rttMs: 1, error: "", result };
      } catch (error) {
        return { ok: false, rttMs: 1, error: error.message, result: undefined };
      }
    },
  };
}

const linkAnswering = (reply) => ({ linkCommand: async () => reply });
const note = { pitch: 60, start: 0, duration: 1, velocity: 100 };

describe("liveCommand", () => {
  it.each([
    ["no reply", undefined, "The plug-in did not answer."],
    ["a failure with Live's text", { ok: false, error: "Track 9 does not exist" }, "Track 9 does not exist"],
    ["a failure without text", { ok: false, error: "" }, "get_tracks failed"],
  ])("fails for %s", async (_, reply, message) => {
    await expect(liveCommand(linkAnswering(reply), "get_tracks")).rejects.toThrow(message);
  });

  it("yields the result of a success", async () => {
    expect(await liveCommand(linkAnswering({ ok: true, result: { tracks: [] } }), "get_tracks")).toEqual({ tracks: [] });
  });
});

describe("the commands", () => {
  const at = { track: 2, slot: 5 };
  const aim = { ...at, trackId: "t3", trackName: "Lead" };
  const ramp = { parameter: "Frequency", displayValues: true, points: [[0, 200]] };
  const eq = { index: 1, id: "d9", name: "EQ Eight" };

  // Each command as the script takes it: its name and parameters, in the order the page sends them.
  it.each([
    ["getSessionInfo", [], "get_session_info", {}],
    ["getTracks", [], "get_tracks", {}],
    ["getClips", [], "get_clips", {}],
    ["getClips", [3], "get_clips", { track_index: 3 }],
    ["getScenes", [], "get_scenes", {}],
    ["getLocators", [], "get_locators", {}],
    ["getClipNotes", [at], "get_clip_notes", { track_index: 2, clip_index: 5 }],
    ["getDrumPads", [1, 0], "get_drum_pads", { track_index: 1, device_index: 0 }],
    ["createMidiClip", [at, "Hook", 8, [{ ...note, extra: 1 }], { id: "c7", name: "Old" }], "create_midi_clip",
      { track_index: 2, clip_index: 5, name: "Hook", length: 8, replace: true, clip_id: "c7", notes: [{ ...note, mute: false }] }],
    ["createMidiClip", [aim, "Hook", 8, [], undefined], "create_midi_clip",
      { track_index: 2, track_id: "t3", track_name: "Lead", clip_index: 5, name: "Hook", length: 8, replace: false, notes: [] }],
    ["setClipLoop", [at, false], "set_clip_loop", { track_index: 2, clip_index: 5, looping: false }],
    ["fireClip", [at], "fire_clip", { track_index: 2, clip_index: 5, stop: false }],
    ["fireClip", [at, true], "fire_clip", { track_index: 2, clip_index: 5, stop: true }],
    ["fireClip", [at, null], "fire_clip", { track_index: 2, clip_index: 5 }],
    ["deleteClip", [at, { id: "c7", name: "Hook" }], "delete_clip", { track_index: 2, clip_index: 5, clip_id: "c7", name: "Hook" }],
    ["deleteClip", [aim, { id: "c7", name: "Hook" }], "delete_clip",
      { track_index: 2, track_id: "t3", track_name: "Lead", clip_index: 5, clip_id: "c7", name: "Hook" }],
    ["fireClip", [{ ...aim, clipId: "c7" }], "fire_clip",
      { track_index: 2, track_id: "t3", track_name: "Lead", clip_index: 5, clip_id: "c7", stop: false }],
    ["getClips", [3, "t3"], "get_clips", { track_index: 3, track_id: "t3" }],
    ["writeEnvelope", [at, eq, ramp], "set_clip_envelope",
      { track_index: 2, clip_index: 5, device_index: 1, device_id: "d9", parameter: "Frequency", points: [{ time: 0, value: 200 }], display_values: true }],
    ["writeEnvelope", [{ ...aim, clipId: "c7" }, eq, ramp], "set_clip_envelope",
      { track_index: 2, track_id: "t3", track_name: "Lead", clip_index: 5, clip_id: "c7", device_index: 1, device_id: "d9",
        parameter: "Frequency", points: [{ time: 0, value: 200 }], display_values: true }],
    ["setDeviceParameter", [aim, eq, "Dry/Wet", 0.5], "set_device_parameter",
      { track_index: 2, track_id: "t3", track_name: "Lead", device_index: 1, device_id: "d9", parameter: "Dry/Wet", value: 0.5 }],
    ["loadDevice", [aim, "Reverb"], "load_device", { track_index: 2, track_id: "t3", track_name: "Lead", name: "Reverb" }],
    ["setSongTime", [16], "set_song_time", { beats: 16 }],
    ["startPlayback", [], "start_playback", {}],
    ["stopPlayback", [], "stop_playback", {}],
  ])("%s %j sends %s", async (name, args, type, params) => {
    const sent = [];
    const link = { linkCommand: async (...request) => (sent.push(request), { ok: true, result: { answered: type } }) };
    expect(await createLiveCommands(link)[name](...args)).toEqual({ answered: type });
    expect(sent).toEqual([[type, params]]);
    expect(Object.keys(sent[0][1])).toEqual(Object.keys(params));
  });

  // A set read from a script that gives no identities: a replace, a delete
  // or a change to a device could only aim by position, and is refused
  // before anything is sent.
  it.each([
    ["createMidiClip", [at, "Hook", 8, [], { name: "Old" }], scriptUpdateNeeded],
    ["deleteClip", [at, { name: "Hook" }], scriptUpdateNeeded],
    ["setDeviceParameter", [at, eq, "Dry/Wet", 0.5], deviceUpdateNeeded],
    ["setDeviceParameter", [aim, { index: 1, name: "EQ Eight" }, "Dry/Wet", 0.5], deviceUpdateNeeded],
    ["loadDevice", [at, "Reverb"], deviceUpdateNeeded],
    ["writeEnvelope", [aim, { index: 1, name: "EQ Eight" }, ramp], deviceUpdateNeeded],
  ])("%s of what was read without its identity asks for the script's update and sends nothing", async (name, args, refusal) => {
    const sent = [];
    const link = { linkCommand: async (...request) => (sent.push(request), { ok: true, result: {} }) };
    await expect(createLiveCommands(link)[name](...args)).rejects.toThrow(refusal);
    expect(sent).toEqual([]);
  });

  it("rejects with the failure's text and never throws", async () => {
    const commands = createLiveCommands(linkAnswering({ ok: false, error: "Track 9 does not exist" }));
    await expect(commands.getClipNotes({ track: 9, slot: 0 })).rejects.toThrow("Track 9 does not exist");
    const unaddressed = commands.fireClip(undefined);
    await expect(unaddressed).rejects.toThrow(TypeError);
  });
});

describe("the operations", () => {
  it("reads the set with four commands at once, and any one failure fails the read", async () => {
    const link = instantLink();
    const set = await createLiveCommands(link, { now: () => 42 }).readSet();
    expect(link.log.map(([type]) => type)).toEqual(["get_session_info", "get_tracks", "get_clips", "get_scenes"]);
    expect(set.tracks.map((t) => t.name)).toEqual(["Kick", "Bass", "Pads", "Lead", "Vocal"]);
    expect(set.fetchedAt).toBe(42);

    const failing = {
      linkCommand: async (type) => (type === "get_scenes" ? { ok: false, error: "Bridge closed" } : { ok: true, result: {} }),
    };
    await expect(createLiveCommands(failing).readSet()).rejects.toThrow("Bridge closed");
  });

  it("reads a clip's notes as numbers and booleans", async () => {
    const commands = createLiveCommands(linkAnswering({
      ok: true, result: { clip: "Idea", notes: [{ pitch: "60", start: 0.5, duration: 1, velocity: 99.0, mute: 0 }, null] },
    }));
    expect(await commands.readClipNotes(1, 0)).toEqual({
      name: "Idea", length: 4, notes: [{ pitch: 60, start: 0.5, duration: 1, velocity: 99, mute: false }],
    });
  });

  it("says what it wrote, and turns a refusal into an outcome", async () => {
    const link = instantLink();
    const commands = createLiveCommands(link);
    const lead = (await commands.readSet()).tracks[3];
    expect(await commands.writeClip({ track: 3, slot: 1, trackId: lead.id }, "Lead line", 8, [note, note])).toEqual({
      ok: true,
      text: 'Wrote "Lead line" to Lead, slot 2 (2 notes, 8 beats).',
      written: { track: 3, slot: 1, trackName: "Lead", trackId: lead.id, clipId: expect.any(String) },
    });
    expect(link.log.at(-1)[1].notes[0]).toEqual({ ...note, mute: false });
    expect(await commands.writeClip({ track: 3, slot: 1 }, "Again", 4, [])).toEqual({
      ok: false, text: 'Slot 2 on Lead already has "Lead line"; set replace to overwrite',
    });
  });

  it.each([
    ["in the parameter's own values as they are", { parameter: "Dry/Wet", points: [[0, 0.2], { time: 4, value: 0.8 }] },
      { parameter: "Dry/Wet", points: [{ time: 0, value: 0.2 }, { time: 4, value: 0.8 }] }],
    ["in the unit Live shows with display_values", { parameter: "Frequency", displayValues: true, points: [[0, 200], [4, 16000]] },
      { parameter: "Frequency", display_values: true, points: [{ time: 0, value: 200 }, { time: 4, value: 16000 }] }],
    ["with display_values only when the ramp says true", { parameter: "Frequency", displayValues: "yes", points: [[0, 200]] },
      { parameter: "Frequency", points: [{ time: 0, value: 200 }] }],
  ])("sends an envelope %s", async (_, ramp, sent) => {
    const link = instantLink();
    const reverb = link.liveSet.run("get_tracks").tracks[2].devices[1];
    await createLiveCommands(link).writeEnvelope({ track: 2, slot: 0 }, reverb, ramp);
    expect(link.log).toEqual([["set_clip_envelope", { track_index: 2, clip_index: 0, device_index: 1, device_id: reverb.id, ...sent }]]);
  });
});

describe("auditions", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // The page's copy of Kick, with no slots and no clips: the free slot is found in Live's.
  const kick = { index: 0, name: "Kick", type: "midi", slots: 0, clips: [] };

  it("plays once in the last slot Live has free that is not the target, and never in the target even when empty", async () => {
    const link = instantLink();
    const commands = createLiveCommands(link);
    // Slot 7 is the target; slot 6 is the last free one.
    const handle = await commands.startAudition(kick, 7, [note], 4, 124, () => {});
    expect(link.log.map(([type, p]) => [type, p.clip_index])).toEqual([
      ["get_clips", undefined], ["create_midi_clip", 6], ["set_clip_loop", 6], ["fire_clip", 6],
    ]);
    expect(link.log[0][1]).toEqual({ track_index: 0 });
    expect(link.log[1][1]).toMatchObject({ name: "Velorin audition", length: 4, replace: false });
    expect(link.log[2][1].looping).toBe(false);
    expect(handle).toMatchObject({ track: 0, slot: 6 });

    for (const slot of [1, 2, 3, 4, 5]) link.liveSet.run("create_midi_clip", { track_index: 0, clip_index: slot, name: "x" });
    await expect(commands.startAudition(kick, 7, [note], 4, 124, () => {})).rejects.toThrow("No empty slot on Kick to audition in.");
  });

  it.each([
    [120, 4500],
    [0, 4500],
    [30, 13500],
  ])("at %i bpm 4 beats end after %i ms", async (tempo, ms) => {
    const onEnd = vi.fn();
    await createLiveCommands(instantLink()).startAudition(kick, 0, [note], 4, tempo, onEnd);
    vi.advanceTimersByTime(ms - 1);
    expect(onEnd).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onEnd).toHaveBeenCalledTimes(1);
  });

  it("stops and deletes its scratch clip, and a failed stop still deletes", async () => {
    const link = instantLink();
    const commands = createLiveCommands(link);
    const onEnd = vi.fn();
    const handle = await commands.startAudition(kick, 0, [note], 4, 120, onEnd);
    const original = link.liveSet.run;
    link.liveSet.run = (type, params) => {
      if (type === "fire_clip") throw new Error("Live refused");
      return original(type, params);
    };
    await commands.stopAudition(handle);
    expect(link.log.slice(4).map(([type]) => type)).toEqual(["get_clips", "fire_clip", "delete_clip"]);
    expect(link.log.at(-1)[1]).toEqual({ track_index: 0, track_name: "Kick", clip_index: handle.slot, clip_id: handle.clipId });
    expect(link.liveSet.run("get_clips", {}).tracks[0].clips.map((c) => c.index)).toEqual([0]);
    vi.advanceTimersByTime(10_000);
    expect(onEnd).not.toHaveBeenCalled();
  });

  it("deletes only its scratch clip when the slot holds another by the time of the delete", async () => {
    const link = instantLink();
    const commands = createLiveCommands(link);
    const handle = await commands.startAudition(kick, 0, [note], 4, 120, () => {});
    // Between the check and the delete the producer inserts a track above, and
    // the same index now reaches a slot holding the producer's take.
    const original = link.liveSet.run;
    link.liveSet.run = (type, params) => {
      if (type === "fire_clip") original("create_midi_clip", { track_index: 0, clip_index: handle.slot, name: "Producer's take", replace: true });
      return original(type, params);
    };
    await commands.stopAudition(handle);
    expect(link.log.at(-1)[0]).toBe("delete_clip");
    const clips = link.liveSet.run("get_clips", {}).tracks[0].clips;
    expect(clips.map((c) => [c.index, c.name])).toEqual([[0, "Four on the floor"], [handle.slot, "Producer's take"]]);
  });

  it("leaves its slot alone when something else was written there meanwhile", async () => {
    const link = instantLink();
    const commands = createLiveCommands(link);
    const held = auditionHold();
    const io = { commands, setAudition() {}, showToast: vi.fn(), traceLine() {}, readSet() {} };
    await auditionFlows(held, io).hear([note], 4, { target: { track: 0, slot: 0 }, track: kick }, 120);
    const slot = held.current.slot;

    // The assistant writes its own clip into the scratch slot.
    link.liveSet.run("create_midi_clip", { track_index: 0, clip_index: slot, name: "Assistant's fill", replace: true });
    await vi.advanceTimersByTimeAsync(4500);
    expect(held.current).toBeUndefined();
    expect(link.log.slice(-1).map(([type]) => type)).toEqual(["get_clips"]);
    const clips = link.liveSet.run("get_clips", {}).tracks[0].clips;
    expect(clips.map((c) => [c.index, c.name])).toEqual([[0, "Four on the floor"], [slot, "Assistant's fill"]]);
  });
});

describe("hearing on the page's copy of the set", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** The flows over `link`, with the page's copy of Pads read once at the start and never again. */
  async function flowsOn(link) {
    const commands = createLiveCommands(link);
    const pads = (await commands.readSet()).tracks[2];
    const held = auditionHold();
    const io = { commands, setAudition() {}, showToast: vi.fn(), traceLine() {}, readSet: vi.fn() };
    const hear = (length) => auditionFlows(held, io).hear([note], length, { target: { track: 2, slot: 0 }, track: pads }, 120);
    return { held, io, hear };
  }
  const padsClips = (link) => link.liveSet.run("get_clips", {}).tracks[2].clips.map((c) => [c.index, c.name, c.length]);

  it("takes a Hear clicked again before the first has started as a replacement", async () => {
    const link = instantLink();
    const { held, io, hear } = await flowsOn(link);
    await Promise.all([hear(4), hear(8)]);
    expect(io.showToast).not.toHaveBeenCalled();
    expect(held.current).toMatchObject({ track: 2, slot: 7 });
    expect(padsClips(link)).toEqual([[0, "Am F C G", 16], [7, "Velorin audition", 8]]);
  });

  it("takes its scratch clip away after a start that failed half-way, and the next one plays", async () => {
    const link = instantLink(createPreviewSet(), { loopFailures: 1 });
    const { held, io, hear } = await flowsOn(link);
    await hear(4);
    expect(io.showToast).toHaveBeenCalledWith({ ok: false, text: "Live would not set the loop" });
    expect(io.readSet).toHaveBeenCalledTimes(1);
    expect(padsClips(link)).toEqual([[0, "Am F C G", 16]]);

    await hear(8);
    expect(io.showToast).toHaveBeenCalledTimes(1);
    expect(held.current).toMatchObject({ track: 2, slot: 7 });
    expect(padsClips(link)).toEqual([[0, "Am F C G", 16], [7, "Velorin audition", 8]]);
  });

  it("auditions in another free slot when a failed start's clip could not be taken away", async () => {
    const liveSet = createPreviewSet();
    const refusing = { run: (type, params) => (type === "delete_clip" ? (() => { throw new Error("Live is busy"); })() : liveSet.run(type, params)) };
    const link = instantLink(refusing, { loopFailures: 1 });
    link.liveSet = liveSet;
    const { held, io, hear } = await flowsOn(link);
    await hear(4);
    expect(io.showToast).toHaveBeenCalledWith({ ok: false, text: "Live would not set the loop" });

    await hear(8);
    expect(io.showToast).toHaveBeenCalledTimes(1);
    expect(held.current).toMatchObject({ track: 2, slot: 6 });
    expect(padsClips(link)).toEqual([[0, "Am F C G", 16], [6, "Velorin audition", 8], [7, "Velorin audition", 4]]);
  });
});

describe("writing into an audition's slot", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function page(link) {
    const commands = createLiveCommands(link);
    const held = auditionHold();
    const io = {
      commands, confirm: vi.fn(() => true), setWriting() {}, setAudition() {}, showToast: vi.fn(), traceLine() {}, readSet() {},
    };
    const auditions = auditionFlows(held, io);
    io.stopAuditionIn = auditions.stopIn;
    return { commands, held, io, auditions };
  }

  const plan = { name: "Chords", length: 4, notes: [note], ramps: [] };
  const clipNames = (link) => link.liveSet.run("get_clips", {}).tracks[2].clips.map((c) => [c.index, c.name]);

  it("stops the audition first, so its timer cannot take the new clip away", async () => {
    const link = instantLink();
    const { commands, held, io, auditions } = await page(link);
    const pads = (await commands.readSet()).tracks[2];
    await auditions.hear([note], 4, { target: { track: 2, slot: 0 }, track: pads }, 120);
    expect(held.current.slot).toBe(7);

    // The user picks the scratch slot and writes there before the audition ends.
    const set = await commands.readSet();
    const target = { track: 2, slot: 7 };
    await writeFlow(plan, false, { target, ...targetOf(set, target) }, io);
    expect(io.confirm).not.toHaveBeenCalled();
    expect(io.showToast).toHaveBeenLastCalledWith({ ok: true, text: 'Wrote "Chords" to Pads, slot 8 (1 notes, 4 beats).' });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(clipNames(link)).toEqual([[0, "Am F C G"], [7, "Chords"]]);
  });

  it("asks before replacing a scratch clip left behind, and replaces it", async () => {
    const link = instantLink();
    link.liveSet.run("create_midi_clip", { track_index: 2, clip_index: 5, name: "Velorin audition" });
    const { commands, io } = await page(link);
    const set = await commands.readSet();
    const target = { track: 2, slot: 5 };
    await writeFlow(plan, false, { target, ...targetOf(set, target) }, io);
    expect(io.confirm).toHaveBeenCalledWith('Slot 6 on Pads already has "Velorin audition". Replace it?');
    expect(clipNames(link)).toEqual([[0, "Am F C G"], [5, "Chords"]]);
  });
});
