// The arpeggiator: steps through the chord that sounds at each moment of a
// source clip (or through held pitches) in a pattern.
import { applyFeel, sanitiseNotes, setting, xorshift32 } from "./notes.js";

export const ARP_MODES = [
  { id: "up", label: "Up" },
  { id: "down", label: "Down" },
  { id: "updown", label: "Up-down" },
  { id: "downup", label: "Down-up" },
  { id: "random", label: "Random" },
  { id: "asplayed", label: "As played" },
];

// Beats per step.
export const ARP_RATES = [
  { rate: 1, label: "1/4" },
  { rate: 0.5, label: "1/8" },
  { rate: 1 / 3, label: "1/8T" },
  { rate: 0.25, label: "1/16" },
  { rate: 1 / 6, label: "1/16T" },
  { rate: 0.125, label: "1/32" },
];

// The longest clip any generator writes, in beats (256 bars of 4/4): keeps a
// length from outside from turning into an endless loop.
export const MAX_CLIP_BEATS = 1024;

const EPSILON = 1e-6;

// The pitches sounding at each step, for steps taken at rising times: a
// sweep over the notes sorted by start, so that a long, busy source clip
// costs the notes that sound at a time, not every note at every step. The
// pitches come in the order of the source's notes.
function heldSweep(sourceNotes) {
  const byStart = sourceNotes.map((note, order) => ({ note, order })).sort((a, b) => a.note.start - b.note.start);
  let next = 0;
  let sounding = [];
  return (t) => {
    const at = t + EPSILON;
    const before = next;
    while (next < byStart.length && byStart[next].note.start <= at) next += 1;
    sounding = sounding.concat(byStart.slice(before, next)).filter(({ note }) => note.start + note.duration > at);
    if (next > before) sounding.sort((a, b) => a.order - b.order);
    const held = [];
    for (const { note } of sounding) if (!held.includes(note.pitch)) held.push(note.pitch);
    return held;
  };
}

// `firstStarts` maps each source pitch to its earliest start; pitches
// without a source note come last.
function pattern(held, firstStarts, mode, octaves) {
  let ordered;
  if (mode === "asplayed") {
    const firstStart = (pitch) => firstStarts.get(pitch) ?? Infinity;
    ordered = [...held].sort((a, b) => firstStart(a) - firstStart(b) || a - b);
  } else {
    ordered = [...held].sort((a, b) => a - b);
  }
  const list = [];
  for (let octave = 0; octave <= octaves; octave++) for (const pitch of ordered) list.push(pitch + 12 * octave);
  const inner = (l) => (l.length > 2 ? l.slice(1, -1) : []);
  if (mode === "down") return list.reverse();
  if (mode === "updown") return [...list, ...inner([...list].reverse())];
  if (mode === "downup") {
    const reversed = [...list].reverse();
    return [...reversed, ...inner(list)];
  }
  return list;
}

const isSourceNote = (n) => n && [n.pitch, n.start, n.duration].every(Number.isFinite);

export function arpeggiate(sourceNotes, settings = {}, heldPitches = []) {
  const source = Array.isArray(sourceNotes) ? sourceNotes.filter(isSourceNote) : [];
  const held = (Array.isArray(heldPitches) ? heldPitches : []).filter(Number.isFinite);
  const mode = settings.mode;
  const rate = setting(settings.rate, 0.0625, 4, 0.25);
  const octaves = Math.round(setting(settings.octaves, 0, 4, 1));
  const gate = setting(settings.gate, 0.05, 1, 0.8);
  const swing = setting(settings.swing, 0, 1, 0);
  const accent = setting(settings.accent, 0, 1, 0.3);
  const feel = Number.isFinite(settings.feel) ? settings.feel : 0.3;
  const firstStarts = new Map();
  let sourceEnd = -Infinity;
  for (const n of source) {
    firstStarts.set(n.pitch, Math.min(firstStarts.get(n.pitch) ?? Infinity, n.start));
    sourceEnd = Math.max(sourceEnd, n.start + n.duration);
  }
  const naturalLength = source.length > 0 ? Math.max(1, Math.ceil(sourceEnd / 4) * 4) : 4;
  const length = setting(settings.length, 0, MAX_CLIP_BEATS, naturalLength);

  const draw = xorshift32(1);
  const heldAt = heldSweep(source);
  const notes = [];
  // The pattern is rebuilt only when the held pitches change; it restarts
  // only when the pattern itself changes.
  let lastText = null;
  let lastPattern = null;
  let steps = [];
  let position = 0;
  for (let k = 0; k * rate < length - 1e-9; k++) {
    const t = k * rate;
    const chord = source.length > 0 ? heldAt(t) : held;
    if (chord.length === 0) continue;
    const text = chord.join(",");
    if (text !== lastText) {
      steps = pattern(chord, firstStarts, mode, octaves);
      const patternText = steps.join(",");
      if (patternText !== lastPattern) position = 0;
      lastPattern = patternText;
      lastText = text;
    }
    const pitch = mode === "random" ? steps[Math.floor(draw() * steps.length)] : steps[position % steps.length];
    position += 1;
    const onBeat = Math.abs(t - Math.round(t)) < EPSILON;
    notes.push({
      pitch,
      start: t + (k % 2 === 1 ? swing * rate * 0.5 : 0),
      duration: rate * gate,
      velocity: 100 * (1 - 0.35 * accent) + (onBeat ? 27 * accent : 0),
      mute: false,
    });
  }
  return sanitiseNotes(applyFeel(notes, feel, 102), length);
}
