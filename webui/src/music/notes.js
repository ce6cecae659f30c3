// Note utilities shared by every writer of clips: numbers from outside (a
// card, a stored setting, the assistant's tool input) pass through here
// before they become MIDI notes. Pitches are MIDI note numbers; times and
// lengths are in beats (quarter notes) from the clip's start.

// Pitch-class names, used for keys, chords and notes (sharps only).
export const PITCH_CLASS_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

export function clamp(value, low, high) {
  return Math.max(low, Math.min(high, value));
}

// A setting read from outside: a finite number clamped to its range, anything
// else (absent, NaN, text) the fallback. Keeps loops over counts finite.
export function setting(value, low, high, fallback) {
  return clamp(Number.isFinite(value) ? value : fallback, low, high);
}

// Non-negative remainder, so negative pitches and keys land in 0..m-1.
export function modulo(value, m) {
  return ((value % m) + m) % m;
}

// The page's only source of randomness: a 32-bit xorshift whose draws are in
// [0, 1). A zero state would stay zero for ever, hence the golden-ratio start.
export function xorshift32(seed) {
  let state = seed >>> 0;
  if (state === 0) state = 0x9e3779b9;
  return () => {
    state = (state ^ (state << 13)) >>> 0;
    state = (state ^ (state >>> 17)) >>> 0;
    state = (state ^ (state << 5)) >>> 0;
    return state / 4294967296;
  };
}

// 60 is "C3", 0 is "C-2".
export function noteName(pitch) {
  if (!Number.isFinite(pitch)) return "";
  const p = Math.round(pitch);
  return PITCH_CLASS_NAMES[modulo(p, 12)] + (Math.floor(p / 12) - 2);
}

const isNumber = (v) => typeof v === "number" && Number.isFinite(v);

// Notes as Live takes them: inside the clip, sounding, in MIDI range, sorted
// by start then pitch. A note with a field that is not a number is dropped,
// as no clamp can give it a meaning.
export function sanitiseNotes(notes, length) {
  if (!Array.isArray(notes)) return [];
  const kept = [];
  for (const note of notes) {
    if (!note || ![note.pitch, note.start, note.duration, note.velocity].every(isNumber)) continue;
    if (!(note.start >= 0 && note.start < length && note.duration > 0)) continue;
    kept.push({
      ...note,
      pitch: clamp(Math.round(note.pitch), 0, 127),
      velocity: clamp(Math.round(note.velocity), 1, 127),
      duration: Math.min(note.duration, length - note.start),
    });
  }
  // Array sort is stable, so equal notes keep their order.
  return kept.sort((a, b) => a.start - b.start || a.pitch - b.pitch);
}

// How strongly a position in a bar of four beats is accented.
function beatWeight(start) {
  const x = modulo(start, 4);
  const f = x - Math.floor(x);
  if (x < 1e-6) return 1;
  if (f < 1e-6) return x === 2 ? 0.88 : 0.8;
  if (Math.abs(f - 0.5) < 1e-6) return 0.66;
  return 0.56;
}

// Velocities that follow the beat and vary a little, by `amount` 0..1.
// Bars are always taken as four beats, whatever the set's signature.
export function applyFeel(notes, amount, seed = 11) {
  if (!Array.isArray(notes)) return [];
  const a = setting(amount, 0, 1, 0);
  if (a === 0) return notes;
  const draw = xorshift32(seed);
  return notes.map((note) => {
    const base = note.velocity * (1 - 0.4 * a) + note.velocity * 0.4 * a * beatWeight(note.start);
    const jitter = (draw() - 0.5) * a * 22;
    // A note after the clip's start moves the sequence on by one more draw,
    // which does not change that note; every generated clip depends on it.
    if (note.start > 0) draw();
    return { ...note, velocity: clamp(Math.round(base + jitter), 1, 127) };
  });
}
