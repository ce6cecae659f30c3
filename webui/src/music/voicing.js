// Voice leading and the chord clip: each chord takes the inversion nearest
// to the previous voicing, pulled towards a centre pitch.
import { applyFeel, clamp, modulo, sanitiseNotes } from "./notes.js";
import { asScale, normaliseKey, parseRoman } from "./harmony.js";

// Every rotation of the chord's tones, stacked upwards from centre - 7.
function inversions(tones, centre) {
  const bound = centre - 7;
  return tones.map((_, rotation) => {
    const order = [...tones.slice(rotation), ...tones.slice(0, rotation)];
    const pitches = [];
    let floor = bound;
    for (const tone of order) {
      const pitch = floor + modulo(tone - floor, 12);
      pitches.push(pitch);
      floor = pitch + 1;
    }
    return pitches;
  });
}

function distance(a, b) {
  let sum = 0;
  for (let i = 0; i < Math.min(a.length, b.length); i++) sum += Math.abs(a[i] - b[i]);
  return sum + 6 * Math.abs(a.length - b.length);
}

// The order of these operations matters: the mean is taken first, so that
// two inversions equal in exact arithmetic are told apart the same way on
// every machine.
function cost(previous, pitches, centre) {
  const mean = pitches.reduce((s, p) => s + p, 0) / pitches.length;
  return distance(previous, pitches) + Math.abs(mean - centre) * 0.5;
}

// `beats` is one count for every chord or a list with one count per chord.
export function voiceLead(chords, beats, centre = 60) {
  const c = Number.isFinite(centre) ? clamp(Math.round(centre), 0, 127) : 60;
  const voicings = [];
  let start = 0;
  let previous = null;
  chords.forEach((chord, i) => {
    const options = inversions(chord.tones, c);
    let pitches = options[0];
    if (previous) {
      let best = cost(previous, pitches, c);
      for (const option of options.slice(1)) {
        const value = cost(previous, option, c);
        if (value < best) {
          best = value;
          pitches = option;
        }
      }
    }
    const duration = Array.isArray(beats) ? beats[i] : beats;
    voicings.push({ chord, pitches, start, duration });
    start += duration;
    previous = pitches;
  });
  return voicings;
}

// Longer than sixteen bars of 4/4 is no chord but a typing slip.
const MAX_CHORD_BEATS = 64;

// A beat count from a symbol or a setting: a positive number up to
// MAX_CHORD_BEATS, else the fallback.
const beatCount = (value, fallback) =>
  Number.isFinite(value) && value > 0 ? Math.min(value, MAX_CHORD_BEATS) : fallback;

// The chord clip of a progression: voiced chords, an optional bass note per
// chord two octaves down (MIDI 36-47), velocities shaped by the feel.
export function chordProgression(progression, key, scale, beatsPerChord = 4, centre = 60, bass = true, feel = 0.35) {
  const tonic = normaliseKey(key);
  const theScale = asScale(scale);
  const perChord = beatCount(beatsPerChord, 4);
  const chords = [];
  const beats = [];
  for (const entry of Array.isArray(progression?.chords) ? progression.chords : []) {
    if (typeof entry !== "string") continue;
    const [symbol, count] = entry.split(":");
    const chord = parseRoman(symbol, tonic, theScale);
    if (!chord) continue;
    chords.push(chord);
    beats.push(count === undefined || count.trim() === "" ? perChord : beatCount(Number(count), perChord));
  }
  const voicings = voiceLead(chords, beats, centre);
  const notes = [];
  for (const { chord, pitches, start, duration } of voicings) {
    const length = 0.98 * duration;
    pitches.forEach((pitch, i) => {
      notes.push({ pitch, start, duration: length, velocity: i === pitches.length - 1 ? 96 : 84, mute: false });
    });
    if (bass) notes.push({ pitch: chord.root + 36, start, duration: length, velocity: 104, mute: false });
  }
  const length = beats.reduce((s, b) => s + b, 0);
  return { chords, voicings, notes: sanitiseNotes(applyFeel(notes, feel, 5), length), length };
}
