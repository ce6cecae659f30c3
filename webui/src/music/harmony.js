// The harmony model: scales, chord qualities, the chords of a key, the
// roman-numeral parser and the key guess. Keys are pitch classes 0 (C) to 11.
import { PITCH_CLASS_NAMES, modulo } from "./notes.js";

// The first scale is the fallback for an unknown id.
export const SCALES = [
  { id: "major", name: "Major", steps: [0, 2, 4, 5, 7, 9, 11] },
  { id: "minor", name: "Natural minor", steps: [0, 2, 3, 5, 7, 8, 10] },
  { id: "harmonicMinor", name: "Harmonic minor", steps: [0, 2, 3, 5, 7, 8, 11] },
  { id: "melodicMinor", name: "Melodic minor", steps: [0, 2, 3, 5, 7, 9, 11] },
  { id: "dorian", name: "Dorian", steps: [0, 2, 3, 5, 7, 9, 10] },
  { id: "phrygian", name: "Phrygian", steps: [0, 1, 3, 5, 7, 8, 10] },
  { id: "lydian", name: "Lydian", steps: [0, 2, 4, 6, 7, 9, 11] },
  { id: "mixolydian", name: "Mixolydian", steps: [0, 2, 4, 5, 7, 9, 10] },
  { id: "majorPentatonic", name: "Major pentatonic", steps: [0, 2, 4, 7, 9] },
  { id: "minorPentatonic", name: "Minor pentatonic", steps: [0, 3, 5, 7, 10] },
];

// Tones in semitones above the root; the suffix follows the root's name.
export const CHORD_QUALITIES = {
  maj: { tones: [0, 4, 7], suffix: "" },
  min: { tones: [0, 3, 7], suffix: "m" },
  dim: { tones: [0, 3, 6], suffix: "dim" },
  aug: { tones: [0, 4, 8], suffix: "aug" },
  maj7: { tones: [0, 4, 7, 11], suffix: "maj7" },
  min7: { tones: [0, 3, 7, 10], suffix: "m7" },
  dom7: { tones: [0, 4, 7, 10], suffix: "7" },
  m7b5: { tones: [0, 3, 6, 10], suffix: "m7b5" },
  sus2: { tones: [0, 2, 7], suffix: "sus2" },
  sus4: { tones: [0, 5, 7], suffix: "sus4" },
};

const NUMERALS = ["I", "II", "III", "IV", "V", "VI", "VII"];
const MAJOR_STEPS = SCALES[0].steps;

// A key from anywhere (stored setting, detected key, the assistant) as a
// pitch class: rounded, then wrapped into 0..11. Anything that is not a
// finite number is C. Pitch classes outside 0..11 would never match a tone.
export function normaliseKey(key) {
  return Number.isFinite(key) ? modulo(Math.round(key), 12) : 0;
}

export function scaleById(id) {
  return SCALES.find((scale) => scale.id === id) ?? SCALES[0];
}

// A scale record, or a scale id, as a scale of the table.
export function asScale(scale) {
  if (scale && typeof scale === "object" && Array.isArray(scale.steps)) return scale;
  return scaleById(scale);
}

export function makeChord(root, quality, degree, roman) {
  const { tones, suffix } = CHORD_QUALITIES[quality];
  return {
    root,
    quality,
    degree,
    roman,
    name: PITCH_CLASS_NAMES[root] + suffix,
    tones: tones.map((tone) => (root + tone) % 12),
  };
}

function seventhQuality(third, fifth, seventh) {
  const shape = `${third},${fifth},${seventh}`;
  return { "4,7,11": "maj7", "3,7,10": "min7", "4,7,10": "dom7", "3,6,10": "m7b5" }[shape];
}

function triadQuality(third, fifth) {
  if (third === 4 && fifth === 7) return "maj";
  if (third === 3 && fifth === 7) return "min";
  if (third === 3 && fifth === 6) return "dim";
  if (third === 4 && fifth === 8) return "aug";
  return third === 4 ? "maj" : "min";
}

