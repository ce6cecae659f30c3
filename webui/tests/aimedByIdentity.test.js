// What the producer (or the model) agreed to replace or delete is the only
// thing that goes: the Set card's flows and the assistant's tools, through
// the page's own modules, against the real script in the stand-in of Live,
// with the producer changing the set in Live between the read and the action.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runAssistant } from "../src/assistant/runAssistant.js";
import { assistantTools } from "../src/assistant/tools.js";
import { deleteFlow, writeFlow } from "../src/lib/clipFlows.js";
import { createLiveCommands } from "../src/lib/liveCommands.js";
import { targetOf } from "../src/lib/setModel.js";
import { createMessagesStandIn, textReply, toolReply } from "./assistant/messagesStandIn.js";
import { slotNames, startLiveScript } from "./liveScript.js";

// The stand-in's default set: Kick ("Four on the floor" in slot 1), Bass
// ("Bass idea", "Sketch – 2", slot 5 "Off the grid"; Operator, EQ Eight,
// VELORIN x64), Pads, Vocal (audio), Group.
let live;
let commands;
beforeEach(async () => {
  live = await startLiveScript();
  commands = createLiveCommands(live.link);
});
afterEach(() => live.close());

const note = { pitch: 36, start: 0, duration: 1, velocity: 100, mute: false };
const plan = { name: "Groove", length: 4, notes: [note], ramps: [] };

describe("the Set card", () => {
  /** The page's flows over the real script, the producer agreeing to every question. */
  function page() {
    return {
      confirm: vi.fn(() => true), commands, setWriting() {}, showToast: vi.fn(), traceLine() {}, readSet() {},
      stopAuditionIn: async () => false,
    };
  }
  /** The slot picked in the set as read: {target, track, clip, slotClip}. */
  const picked = (set, track, slot) => ({ target: { track, slot }, ...targetOf(set, { track, slot }) });
  const toast = (io) => io.showToast.mock.calls.at(-1)[0];

  it.each([
    ["the producer deleted its track: Bass, moved up, keeps its clip", "delete_track 0",
      "Kick was deleted in Live meanwhile; nothing was written",
      [["Bass", "Bass idea", "Sketch \u2013 2", null, null], ["Pads", null, null, null, null]]],
    ["the producer dragged another clip into the slot: it stays", "put_clip 0 0 Kick B",
      "Slot 0 on Kick now holds another clip, 'Kick B'; nothing was written",
      [["Kick", "Kick B", null, null, null], ["Bass", "Bass idea", "Sketch \u2013 2", null, null]]],
  ])("refuses the replace agreed to when %s", async (_, change, refusal, slots) => {
    const io = page();
    const at = picked(await commands.readSet(), 0, 0);
    await live.control(change);
    await writeFlow(plan, false, at, io);
    expect(io.confirm).toHaveBeenCalledWith('Slot 1 on Kick already has "Four on the floor". Replace it?');
    expect(toast(io)).toEqual({ ok: false, text: refusal });
    expect(slotNames(await live.dump()).slice(0, 2)).toEqual(slots);
  });

  it("deletes the clip picked on its own track when the track above was deleted and another track holds a clip of that name", async () => {
    await live.control("put_clip 1 3 Chords");
    await live.control("put_clip 2 3 Chords");
    const io = page();
    const at = picked(await commands.readSet(), 1, 3);
    await live.control("delete_track 0");
    await deleteFlow(at, io);
    expect(toast(io)).toEqual({ ok: true, text: 'Deleted "Chords".' });
    expect(slotNames(await live.dump()).slice(0, 2)).toEqual([
      ["Bass", "Bass idea", "Sketch \u2013 2", null, null], ["Pads", null, null, null, "Chords"]]);
  });

  // "Device On" is on every device: an envelope aimed at the device's place would land on the next one.
  const onOff = (device) => ({ name: "Join", length: 4, notes: [], ramps: [{ device, ramp: { parameter: "Device On", points: [[0, 0], [4, 1]] } }] });
  const envelopesOfBassIdea = async () => Object.keys((await live.dump()).tracks.find((t) => t.name === "Bass").slots[0].clip.envelopes);

  it("writes no envelope on another device when the producer deleted the one chosen", async () => {
    const io = page();
    const at = picked(await commands.readSet(), 1, 0);
    await live.control("delete_device 1 1");
    await writeFlow(onOff(1), false, at, io);
    expect(toast(io)).toEqual({ ok: false, text: "The device is no longer on Bass; nothing was changed" });
    expect(await envelopesOfBassIdea()).toEqual([]);
  });

  it("writes the envelope on the device chosen, in a set that did not change", async () => {
    const io = page();
    await writeFlow(onOff(1), false, picked(await commands.readSet(), 1, 0), io);
    expect(toast(io)).toEqual({ ok: true, text: "Wrote the Device On envelope on slot 1 of Bass." });
    expect(await envelopesOfBassIdea()).toEqual(["Device On"]);
  });

  it("replaces and deletes in a set that did not change", async () => {
    const io = page();
    await writeFlow(plan, false, picked(await commands.readSet(), 0, 0), io);
    expect(toast(io)).toEqual({ ok: true, text: 'Wrote "Groove" to Kick, slot 1 (1 notes, 4 beats).' });
    await deleteFlow(picked(await commands.readSet(), 0, 0), io);
    expect(toast(io)).toEqual({ ok: true, text: 'Deleted "Groove".' });
    expect(slotNames(await live.dump())[0]).toEqual(["Kick", null, null, null, null]);
  });
});

