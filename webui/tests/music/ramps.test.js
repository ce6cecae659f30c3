import { describe, expect, it } from "vitest";
import { rampPoints, riser, smoothJoin } from "../../src/music/ramps.js";

describe("riser", () => {
  it("holds one note over four bars of 4/4 and opens the Frequency in nine points", () => {
    const { notes, ramp, length } = riser({ bars: 4, beatsPerBar: 4, pitch: 60 });
    expect(length).toBe(16);
    expect(notes).toEqual([{ pitch: 60, start: 0, duration: 16, velocity: 110, mute: false }]);
    expect(ramp.parameter).toBe("Frequency");
    // In Hz, as Live shows the parameter, not in Live's own number for it.
    expect(ramp.displayValues).toBe(true);
    expect(ramp.points.map(([t]) => t)).toEqual([0, 2, 4, 6, 8, 10, 12, 14, 16]);
    expect(ramp.points[0][1]).toBe(200);
    expect(ramp.points[1][1]).toBe(446.875);
    expect(ramp.points[4][1]).toBe(4150);
    expect(ramp.points[8][1]).toBe(16000);
  });

  it.each([
    ["defaults", {}, 16, 60],
    ["a huge bar count", { bars: 1e9 }, 64, 60],
    ["a tiny bar count in 6/8", { bars: 0, beatsPerBar: 3 }, 0.75, 60],
    ["a pitch out of range", { pitch: 300 }, 16, 127],
    ["settings that are not numbers", { bars: Number.NaN, beatsPerBar: "x", pitch: Number.NaN }, 16, 60],
  ])("clamps %s", (_, settings, length, pitch) => {
    const result = riser(settings);
    expect(result.length).toBe(length);
    expect(result.notes).toEqual([expect.objectContaining({ pitch, duration: length })]);
    expect(result.ramp.points).toHaveLength(9);
  });
});

describe("smoothJoin", () => {
  it("eases each move along an S-curve over before + after beats", () => {
    const [ramp] = smoothJoin({ before: 4, after: 4, moves: [{ parameter: "Frequency", from: 0.2, to: 0.8 }] });
    expect(ramp.parameter).toBe("Frequency");
    expect(ramp).not.toHaveProperty("displayValues");
    expect(ramp.points.map(([t]) => t)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
    expect(ramp.points[0][1]).toBe(0.2);
    expect(ramp.points[4][1]).toBeCloseTo(0.5, 12);
    expect(ramp.points[2][1]).toBeCloseTo(0.2 + 0.6 * 0.15625, 12);
    expect(ramp.points[8][1]).toBeCloseTo(0.8, 12);
  });

  it("puts the whole curve into the first four beats with before 4 and after 0", () => {
    const [ramp] = smoothJoin({ before: 4, after: 0, moves: [{ parameter: "Dry/Wet", from: 1, to: 0 }] });
    expect(ramp.points.map(([t]) => t)).toEqual([0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4]);
    expect(ramp.points.at(-1)[1]).toBe(0);
  });

  it("gives one ramp per move and clamps the span to 32 + 32 beats", () => {
    const ramps = smoothJoin({ before: 1e9, after: Number.NaN, moves: [{ parameter: "A", from: 0, to: 1 }, { parameter: "B" }] });
    expect(ramps.map((r) => r.parameter)).toEqual(["A", "B"]);
    expect(ramps[0].points.at(-1)).toEqual([36, 1]);
    expect(ramps[1].points[0]).toEqual([0, 0]);
    expect(smoothJoin({})).toEqual([]);
  });
});

describe("rampPoints", () => {
  it.each([
    [0, 10, 4, 1, 5, [[0, 0], [1, 2.5], [2, 5], [3, 7.5], [4, 10]]],
    [1, 0, 2, 2, 3, [[0, 1], [1, 0.75], [2, 0]]],
    [5, 9, 4, 2, 1, [[0, 5]]],
    [5, 9, 4, 2, 0, []],
    [5, 9, 4, 2, Number.NaN, []],
  ])("from %s to %s over %s beats, exponent %s, %s points", (from, to, span, exponent, count, expected) => {
    expect(rampPoints(from, to, span, exponent, count)).toEqual(expected);
  });

  it("caps the point count", () => {
    expect(rampPoints(0, 1, 4, 1, 1e12)).toHaveLength(1024);
  });
});
