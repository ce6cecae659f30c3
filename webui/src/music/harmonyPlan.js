// What the Harmony card shows, derived afresh from its settings on every
// change: the chord grid, the offered progressions, the current one and its
// clip.
import { chordPitches, diatonicChords, normaliseKey, scaleById } from "./harmony.js";
import { customProgression, progressionsFor } from "./progressions.js";
import { chordProgression } from "./voicing.js";

export const BEATS_PER_CHORD_CHOICES = [2, 4, 8];

export const INITIAL_HARMONY_CARD = {
  style: "all",
  sevenths: false,
  beatsPerChord: 4,
  bass: true,
  feel: 0.35,
  custom: [],
  chosenId: null,
};

// `harmony` is the stored key and scale, `card` the card's own settings.
export function harmonyPlan(harmony, card = INITIAL_HARMONY_CARD) {
  const key = normaliseKey(harmony?.key);
  const scale = scaleById(harmony?.scaleId);
  const grid = diatonicChords(key, scale, Boolean(card.sevenths));
  const offer = progressionsFor(scale, card.style === "all" ? undefined : card.style);
  const custom = Array.isArray(card.custom) ? card.custom : [];
  const current =
    custom.length > 0 ? customProgression(custom) : (offer.find((p) => p.id === card.chosenId) ?? offer[0] ?? null);
  const clip = current ? chordProgression(current, key, scale, card.beatsPerChord, 60, Boolean(card.bass), card.feel) : null;
  return { key, scale, grid, offer, current, clip };
}

// One grid chord to hear: its tones from a root between 55 and 66, and the
// root an octave down.
export function chordAudition(chord) {
  const note = (pitch, velocity) => ({ pitch, start: 0, duration: 3.8, velocity, mute: false });
  const pitches = chordPitches(chord);
  const notes = pitches.map((pitch) => note(pitch, 96));
  notes.push(note(pitches[0] - 12, 100));
  return { notes, length: 4 };
}
