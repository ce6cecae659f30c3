import { describe, expect, it } from "vitest";
import { drumBreak, drumFill, drumKitFromPads, GM_DRUM_KIT } from "../../src/music/drums.js";

const hits = (notes) => notes.map((n) => [n.pitch, n.start, n.velocity]);

describe("drumKitFromPads", () => {
  it("takes the first pad whose name holds a voice's word, General MIDI for the rest", () => {
    const pads = [
      { note: 36, name: "808 Kick" },
      { note: 38, name: "Snare Tight" },
      { note: 42, name: "HH Closed" },
      { note: 46, name: "HH Open" },
      { note: 49, name: "Crash" },
    ];
    expect(drumKitFromPads(pads)).toEqual({ ...GM_DRUM_KIT, kick: 36, snare: 38, hatClosed: 42, hatOpen: 46, crash: 49 });
  });

  it("matches in lower case, in pad order, passing over pads without a note", () => {
    const pads = [{ note: "x", name: "Kick A" }, { note: 40, name: "BD Deep" }, { note: 41, name: "kick b" }, null, { note: 43, name: "Floor" }];
    expect(drumKitFromPads(pads)).toMatchObject({ kick: 40, tomLow: 43 });
    expect(drumKitFromPads(undefined)).toEqual(GM_DRUM_KIT);
  });
});

describe("drumFill", () => {
  it("plays the mixed fill of four beats with a crash out", () => {
    const notes = drumFill(GM_DRUM_KIT, { length: 4, intensity: 0.7, style: "mixed", crashOut: true, seed: 7 });
    expect(hits(notes)).toEqual([
      [36, 0, 96], [50, 0, 88],
      [47, 1, 97], [47, 1.25, 83], [47, 1.5, 97], [47, 1.75, 83],
      [36, 2, 96], [45, 2, 107], [45, 2.25, 93],
      [45, 3, 116], [45, 3.25, 102], [45, 3.5, 116], [45, 3.75, 102],
      [49, 3.999, 118],
    ]);
    expect(notes.map((n) => n.duration)).toEqual([0.25, 0.5, ...Array(11).fill(0.25), 0.5]);
  });

  // A one-voice style takes no voice draw; a voice draw would move the
  // sub-steps that sound.
  it("plays one hard beat of thirty-seconds on the snare, its first sub-step always sounding", () => {
    const notes = drumFill(GM_DRUM_KIT, { length: 1, intensity: 0.8, style: "snare", crashOut: true, seed: 7 });
    expect(hits(notes)).toEqual([
      [36, 0, 96],
      [38, 0, 119], [38, 0.125, 105], [38, 0.375, 105], [38, 0.5, 119], [38, 0.625, 105], [38, 0.75, 119], [38, 0.875, 105],
      [49, 0.999, 118],
    ]);
  });

  // Hits per pitch: every voice of the style sounds, no other, over the kick every second beat.
  it.each([
    ["toms", { 36: 4, 50: 1, 47: 5, 45: 19 }],
    ["hats", { 36: 4, 42: 4, 46: 21 }],
  ])("plays the %s style on its voices, each of them", (style, counts) => {
    const notes = drumFill(GM_DRUM_KIT, { length: 8, intensity: 1, style, crashOut: false, seed: 3 });
    const played = {};
    for (const n of notes) played[n.pitch] = (played[n.pitch] ?? 0) + 1;
    expect(played).toEqual(counts);
  });

  it.each([["brushes"], [undefined], ["toString"]])("refuses the style %s", (style) => {
    expect(() => drumFill(GM_DRUM_KIT, { length: 4, style })).toThrow(/snare, toms, mixed or hats/);
  });

  it.each([
    ["a huge length", { length: 1e9 }, 8],
    ["a length that is not a number", { length: Number.NaN }, 4],
    ["a tiny length", { length: 0.01 }, 0.5],
  ])("clamps %s", (_, settings, length) => {
    const notes = drumFill(GM_DRUM_KIT, { intensity: 0.7, style: "mixed", crashOut: true, ...settings });
    expect(notes.at(-1)).toMatchObject({ pitch: 49, start: Math.max(0, length - 0.001) });
    for (const n of notes) expect(n.start).toBeLessThan(length);
  });
});

describe("drumBreak", () => {
  it("keeps the hats for two bars of 4/4, then a two-beat fill with a crash", () => {
    const notes = drumBreak({ bars: 2, beatsPerBar: 4, keep: "hats", reentryFill: 2 });
    const hats = notes.filter((n) => n.start < 6);
    expect(hats.map((n) => [n.pitch, n.start, n.velocity, n.duration])).toEqual(
      Array.from({ length: 12 }, (_, j) => [42, j * 0.5, j % 2 ? 62 : 84, 0.25]),
    );
    // The mixed fill of two beats at intensity 0.8, from beat 6.
    expect(notes.slice(12).map((n) => [n.pitch, Math.round((n.start - 6) * 1e6) / 1e6, n.velocity])).toEqual([
      [36, 0, 96], [47, 0, 98],
      [45, 1, 119], [45, 1.125, 105], [45, 1.25, 119], [45, 1.375, 105], [45, 1.5, 119], [45, 1.625, 105], [45, 1.875, 105],
      [49, 1.999, 118],
    ]);
    expect(notes.at(-1).start).toBeCloseTo(7.999, 9);
  });

  it.each([
    ["kick", 2, 3, 0, [[36, 0], [36, 3]]],
    ["silence", 2, 4, 0, []],
    ["anything else", 2, 4, 0, []],
  ])("keeps %s over %s bars of %s beats", (keep, bars, beatsPerBar, reentryFill, expected) => {
    expect(drumBreak({ bars, beatsPerBar, keep, reentryFill }).map((n) => [n.pitch, n.start])).toEqual(expected);
  });

  it("never lets the re-entry fill run longer than the break or 4 beats", () => {
    const short = drumBreak({ bars: 1, beatsPerBar: 3, keep: "kick", reentryFill: 4 });
    expect(short.some((n) => n.velocity === 100)).toBe(false);
    expect(short.at(-1).start).toBeCloseTo(2.999, 9);
    const long = drumBreak({ bars: 4, beatsPerBar: 7, keep: "kick", reentryFill: 9 });
    expect(long.filter((n) => n.velocity === 100).map((n) => n.start)).toEqual([0, 7, 14, 21]);
    expect(long.at(-1).start).toBeCloseTo(27.999, 9);
  });

  it.each([
    ["a huge bar count", { bars: 1e15 }, 64 * 4],
    ["an infinite bar count, as if absent", { bars: Number.POSITIVE_INFINITY }, 2 * 4],
    ["a bar count that is not a number", { bars: Number.NaN }, 2 * 4],
    ["a huge bar", { bars: 64, beatsPerBar: 1e12 }, 64 * 32],
  ])("bounds %s", (_, settings, total) => {
    const notes = drumBreak({ keep: "hats", reentryFill: 0, ...settings });
    expect(notes).toHaveLength(total * 2);
    expect(notes.at(-1).start).toBe(total - 0.5);
  });
});