describe("the assistant's tools", () => {
  const settings = { apiKey: "sk-ant-test", model: "", assistantName: "", path: "" };
  const clip = (name, extra = {}) => ({ name, length: 4, notes: [note], ...extra });

  /**
   * One exchange: the page describes the set as read now, the model calls
   * the tools `calls` ([id, name, input]) one reply after another, and
   * `meanwhile` (control lines) is what the producer does in Live after the
   * read. Answers each call's result as the model got it, and under
   * `before` the set's tracks as the calls found them.
   */
  async function exchange(calls, meanwhile = []) {
    const described = await commands.readSet();
    for (const line of meanwhile) await live.control(line);
    const { tracks: before } = await live.dump();
    const replies = [...calls.map((call) => toolReply([call])), textReply("Done.")];
    const service = createMessagesStandIn((body, n) => replies[n]);
    const tools = assistantTools(commands, described);
    await runAssistant(settings, [], "Go ahead", "", () => {}, { fetch: service.fetch, tools: () => tools });
    const results = calls.map((_, n) => service.requests[n + 1].body.messages.at(-1).content[0].content);
    return Object.assign(results, { before });
  }

  it("deletes no twin's clip: its own Fill is on the second of two tracks called Drums, the producer's on the first", async () => {
    for (const line of ["rename_track 0 Drums", "rename_track 1 Drums", "put_clip 0 2 Fill"]) await live.control(line);
    const [wrote, deleted] = await exchange([
      ["w1", "write_clip", { track_index: 1, clip_index: 2, ...clip("Fill") }],
      ["d1", "delete_clip", { track_index: 0, clip_index: 2 }],
    ]);
    expect(JSON.parse(wrote)).toMatchObject({ track: "Drums", clip: "Fill" });
    expect(deleted).toBe(
      "Error: Error: You wrote no clip in this chat at track_index 0 (Drums), clip_index 2, so nothing was deleted: delete_clip deletes only clips you wrote in this chat. Leave other clips to the producer.",
    );
    expect(slotNames(await live.dump()).slice(0, 2)).toEqual([["Drums", "Four on the floor", null, "Fill", null], ["Drums", "Bass idea", "Sketch \u2013 2", "Fill", null]]);
  });

  it("aims at the tracks a get_set cut at the length limit showed, and past its cut at the tracks described", async () => {
    live.close();
    live = await startLiveScript({ set: "tracks:40" }); // "Clip N" in slot 1 of Track N for N = 1, 5, 9, ...
    commands = createLiveCommands(live.link);
    const [read, first, past] = await exchange([
      ["g1", "get_set", {}],
      ["w1", "write_clip", { track_index: 1, clip_index: 0, replace: true, ...clip("Over clip 1") }],
      ["w2", "write_clip", { track_index: 36, clip_index: 0, replace: true, ...clip("Over clip 37") }],
    ], ["insert_track 0 Fresh"]);
    expect(read).toHaveLength(12000);
    expect(read).toContain('"name":"Track 1"');
    expect(read).not.toContain('"name":"Track 36"');
    expect(JSON.parse(first)).toMatchObject({ track: "Track 1", clip: "Over clip 1" });
    expect(JSON.parse(past)).toMatchObject({ track: "Track 37", clip: "Over clip 37" });
    const names = slotNames(await live.dump(), 1);
    expect([1, 2, 36, 37].map((index) => names[index])).toEqual([
      ["Track 1", "Over clip 1"], ["Track 2", null], ["Track 36", null], ["Track 37", "Over clip 37"]]);
  });

  it("does not replace on the track that moved up into the index it read", async () => {
    const [replaced] = await exchange(
      [["w1", "write_clip", { track_index: 0, clip_index: 0, replace: true, ...clip("New kick") }]], ["delete_track 0"]);
    expect(replaced).toBe("Error: Error: Kick was deleted in Live meanwhile; nothing was written");
    expect(slotNames(await live.dump())[0]).toEqual(["Bass", "Bass idea", "Sketch \u2013 2", null, null]);
  });

  it("writes on the track it read wherever the producer moved it, and only over the clip it saw", async () => {
    const [written, replaced] = await exchange([
      ["w1", "write_clip", { track_index: 1, clip_index: 2, ...clip("Line") }],
      ["w2", "write_clip", { track_index: 1, clip_index: 0, replace: true, ...clip("Over the idea") }],
    ], ["insert_track 0 Fresh", "put_clip 2 0 Producer's idea"]);
    expect(JSON.parse(written)).toMatchObject({ track: "Bass", clip: "Line" });
    expect(replaced).toBe("Error: Error: Slot 0 on Bass now holds another clip, 'Producer's idea'; nothing was written");
    expect(slotNames(await live.dump()).slice(0, 3)).toEqual([
      ["Fresh", null, null, null, null], ["Kick", "Four on the floor", null, null, null], ["Bass", "Producer's idea", "Sketch \u2013 2", "Line", null]]);
  });

  it("reports the riser's clip as written when Live refuses its envelope, and may delete it as its own", async () => {
    // Kick's first device is a Drum Rack, which has no Frequency to sweep.
    const [riser, deleted] = await exchange([
      ["r1", "riser", { track_index: 0, clip_index: 2, bars: 1, device_index: 0 }],
      ["d1", "delete_clip", { track_index: 0, clip_index: 2 }],
    ]);
    const result = JSON.parse(riser);
    expect(result).toMatchObject({ written: { track: "Kick", clip: "Riser" }, envelopes: 0 });
    expect(result.envelope_failed).toMatch(/; the clip was written without it$/);
    expect(JSON.parse(deleted)).toMatchObject({ track: "Kick", deleted: "Riser" });
    expect(slotNames(await live.dump())[0]).toEqual(["Kick", "Four on the floor", null, null, null]);
  });

  it("replaces and deletes its own clip in a set that did not change", async () => {
    const results = await exchange([
      ["w1", "write_clip", { track_index: 0, clip_index: 1, ...clip("Take 1") }],
      ["w2", "write_clip", { track_index: 0, clip_index: 1, replace: true, ...clip("Take 2") }],
      ["w3", "write_clip", { track_index: 0, clip_index: 0, replace: true, ...clip("Over the floor") }],
      ["d1", "delete_clip", { track_index: 0, clip_index: 1 }],
    ]);
    expect(results.map((r) => JSON.parse(r).clip ?? JSON.parse(r).deleted)).toEqual(["Take 1", "Take 2", "Over the floor", "Take 2"]);
    expect(slotNames(await live.dump())[0]).toEqual(["Kick", "Over the floor", null, null, null]);
  });

  // Every device has "Device On", so a request that lands on another device
  // than the one seen is carried out there.
  const turnOffEq = ["s1", "set_device_parameter", { track_index: 1, device_index: 1, parameter: "Device On", value: 0 }];

  it.each([
    ["set_device_parameter, the producer having deleted it", turnOffEq, ["delete_device 1 1"],
      "The device is no longer on Bass; nothing was changed"],
    ["set_device_parameter, the producer having dragged it to Pads", turnOffEq, ["move_device 1 1 2 0"],
      "The device is no longer on Bass; nothing was changed"],
    ["smooth_join, the producer having deleted it", ["j1", "smooth_join",
      { track_index: 1, clip_index: 0, device_index: 1, parameter: "Device On", from: 0, to: 1 }], ["delete_device 1 1"],
    "The device is no longer on Bass; nothing was changed"],
    ["load_device, the producer having deleted its track", ["l1", "load_device", { track_index: 1, name: "Auto Filter" }], ["delete_track 1"],
      "Bass was deleted in Live meanwhile; nothing was loaded"],
    ["smooth_join, into a slot it saw empty where the producer has put a clip since", ["j1", "smooth_join",
      { track_index: 1, clip_index: 2, device_index: 1, parameter: "Device On", from: 0, to: 1 }], ["put_clip 1 2 Producer's"],
    "smooth_join: there was no clip at track_index 1, clip_index 2 in the set you last read, so nothing was done: call get_set."],
    ["arp_from_clip, its source's track deleted, at no other track's clip", ["a1", "arp_from_clip",
      { source_track: 1, source_clip: 0, target_track: 2, target_clip: 3 }], ["delete_track 1"],
    "Bass was deleted in Live meanwhile; nothing was changed"],
    ["write_clip with replace, into a slot it saw empty where the producer has put a clip since", ["w1", "write_clip",
      { track_index: 1, clip_index: 2, replace: true, ...clip("Line") }], ["put_clip 1 2 Producer's"],
    "Slot 2 on Bass already holds 'Producer's' (replace was not used: you last saw this slot empty; call get_set to see what is there now)"],
    ["fire_clip, the producer having put another clip in the slot", ["f1", "fire_clip", { track_index: 0, clip_index: 0 }],
      ["put_clip 0 0 Kick B"], "Slot 0 on Kick now holds another clip, 'Kick B'; nothing was changed"],
  ])("aims %s, at what the model saw and changes nothing else", async (_, call, meanwhile, refusal) => {
    const results = await exchange([call], meanwhile);
    expect(results[0]).toBe(`Error: Error: ${refusal}`);
    expect((await live.dump()).tracks).toEqual(results.before);
  });

  it("sets the device it saw wherever the producer moved its track and it", async () => {
    const [result] = await exchange([turnOffEq], ["insert_track 0 Fresh", "insert_device 2 0 Compressor"]);
    expect(JSON.parse(result)).toMatchObject({ track: "Bass", device: "EQ Eight", parameter: "Device On", value: 0 });
    const { tracks } = await live.dump();
    expect(tracks.slice(1, 3).map((t) => [t.name, ...t.devices.map((d) => `${d.name} ${d.parameters["Device On"]}`)])).toEqual([
      ["Kick", "Drum Rack 1", "Velorin 1"], ["Bass", "Compressor 1", "Operator 1", "EQ Eight 0", "VELORIN x64 1"]]);
  });

  it("loads, sets and sweeps the devices it saw and loaded in a set that did not change, and says what Live's range changed", async () => {
    const [loaded, set, clamped, swept] = await exchange([
      ["l1", "load_device", { track_index: 1, name: "Auto Filter" }],
      ["s1", "set_device_parameter", { track_index: 1, device_index: 3, parameter: "Resonance", value: 0.5 }],
      ["s2", "set_device_parameter", { track_index: 1, device_index: 3, parameter: "Dry/Wet", value: 2 }],
      ["r1", "riser", { track_index: 1, clip_index: 2, bars: 1, device_index: 3 }],
    ]);
    expect(JSON.parse(loaded)).toMatchObject({ track: "Bass", device_index: 3 });
    expect(JSON.parse(set)).toMatchObject({ device: "Auto Filter", parameter: "Resonance", value: 0.5 });
    expect(JSON.parse(set).changed).toBeUndefined();
    expect(JSON.parse(clamped).changed).toBe("value 2 lies outside the parameter's range or between its steps; Live set 1.");
    expect(JSON.parse(swept)).toMatchObject({ written: { track: "Bass", clip: "Riser" }, envelopes: 1 });
    const bass = (await live.dump()).tracks[1];
    expect(bass.devices.map((d) => d.name)).toEqual(["Operator", "EQ Eight", "VELORIN x64", "Auto Filter"]);
    expect(bass.devices[3].parameters.Resonance).toBe(0.5);
    expect(Object.keys(bass.slots[2].clip.envelopes)).toEqual(["Frequency"]);
  });
});
