import { describe, expect, it } from "vitest";
import { generatePlan, initialGenerateState } from "../../src/music/generatePlan.js";
import { harmonyPlan, chordAudition, INITIAL_HARMONY_CARD } from "../../src/music/harmonyPlan.js";
import { harmonySettingFromStorage, heldChordPitches } from "../../src/music/harmonySetting.js";
import { drumFill, GM_DRUM_KIT } from "../../src/music/drums.js";
import { beatsPerBarOf } from "../../src/music/meter.js";
import { parseRoman, scaleById } from "../../src/music/harmony.js";

const state = (kind, changes = {}) => {
  const s = initialGenerateState(kind);
  return { ...s, [kind]: { ...s[kind], ...changes } };
};

describe("beatsPerBarOf", () => {
  it.each([
    [4, 4, 4],
    [3, 4, 3],
    [5, 4, 5],
    [6, 8, 3],
    [7, 8, 3.5],
    [2, 2, 4],
    [0, 4, 4],
    [0, 0, 4],
    [3, undefined, 3],
  ])("%s/%s is %s quarter-note beats", (num, den, beats) => expect(beatsPerBarOf(num, den)).toBe(beats));
});

describe("generatePlan", () => {
  it.each([
    ["nothing", "arp"],
    ["a kind it does not know", "arp"],
    ["fill", "fill"],
    ["smooth", "smooth"],
  ])("starts on the kind %s as %s", (initial, kind) => {
    expect(initialGenerateState(initial === "nothing" ? undefined : initial).kind).toBe(kind);
  });

  it("arpeggiates the held chord for its bars without a source clip", () => {
    const plan = generatePlan(state("arp", { bars: 2 }), { beatsPerBar: 3, held: [57, 60, 64] });
    expect(plan).toMatchObject({ name: "Arp Up 1/16", length: 6, ramps: [] });
    expect(plan.notes).toHaveLength(24);
  });

  it("follows the source clip to its end, at least one bar", () => {
    const source = [{ pitch: 60, start: 0, duration: 6, velocity: 90 }];
    const plan = generatePlan(state("arp", { mode: "updown", rate: 1 / 3 }), { beatsPerBar: 4, sourceNotes: source });
    expect(plan).toMatchObject({ name: "Arp Up-down 1/8T", length: 6 });
    expect(plan.notes).toHaveLength(18);
    const short = generatePlan(state("arp"), { beatsPerBar: 4, sourceNotes: [{ ...source[0], duration: 1 }] });
    expect(short.length).toBe(4);
  });

  it("ends the clip where the arp ends when a source note lies far out", () => {
    const source = [{ pitch: 60, start: 0, duration: 4, velocity: 90 }, { pitch: 64, start: 1e9, duration: 1, velocity: 90 }];
    const plan = generatePlan(state("arp"), { beatsPerBar: 4, sourceNotes: source });
    expect(plan.length).toBe(1024);
    expect(plan.notes.every((n) => n.start + n.duration <= plan.length)).toBe(true);
  });

  it.each([
    // bars, beats per bar, name, clip length, last fill beat
    [1, 4, "Fill 1 bar", 5, 4],
    [0.25, 4, "Fill 0.25 bar", 2, 1],
    [2, 3, "Fill 2 bars", 7, 6],
    // Two bars of 5/4 are ten beats, but a fill plays at most eight.
    [2, 5, "Fill 2 bars", 9, 8],
    [0.25, 1.5, "Fill 0.25 bar", 1.5, 0.5],
  ])("fits a fill of %s bars of %s beats into its clip", (bars, beatsPerBar, name, length, fillEnd) => {
    const plan = generatePlan(state("fill", { bars }), { beatsPerBar });
    expect(plan).toMatchObject({ name, length, ramps: [] });
    expect(plan.notes.at(-1)).toMatchObject({ pitch: 49 });
    expect(plan.notes.at(-1).start).toBeCloseTo(fillEnd - 0.001, 9);
  });

  it("plays the fill in the track's kit and takes no crash beat without crash out", () => {
    const kit = { ...GM_DRUM_KIT, kick: 24, tomHigh: 25, tomMid: 26, tomLow: 27, snare: 28 };
    const plan = generatePlan(state("fill", { crashOut: false, seed: 8 }), { beatsPerBar: 4, kit });
    expect(plan.length).toBe(4);
    expect(plan.notes).toEqual(drumFill(kit, { length: 4, intensity: 0.7, style: "mixed", crashOut: false, seed: 8 }));
  });

  it("writes a break of two bars of 4/4 into a nine-beat clip", () => {
    const plan = generatePlan(initialGenerateState("break"), { beatsPerBar: 4 });
    expect(plan).toMatchObject({ name: "Break 2 bars", length: 9, ramps: [] });
    expect(plan.notes.filter((n) => n.pitch === 42).at(-1).start).toBe(5.5);
    expect(plan.notes.at(-1).start).toBeCloseTo(7.999, 9);
  });

  it.each([
    [-1, []],
    [2, [2]],
  ])("adds the riser's sweep for device %s", (device, devices) => {
    const plan = generatePlan(state("riser", { device }), { beatsPerBar: 4 });
    expect(plan).toMatchObject({ name: "Riser 4 bars", length: 16 });
    expect(plan.notes).toHaveLength(1);
    expect(plan.ramps.map((r) => r.device)).toEqual(devices);
    if (devices.length) expect(plan.ramps[0].ramp.points[1]).toEqual([2, 446.875]);
  });

  it("writes the smooth join as an envelope only on a chosen device", () => {
    expect(generatePlan(initialGenerateState("smooth"))).toEqual({ name: "Smooth Frequency", length: 8, notes: [], ramps: [] });
    const plan = generatePlan(state("smooth", { device: 0, parameter: "Dry/Wet", before: 2, after: 6 }));
    expect(plan).toMatchObject({ name: "Smooth Dry/Wet", length: 8, notes: [] });
    expect(plan.ramps[0].device).toBe(0);
    expect(plan.ramps[0].ramp.parameter).toBe("Dry/Wet");
    expect(plan.ramps[0].ramp.points.at(-1)[1]).toBeCloseTo(0.8, 12);
  });
});

