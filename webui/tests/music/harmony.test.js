import { describe, expect, it } from "vitest";
import { diatonicChords, guessKey, normaliseKey, parseRoman, SCALES, scaleById } from "../../src/music/harmony.js";
import { PROGRESSION_STYLES, PROGRESSIONS, progressionsFor } from "../../src/music/progressions.js";

const grid = (key, scaleId, sevenths) =>
  diatonicChords(key, scaleById(scaleId), sevenths).map((c) => `${c.roman} ${c.name}`);

describe("tables", () => {
  it("has ten scales, nineteen progressions and nine styles", () => {
    expect(SCALES.map((s) => s.id)).toEqual([
      "major", "minor", "harmonicMinor", "melodicMinor", "dorian",
      "phrygian", "lydian", "mixolydian", "majorPentatonic", "minorPentatonic",
    ]);
    expect(PROGRESSIONS).toHaveLength(19);
    expect(PROGRESSION_STYLES).toEqual(["pop", "house", "techno", "lo-fi", "trap", "cinematic", "r&b", "drum & bass", "ambient"]);
  });

  it("falls back to the major scale for an unknown id", () => {
    expect(scaleById("nope")).toBe(SCALES[0]);
    expect(scaleById(undefined)).toBe(SCALES[0]);
  });
});

describe("diatonicChords", () => {
  it.each([
    [0, "major", false, ["I C", "ii Dm", "iii Em", "IV F", "V G", "vi Am", "vii° Bdim"]],
    [0, "major", true, ["Imaj7 Cmaj7", "ii7 Dm7", "iii7 Em7", "IVmaj7 Fmaj7", "V7 G7", "vi7 Am7", "vii°7 Bm7b5"]],
    // The harmonic-minor tonic (3, 7, 11) and augmented third have no seventh
    // quality of their own; the diminished seventh reads as dim.
    [9, "harmonicMinor", true, ["i Am", "ii°7 Bm7b5", "III+ Caug", "iv7 Dm7", "V7 E7", "VImaj7 Fmaj7", "vii° G#dim"]],
    [0, "majorPentatonic", false, ["1 C", "2 Dm", "3 Em", "4 Gm", "5 Am"]],
    [0, "majorPentatonic", true, ["1 C", "2 Dm", "3 Em", "4 Gm", "5 Am"]],
  ])("key %s %s with sevenths %s", (key, scaleId, sevenths, expected) => {
    expect(grid(key, scaleId, sevenths)).toEqual(expected);
  });

  it("gives no chords for a scale of fewer than five steps", () => {
    expect(diatonicChords(0, { id: "x", name: "x", steps: [0, 4, 7] })).toEqual([]);
  });

  it("lists tones from the quality table", () => {
    expect(diatonicChords(9, scaleById("minor"), true)[0]).toEqual({
      root: 9, quality: "min7", degree: 1, roman: "i7", name: "Am7", tones: [9, 0, 4, 7],
    });
  });
});

