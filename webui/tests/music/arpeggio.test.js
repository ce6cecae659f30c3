import { describe, expect, it } from "vitest";
import { arpeggiate } from "../../src/music/arpeggio.js";

const base = { mode: "up", rate: 0.25, octaves: 1, gate: 0.8, swing: 0, accent: 0.3, feel: 0.3, length: 4 };
const note = (pitch, start, duration) => ({ pitch, start, duration, velocity: 90, mute: false });
const pitches = (notes) => notes.map((n) => n.pitch);

describe("arpeggiate", () => {
  it("plays the held chord up two octaves in sixteenths with accents and feel", () => {
    const notes = arpeggiate([], base, [60, 64, 67]);
    expect(notes.map((n) => n.start)).toEqual(Array.from({ length: 16 }, (_, k) => k * 0.25));
    expect(pitches(notes)).toEqual([60, 64, 67, 72, 76, 79, 60, 64, 67, 72, 76, 79, 60, 64, 67, 72]);
    expect(notes.map((n) => n.velocity)).toEqual([94, 85, 87, 82, 97, 85, 88, 83, 99, 87, 85, 83, 97, 88, 85, 85]);
    for (const n of notes) expect(n.duration).toBe(0.2);
  });

  it.each([
    ["updown", [60, 64, 67], [60, 64, 67, 64, 60, 64, 67, 64]],
    ["downup", [60, 64, 67], [67, 64, 60, 64, 67, 64, 60, 64]],
    ["down", [60, 64, 67], [67, 64, 60, 67, 64, 60, 67, 64]],
    ["updown", [60, 64], [60, 64, 60, 64, 60, 64, 60, 64]],
    ["downup", [60, 64], [64, 60, 64, 60, 64, 60, 64, 60]],
    ["up", [67, 60, 64], [60, 64, 67, 60, 64, 67, 60, 64]],
    ["an unknown mode", [67, 60, 64], [60, 64, 67, 60, 64, 67, 60, 64]],
    ["up", [62], [62, 62, 62, 62, 62, 62, 62, 62]],
  ])("plays %s over %j with octaves 0", (mode, held, expected) => {
    expect(pitches(arpeggiate([], { ...base, mode, octaves: 0, length: 2 }, held))).toEqual(expected);
  });

  it("restarts the pattern when the source's chord changes", () => {
    const source = [note(60, 0, 2), note(64, 0, 2), note(67, 0, 2), note(65, 2, 2), note(69, 2, 2), note(72, 2, 2)];
    const notes = arpeggiate(source, { ...base, rate: 0.5, octaves: 0 });
    expect(pitches(notes)).toEqual([60, 64, 67, 60, 65, 69, 72, 65]);
  });

  it("orders as played by each pitch's first start, and skips silent steps", () => {
    const source = [note(67, 0, 1), note(60, 0.5, 1.5), note(64, 0.5, 1.5), note(62, 3, 1)];
    const notes = arpeggiate(source, { ...base, mode: "asplayed", rate: 0.5, octaves: 0 });
    expect(notes.map((n) => [n.start, n.pitch])).toEqual([
      [0, 67], [0.5, 67], [1, 60], [1.5, 64], [3, 62], [3.5, 62],
    ]);
  });

  it("takes its length from the source clip's end, rounded up to a bar of 4", () => {
    const notes = arpeggiate([note(60, 0, 5)], { ...base, rate: 1, length: undefined });
    expect(notes.map((n) => n.start)).toEqual([0, 1, 2, 3, 4]);
    expect(arpeggiate([], { ...base, rate: 1, length: undefined }, [60])).toHaveLength(4);
  });

  it("is the same every time in random mode", () => {
    const once = arpeggiate([], { ...base, mode: "random" }, [60, 64, 67]);
    expect(arpeggiate([], { ...base, mode: "random" }, [60, 64, 67])).toEqual(once);
    for (const p of pitches(once)) expect([60, 64, 67, 72, 76, 79]).toContain(p);
    expect(new Set(pitches(once)).size).toBeGreaterThan(2);
  });

  it("delays odd steps by swing x rate x 0.5", () => {
    const notes = arpeggiate([], { ...base, swing: 1, length: 1 }, [60]);
    expect(notes.map((n) => n.start)).toEqual([0, 0.375, 0.5, 0.875]);
  });

  it("writes nothing without source notes and held pitches", () => {
    expect(arpeggiate([], base)).toEqual([]);
  });

  it.each([
    ["a huge length", { length: 1e12 }, 1024 * 16],
    ["a tiny rate", { rate: 1e-12 }, 4 * 16],
    ["a huge octave count", { octaves: 1e9, length: 1 }, 16],
    ["settings that are not numbers", { rate: Number.NaN, octaves: "x", gate: null, length: Number.NaN }, 16],
  ])("stays bounded with %s", (_, settings, maxNotes) => {
    const notes = arpeggiate([], { ...base, rate: 0.0625, ...settings }, [60, 64, 67]);
    expect(notes.length).toBeLessThanOrEqual(maxNotes);
    expect(notes.length).toBeGreaterThan(0);
    for (const n of notes) expect(n.pitch).toBeLessThanOrEqual(127);
  });
});
