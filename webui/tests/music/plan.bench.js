// What the cards recompute on every change: run with `npx vitest bench --run tests/music`.
import { bench, describe } from "vitest";
import { harmonyPlan, INITIAL_HARMONY_CARD } from "../../src/music/harmonyPlan.js";
import { generatePlan, initialGenerateState } from "../../src/music/generatePlan.js";
import { chordProgression } from "../../src/music/voicing.js";
import { PROGRESSIONS } from "../../src/music/progressions.js";

const minor = { key: 9, scaleId: "minor" };
// A source clip of eight bars of four-note chords, one chord a bar.
const source = chordProgression({ chords: ["i7", "bVImaj7", "bIII", "bVII7", "i7", "iv7", "bVI", "v7"] }, 9, "minor", 4, 60, false, 0).notes;
const context = { beatsPerBar: 4, sourceNotes: source, held: [57, 60, 64] };
// A long, busy clip: 64 bars of sixteenth-note chords, 1024 notes.
const busy = Array.from({ length: 1024 }, (_, i) => ({ pitch: 57 + (i % 4) * 3, start: Math.floor(i / 4) * 1, duration: 1, velocity: 90 }));
const kindState = (kind, changes) => {
  const s = initialGenerateState(kind);
  return { ...s, [kind]: { ...s[kind], ...changes } };
};

describe("Harmony plan", () => {
  bench("A minor, first suggestion", () => {
    harmonyPlan(minor, INITIAL_HARMONY_CARD);
  });
  bench("sevenths, 2 beats per chord, style filter", () => {
    harmonyPlan(minor, { ...INITIAL_HARMONY_CARD, sevenths: true, beatsPerChord: 2, style: "r&b" });
  });
  bench("every named progression's clip", () => {
    for (const p of PROGRESSIONS) chordProgression(p, 9, "minor");
  });
});

describe("Generate plan", () => {
  bench("arp 1/32, 3 octaves, random, over an 8-bar chord clip", () => {
    generatePlan(kindState("arp", { rate: 0.125, octaves: 3, mode: "random" }), context);
  });
  bench("arp 1/16 over a 64-bar clip of 1024 notes", () => {
    generatePlan(kindState("arp"), { ...context, sourceNotes: busy });
  });
  bench("arp 1/16 over the held chord, 8 bars", () => {
    generatePlan(kindState("arp", { bars: 8 }), { ...context, sourceNotes: [] });
  });
  bench("fill 2 bars", () => {
    generatePlan(kindState("fill", { bars: 2 }), context);
  });
  bench("break 4 bars with a 1-bar fill", () => {
    generatePlan(kindState("break", { bars: 4, reentryFill: 4 }), context);
  });
  bench("riser 8 bars with a sweep", () => {
    generatePlan(kindState("riser", { bars: 8, device: 1 }), context);
  });
  bench("smooth join", () => {
    generatePlan(kindState("smooth", { device: 0 }), context);
  });
});