describe("parseRoman", () => {
  const minor = scaleById("minor");
  const major = scaleById("major");
  it.each([
    ["bVI", 9, minor, { root: 5, quality: "maj", degree: 0, name: "F" }],
    ["bII", 9, minor, { root: 10, quality: "maj", degree: 0, name: "A#" }],
    ["#iv", 0, major, { root: 6, quality: "min", degree: 0, name: "F#m" }],
    ["  V7 ", 0, major, { root: 7, quality: "dom7", degree: 5, name: "G7", roman: "V7" }],
    ["ii7", 0, major, { root: 2, quality: "min7", degree: 2, name: "Dm7" }],
    ["vii°7", 0, major, { root: 11, quality: "m7b5", degree: 7, name: "Bm7b5" }],
    ["viidim", 0, major, { root: 11, quality: "dim", degree: 7, name: "Bdim" }],
    ["bIIImaj7", 9, minor, { root: 0, quality: "maj7", degree: 0, name: "Cmaj7" }],
    ["Vaug", 0, major, { root: 7, quality: "aug", degree: 5, name: "Gaug" }],
    ["IVsus2", 0, major, { root: 5, quality: "sus2", degree: 4, name: "Fsus2", tones: [5, 7, 0] }],
    ["Isus4", 2, major, { root: 2, quality: "sus4", degree: 1, name: "Dsus4" }],
    // Case decides the quality, not the scale.
    ["V", 9, minor, { root: 4, quality: "maj", degree: 5, name: "E" }],
    ["III", 0, major, { root: 4, quality: "maj", degree: 3, name: "E" }],
    ["3", 0, scaleById("majorPentatonic"), { root: 4, quality: "min", degree: 3, name: "Em", roman: "3" }],
  ])("reads %s", (symbol, key, scale, expected) => {
    expect(parseRoman(symbol, key, scale)).toMatchObject(expected);
  });

  it.each([
    ["VV", major],
    ["iiii", major],
    ["VIII", major],
    ["x", major],
    ["", major],
    ["bbVI", major],
    ["I7b9", major],
    ["3", major],
    ["VI", scaleById("minorPentatonic")],
    ["6", scaleById("majorPentatonic")],
    [7, major],
    [null, major],
  ])("gives none for %j", (symbol, scale) => {
    expect(parseRoman(symbol, 0, scale)).toBeNull();
  });

  it("reads every grid label back to the grid's chord in every scale, key and sevenths setting", () => {
    for (const scale of SCALES) {
      for (let key = 0; key < 12; key++) {
        for (const sevenths of [false, true]) {
          for (const chord of diatonicChords(key, scale, sevenths)) {
            expect(parseRoman(chord.roman, key, scale), `${chord.roman} in ${key} ${scale.id}`).toEqual(chord);
          }
        }
      }
    }
  });
});

describe("keys from outside", () => {
  it.each([
    [9, 9],
    [-3, 9],
    [21, 9],
    [2.5, 3],
    [-0.4, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    ["9", 0],
  ])("key %s is the pitch class %s", (key, pc) => {
    expect(normaliseKey(key)).toBe(pc);
    expect(diatonicChords(key, scaleById("minor"))).toEqual(diatonicChords(pc, scaleById("minor")));
    expect(parseRoman("bVII", key, scaleById("minor"))).toEqual(parseRoman("bVII", pc, scaleById("minor")));
  });
});

describe("progressionsFor", () => {
  const ids = (scaleId, style) => progressionsFor(scaleById(scaleId), style).map((p) => p.id);
  const majorIds = ["pop1", "pop2", "pop3", "pop4", "house3", "lofi1", "cine2", "rnb1", "amb1"];
  const minorIds = ["house1", "house2", "techno1", "techno2", "lofi2", "trap1", "trap2", "cine1", "rnb2", "dnb1"];

  it.each(["minor", "harmonicMinor", "melodicMinor", "dorian", "phrygian"])("offers %s the minor progressions", (id) => {
    expect(ids(id)).toEqual(minorIds);
  });

  it.each(["major", "lydian", "mixolydian", "majorPentatonic", "minorPentatonic"])("offers %s the major ones", (id) => {
    expect(ids(id)).toEqual(majorIds);
  });

  it.each([
    ["major", "house", ["house3", "pop1", "pop2", "pop3", "pop4", "lofi1", "cine2", "rnb1", "amb1"]],
    ["minor", "trap", ["trap1", "trap2", "house1", "house2", "techno1", "techno2", "lofi2", "cine1", "rnb2", "dnb1"]],
    ["major", "techno", majorIds],
  ])("puts the %s offer's %s progressions first", (scaleId, style, expected) => {
    expect(ids(scaleId, style)).toEqual(expected);
  });
});

describe("guessKey", () => {
  it.each([
    ["A C E: A minor beats C, F and G major", [57, 60, 64], { key: 9, scale: "minor" }],
    ["D G: D major before D minor", [62, 67], { key: 2, scale: "major" }],
    ["nothing: C major", [], { key: 0, scale: "major" }],
    ["pitches that are not numbers are left out", [Number.NaN, "x", 57, 60, 64], { key: 9, scale: "minor" }],
    ["negative pitches by pitch class", [-3, 0, 4], { key: 9, scale: "minor" }],
  ])("%s", (_, pitches, expected) => {
    expect(guessKey(pitches)).toEqual(expected);
  });
});