describe("harmony setting", () => {
  it.each([
    ['{"key":2,"scaleId":"dorian"}', { key: 2, scaleId: "dorian" }],
    ['{"key":0,"scaleId":"unknown"}', { key: 0, scaleId: "unknown" }],
    ['{"key":-3,"scaleId":"major"}', { key: 9, scaleId: "minor" }],
    ['{"key":12,"scaleId":"major"}', { key: 9, scaleId: "minor" }],
    ['{"key":2.5,"scaleId":"major"}', { key: 9, scaleId: "minor" }],
    ['{"key":"2","scaleId":"major"}', { key: 9, scaleId: "minor" }],
    ['{"key":2}', { key: 9, scaleId: "minor" }],
    ["[2]", { key: 9, scaleId: "minor" }],
    ["null", { key: 9, scaleId: "minor" }],
    ["{broken", { key: 9, scaleId: "minor" }],
    [null, { key: 9, scaleId: "minor" }],
  ])("reads %s from storage as %j", (text, setting) => {
    expect(harmonySettingFromStorage(text)).toEqual(setting);
  });

  it.each([
    [{ key: 9, scaleId: "minor" }, [57, 60, 64]],
    [{ key: 0, scaleId: "major" }, [60, 64, 67]],
    [{ key: 7, scaleId: "major" }, [55, 59, 62]],
    [{ key: 6, scaleId: "lydian" }, [66, 69, 73]],
    [{ key: 5, scaleId: "majorPentatonic" }, [65, 68, 72]],
    [{ key: -5, scaleId: "minor" }, [55, 58, 62]],
    [{ key: Number.NaN, scaleId: "major" }, [60, 64, 67]],
  ])("holds the tonic chord of %j", (harmony, pitches) => {
    expect(heldChordPitches(harmony)).toEqual(pitches);
  });

  it("hears a grid chord from its root between 55 and 66, with the root an octave down", () => {
    const { notes, length } = chordAudition(parseRoman("V7", 0, scaleById("major")));
    expect(length).toBe(4);
    expect(notes.map((n) => [n.pitch, n.velocity, n.start, n.duration])).toEqual([
      [55, 96, 0, 3.8], [59, 96, 0, 3.8], [62, 96, 0, 3.8], [65, 96, 0, 3.8], [43, 100, 0, 3.8],
    ]);
  });
});

describe("harmonyPlan", () => {
  it("offers the first suggestion of the key's scale until one is chosen", () => {
    const plan = harmonyPlan({ key: 9, scaleId: "minor" });
    expect(plan.grid.map((c) => c.name)).toEqual(["Am", "Bdim", "C", "Dm", "Em", "F", "G"]);
    expect(plan.current.id).toBe("house1");
    expect(plan.clip.chords.map((c) => c.name)).toEqual(["Am7", "Dm7", "Am7", "Em7"]);
  });

  it.each([
    ["a chosen suggestion", { chosenId: "trap1" }, "trap1"],
    ["a chosen id no longer offered", { chosenId: "pop1" }, "house1"],
    ["a style filter", { style: "cinematic" }, "cine1"],
    ["the user's own chords", { custom: ["i", "bVI"] }, "custom"],
  ])("takes %s as the current progression", (_, changes, id) => {
    expect(harmonyPlan({ key: 9, scaleId: "minor" }, { ...INITIAL_HARMONY_CARD, ...changes }).current.id).toBe(id);
  });

  it("keeps a bad stored key from reaching the chords", () => {
    expect(harmonyPlan({ key: -15, scaleId: "minor" })).toEqual(harmonyPlan({ key: 9, scaleId: "minor" }));
    expect(harmonyPlan({ key: 1e300, scaleId: "x" }).scale.id).toBe("major");
  });
});