// "I", "ii", "vii°", "III+", "Imaj7", "ii7", "V7", "vii°7".
export function romanLabel(degree, quality) {
  const lower = ["min", "min7", "dim", "m7b5"].includes(quality);
  const numeral = NUMERALS[degree - 1];
  let label = lower ? numeral.toLowerCase() : numeral;
  if (quality === "dim" || quality === "m7b5") label += "°";
  if (quality === "aug") label += "+";
  if (quality === "maj7") label += "maj7";
  if (quality === "min7" || quality === "dom7" || quality === "m7b5") label += "7";
  return label;
}

// One chord per scale degree, stacked in thirds of the scale; none for
// scales of fewer than five steps.
export function diatonicChords(key, scale, sevenths = false) {
  const tonic = normaliseKey(key);
  const { steps } = asScale(scale);
  const n = steps.length;
  if (n < 5) return [];
  return steps.map((step, v) => {
    const above = (k) => (steps[(v + k) % n] + 12 * Math.floor((v + k) / n) - step + 24) % 12;
    const third = above(2);
    const fifth = above(4);
    const quality = (sevenths && seventhQuality(third, fifth, above(6))) || triadQuality(third, fifth);
    const label = n === 7 ? romanLabel(v + 1, quality) : String(v + 1);
    return makeChord((tonic + step) % 12, quality, v + 1, label);
  });
}

const ROMAN_SYMBOL = /^([b#]?)([ivIV]+)(°7|°|dim|\+|aug|maj7|m7b5|7|sus2|sus4)?$/;
const SUFFIX_QUALITY = { "°": "dim", dim: "dim", "+": "aug", aug: "aug", maj7: "maj7", m7b5: "m7b5", "°7": "m7b5", sus2: "sus2", sus4: "sus4" };

// A chord symbol such as "bVImaj7", "ii7" or "vii°" read in a key and scale;
// in a pentatonic scale also a degree number "1" to "5". Null when it is not
// a chord of the key.
export function parseRoman(symbol, key, scale) {
  if (typeof symbol !== "string") return null;
  const text = symbol.trim();
  const tonic = normaliseKey(key);
  const theScale = asScale(scale);
  if (theScale.steps.length === 5 && /^[1-5]$/.test(text)) {
    const chord = diatonicChords(tonic, theScale)[Number(text) - 1];
    return { ...chord, roman: text };
  }
  const match = ROMAN_SYMBOL.exec(text);
  if (!match) return null;
  const [, accidental, numeral, suffix] = match;
  const degree = NUMERALS.indexOf(numeral.toUpperCase()) + 1;
  if (degree === 0) return null;

  let root;
  if (accidental === "b") root = (tonic + MAJOR_STEPS[degree - 1] + 11) % 12;
  else if (accidental === "#") root = (tonic + MAJOR_STEPS[degree - 1] + 1) % 12;
  else {
    const chord = diatonicChords(tonic, theScale)[degree - 1];
    if (!chord) return null;
    root = chord.root;
  }

  const lower = numeral === numeral.toLowerCase();
  let quality = lower ? "min" : "maj";
  if (suffix === "7") quality = lower ? "min7" : "dom7";
  else if (suffix) quality = SUFFIX_QUALITY[suffix];
  return makeChord(root, quality, accidental ? 0 : degree, text);
}

// The major or natural-minor key that the pitches fit best; the first pitch
// counts as a hint of the tonic. Ties go to major, then to the lower tonic.
export function guessKey(pitches) {
  const classes = (Array.isArray(pitches) ? pitches : [])
    .filter((p) => typeof p === "number" && Number.isFinite(p))
    .map((p) => modulo(Math.round(p), 12));
  let best = { key: 0, scale: "major" };
  if (classes.length === 0) return best;
  let bestScore = -Infinity;
  for (const scale of ["major", "minor"]) {
    const steps = scaleById(scale).steps;
    for (let key = 0; key < 12; key++) {
      let score = classes[0] === key ? 1 : 0;
      for (const pc of classes) score += steps.includes(modulo(pc - key, 12)) ? 1 : -1.5;
      if (score > bestScore) {
        bestScore = score;
        best = { key, scale };
      }
    }
  }
  return best;
}

// The chord's tones stacked upwards from its root, which sits between 55 and
// 66 (G3 to F#4): the register in which single chords are heard and held.
export function chordPitches(chord) {
  const base = 55 + modulo(chord.root - 7, 12);
  return chord.tones.map((tone) => base + modulo(tone - chord.root, 12));
}
