import { describe, expect, it } from "vitest";
import { parseRoman, scaleById } from "../../src/music/harmony.js";
import { PROGRESSIONS, customProgression } from "../../src/music/progressions.js";
import { chordProgression, voiceLead } from "../../src/music/voicing.js";

const named = (id) => PROGRESSIONS.find((p) => p.id === id);
const major = scaleById("major");

describe("chordProgression", () => {
  it("writes Four chords in C major as voiced, with bass and feel", () => {
    const clip = chordProgression(named("pop1"), 0, major, 4, 60, true, 0.35);
    expect(clip.chords.map((c) => c.name)).toEqual(["C", "G", "Am", "F"]);
    // After G the two A-minor inversions cost the same in exact arithmetic;
    // the rounding of the mean decides for the upper one.
    expect(clip.voicings.map((v) => [v.pitches, v.start, v.duration])).toEqual([
      [[60, 64, 67], 0, 4],
      [[59, 62, 67], 4, 4],
      [[60, 64, 69], 8, 4],
      [[60, 65, 69], 12, 4],
    ]);
    expect(clip.length).toBe(16);
    expect(clip.notes.map((n) => [n.start, n.pitch, n.velocity])).toEqual([
      [0, 36, 107], [0, 60, 80], [0, 64, 81], [0, 67, 98],
      [4, 43, 105], [4, 59, 82], [4, 62, 87], [4, 67, 93],
      [8, 45, 103], [8, 60, 84], [8, 64, 83], [8, 69, 95],
      [12, 41, 103], [12, 60, 87], [12, 65, 84], [12, 69, 95],
    ]);
    for (const n of clip.notes) expect(n.duration).toBe(3.92);
  });

  it("gives the chord tones 84 and 96 and the bass 104 without feel", () => {
    const clip = chordProgression(customProgression(["vi"]), 0, major, 2, 60, true, 0);
    expect(clip.notes.map((n) => [n.pitch, n.velocity, n.duration])).toEqual([
      [45, 104, 1.96], [57, 84, 1.96], [60, 84, 1.96], [64, 96, 1.96],
    ]);
  });

  it("lets a beat count after the colon override the beats per chord", () => {
    const clip = chordProgression(named("house2"), 9, scaleById("minor"), 2);
    expect(clip.voicings.map((v) => [v.chord.name, v.start, v.duration])).toEqual([["Am7", 0, 8], ["F", 8, 8]]);
    expect(clip.length).toBe(16);
  });

  it("leaves out chords that do not parse, with their beats", () => {
    const clip = chordProgression(named("pop1"), 0, scaleById("minorPentatonic"), 4);
    expect(clip.chords.map((c) => c.roman)).toEqual(["I", "V", "IV"]);
    expect(clip.length).toBe(12);
  });

  it.each([
    ["an empty progression", customProgression([]), 4],
    ["no progression", null, 4],
    ["symbols that are not text", customProgression([7, null, {}]), 4],
  ])("writes nothing for %s", (_, progression, beats) => {
    expect(chordProgression(progression, 0, major, beats)).toMatchObject({ chords: [], notes: [], length: 0 });
  });

  it.each([
    ["without bass: three notes a chord", ["I", "V", "vi", "IV"], 4, false, 12, 16],
    ["a negative beats per chord: 4", ["I", "V", "vi", "IV"], -2, true, 16, 16],
    ["a beats per chord that is not a number: 4", ["I", "V", "vi", "IV"], Number.NaN, true, 16, 16],
    ["a beat count of 0 or text after the colon: the beats per chord", ["I:0", "V:x", "vi:"], 2, true, 12, 6],
    ["a huge beat count: 64", ["I:1e300", "V"], 1e9, true, 8, 128],
  ])("writes %s", (_, chords, beats, bass, count, length) => {
    const clip = chordProgression(customProgression(chords), 0, major, beats, 60, bass, 0);
    expect(clip.notes).toHaveLength(count);
    expect(clip.length).toBe(length);
  });

  it.each([
    [-3, 9],
    [33, 9],
    [8.6, 9],
    [Number.NaN, 0],
  ])("reads the key %s as %s", (key, pc) => {
    const minor = scaleById("minor");
    expect(chordProgression(named("cine1"), key, minor)).toEqual(chordProgression(named("cine1"), pc, minor));
  });
});

describe("voiceLead", () => {
  it("puts the first chord in root position from centre - 7 and leads to the nearest inversion", () => {
    const chords = ["I", "IV", "V"].map((s) => parseRoman(s, 0, major));
    expect(voiceLead(chords, 2, 60).map((v) => [v.pitches, v.start])).toEqual([
      [[60, 64, 67], 0],
      [[60, 65, 69], 2],
      [[59, 62, 67], 4],
    ]);
  });

  it("weighs distance, 6 per unmatched voice, and the pull to the centre", () => {
    // From C [60, 64, 67], G7's inversions cost 21.125, 12.625, 12.125 and 30.
    const chords = ["I", "V7"].map((s) => parseRoman(s, 0, major));
    expect(voiceLead(chords, [4, 4], 60)[1].pitches).toEqual([62, 65, 67, 71]);
  });
});
