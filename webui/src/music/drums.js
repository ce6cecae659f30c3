// Drum material in the pads of a track's Drum Rack: the kit, a fill and a
// break. General MIDI notes stand in for voices no pad matches.
import { sanitiseNotes, setting, xorshift32 } from "./notes.js";
import { barBeats } from "./meter.js";

export const GM_DRUM_KIT = {
  kick: 36,
  snare: 38,
  hatClosed: 42,
  hatOpen: 46,
  tomHigh: 50,
  tomMid: 47,
  tomLow: 45,
  crash: 49,
  clap: 39,
  ride: 51,
};

// The words that give a pad away as a voice, matched in lower case.
export const DRUM_VOICE_TERMS = {
  kick: ["kick", "bd", "bass drum"],
  snare: ["snare", "sd", "snr"],
  hatClosed: ["closed", "hh", "hat"],
  hatOpen: ["open hat", "open", "oh"],
  tomHigh: ["tom hi", "high tom", "tom h", "tom1"],
  tomMid: ["tom mid", "mid tom", "tom m", "tom2"],
  tomLow: ["tom lo", "low tom", "floor", "tom3"],
  crash: ["crash", "cymbal"],
  clap: ["clap"],
  ride: ["ride"],
};

// For each voice the first pad, in pad order, whose name holds one of the
// voice's words. Pads without a numeric note are passed over.
export function drumKitFromPads(pads) {
  const usable = (Array.isArray(pads) ? pads : [])
    .filter((pad) => pad && Number.isFinite(pad.note))
    .map((pad) => ({ note: pad.note, name: String(pad.name ?? "").toLowerCase() }));
  const kit = {};
  for (const [voice, terms] of Object.entries(DRUM_VOICE_TERMS)) {
    const pad = usable.find(({ name }) => terms.some((term) => name.includes(term)));
    kit[voice] = pad ? pad.note : GM_DRUM_KIT[voice];
  }
  return kit;
}

export const FILL_STYLES = {
  snare: ["snare"],
  toms: ["tomHigh", "tomMid", "tomLow"],
  mixed: ["snare", "tomHigh", "tomMid", "tomLow"],
  hats: ["hatClosed", "hatOpen"],
};

// The fill's length in beats as drumFill plays it.
export const fillBeats = (length) => setting(length, 0.5, 8, 4);

// A fill that gets busier and louder towards its end: eighths in the first
// half, sixteenths after, thirty-seconds on a hard last beat; a kick every
// second beat and optionally a crash on the downbeat after it.
export function drumFill(kit, settings = {}) {
  const voices = Object.hasOwn(FILL_STYLES, settings.style) ? FILL_STYLES[settings.style] : null;
  if (!voices) throw new Error(`Unknown fill style "${settings.style}": use snare, toms, mixed or hats.`);
  const pitches = { ...GM_DRUM_KIT, ...kit };
  const length = fillBeats(settings.length);
  const intensity = setting(settings.intensity, 0, 1, 0.7);
  const crashOut = Boolean(settings.crashOut);
  const draw = xorshift32(settings.seed ?? 7);
  const beats = Math.ceil(length);
  const notes = [];
  for (let b = 0; b < beats; b++) {
    const p = (b + 1) / beats;
    const n = p < 0.5 ? 2 : p < 0.99 ? 4 : intensity > 0.7 ? 8 : 4;
    for (let d = 0; d < n; d++) {
      const time = b + d / n;
      if (time >= length) break;
      // The first sub-step always sounds but still takes its draw, so every
      // sub-step moves the sequence on alike.
      const chance = d === 0 ? 1 : 0.25 + 0.7 * p * (0.4 + 0.6 * intensity);
      if (draw() > chance) continue;
      // A one-voice style takes no voice draw.
      const voice =
        voices.length === 1 ? voices[0] : voices[Math.min(voices.length - 1, Math.floor(p * voices.length + draw() * 0.6))];
      const velocity = 70 + 45 * p * (0.5 + 0.5 * intensity) + (d % 2 === 0 ? 8 : -6);
      notes.push({ pitch: pitches[voice], start: time, duration: 1 / n, velocity, mute: false });
    }
  }
  for (let b = 0; b < length; b += 2) notes.push({ pitch: pitches.kick, start: b, duration: 0.25, velocity: 96, mute: false });
  if (crashOut) notes.push({ pitch: pitches.crash, start: Math.max(0, length - 0.001), duration: 0.5, velocity: 118, mute: false });
  return sanitiseNotes(notes, length + (crashOut ? 0.5 : 0));
}

// A break's bars as drumBreak plays them: bounded, so that a count from
// outside cannot make it loop for ever.
export const breakBars = (bars) => setting(bars, 1, 64, 2);

// The groove thins to hats, a kick or nothing, then a fill brings it back.
export function drumBreak(settings = {}) {
  const pitches = { ...GM_DRUM_KIT, ...settings.kit };
  const bar = barBeats(settings.beatsPerBar);
  const total = breakBars(settings.bars) * bar;
  const fill = setting(settings.reentryFill, 0, Math.min(4, total), 0);
  const groove = total - fill;
  const notes = [];
  if (settings.keep === "hats") {
    for (let j = 0; j * 0.5 < groove; j++) {
      const t = j * 0.5;
      notes.push({ pitch: pitches.hatClosed, start: t, duration: 0.25, velocity: j % 2 === 0 ? 84 : 62, mute: false });
    }
  } else if (settings.keep === "kick") {
    for (let j = 0; j * bar < groove; j++) notes.push({ pitch: pitches.kick, start: j * bar, duration: 0.25, velocity: 100, mute: false });
  }
  if (fill > 0) {
    const fillNotes = drumFill(pitches, { length: fill, intensity: 0.8, style: "mixed", crashOut: true, seed: settings.seed });
    for (const note of fillNotes) notes.push({ ...note, start: note.start + groove });
  }
  return sanitiseNotes(notes, total + 0.5);
}
