import { describe, expect, it } from "vitest";
import { applyFeel, clamp, noteName, sanitiseNotes, xorshift32 } from "../../src/music/notes.js";

const draws = (rng, n) => Array.from({ length: n }, () => rng());

describe("xorshift32", () => {
  it("starts a zero seed where the golden-ratio seed starts", () => {
    expect(draws(xorshift32(0), 5)).toEqual(draws(xorshift32(0x9e3779b9), 5));
  });

  it.each([[1], [7], [-1], [2 ** 32 + 5], [Number.NaN]])("draws in [0, 1) from seed %s", (seed) => {
    for (const d of draws(xorshift32(seed), 1000)) {
      expect(d).toBeGreaterThanOrEqual(0);
      expect(d).toBeLessThan(1);
    }
  });

  it("takes the seed as an unsigned 32-bit integer", () => {
    expect(draws(xorshift32(2 ** 32 + 5), 3)).toEqual(draws(xorshift32(5), 3));
    expect(draws(xorshift32(-1), 3)).toEqual(draws(xorshift32(0xffffffff), 3));
  });
});

describe("clamp and noteName", () => {
  it.each([
    [5, 0, 10, 5],
    [-1, 0, 10, 0],
    [11, 0, 10, 10],
  ])("clamp(%s, %s, %s) is %s", (v, lo, hi, out) => expect(clamp(v, lo, hi)).toBe(out));

  it.each([
    [60, "C3"],
    [61, "C#3"],
    [36, "C1"],
    [0, "C-2"],
    [-1, "B-3"],
    [127, "G8"],
  ])("noteName(%s) is %s", (pitch, name) => expect(noteName(pitch)).toBe(name));
});

describe("sanitiseNotes", () => {
  const note = (pitch, start, duration, velocity, extra = {}) => ({ pitch, start, duration, velocity, ...extra });

  it.each([
    ["a note starting exactly at the length", [note(60, 4, 1, 100)], []],
    ["a note starting before 0", [note(60, -0.5, 1, 100)], []],
    ["a note without duration", [note(60, 1, 0, 100)], []],
    ["a note running past the length", [note(60, 3, 2, 100)], [note(60, 3, 1, 100)]],
    ["velocity 0 and pitch 128", [note(128, 0, 1, 0)], [note(127, 0, 1, 1)]],
    ["fractional pitch and velocity", [note(59.5, 0, 1, 99.5)], [note(60, 0, 1, 100)]],
    ["fields that are not numbers", [note(Number.NaN, 0, 1, 90), note(60, 0, 1, undefined), note(60, "1", 1, 90)], []],
    ["other fields", [note(60, 0, 1, 90, { mute: true })], [note(60, 0, 1, 90, { mute: true })]],
  ])("handles %s", (_, notes, expected) => {
    expect(sanitiseNotes(notes, 4)).toEqual(expected);
  });

  it("sorts by start, then pitch, keeping the order of equal notes", () => {
    const notes = [note(64, 1, 1, 90), note(60, 1, 1, 91), note(72, 0, 1, 92), note(60, 1, 1, 93)];
    expect(sanitiseNotes(notes, 4).map((n) => n.velocity)).toEqual([92, 91, 93, 90]);
  });
});

describe("applyFeel", () => {
  it("returns the list untouched with amount 0", () => {
    const notes = [{ pitch: 60, start: 0, duration: 1, velocity: 100 }];
    expect(applyFeel(notes, 0)).toBe(notes);
  });

  it.each([
    ["the downbeat", 0, 100],
    ["the second beat", 1, 92],
    ["the third beat", 2, 95.2],
    ["an off-beat eighth", 0.5, 86.4],
    ["a sixteenth", 0.25, 82.4],
    ["the next bar's downbeat", 4, 100],
  ])("accents %s at amount 1 within a jitter of 11", (_, start, base) => {
    const [shaped] = applyFeel([{ pitch: 60, start, duration: 0.25, velocity: 100 }], 1, 3);
    expect(Math.abs(shaped.velocity - base)).toBeLessThanOrEqual(11.5);
    expect(shaped.start).toBe(start);
  });

  it("is the same for the same seed and clamps velocities to 1..127", () => {
    const notes = Array.from({ length: 32 }, (_, i) => ({ pitch: 60, start: i / 4, duration: 0.25, velocity: i % 2 ? 1 : 127 }));
    const once = applyFeel(notes, 1, 9);
    expect(applyFeel(notes, 1, 9)).toEqual(once);
    for (const n of once) expect(n.velocity).toBeGreaterThanOrEqual(1);
    for (const n of once) expect(n.velocity).toBeLessThanOrEqual(127);
  });
});
