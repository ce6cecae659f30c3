// Parameter ramps written as clip envelopes, and the riser that carries one.
import { sanitiseNotes, setting } from "./notes.js";
import { barBeats } from "./meter.js";

const MAX_RAMP_POINTS = 1024;

// `count` points [time, value] from `from` to `to` over `span` beats, the
// value following s to the power `exponent` for s from 0 to 1.
export function rampPoints(from, to, span, exponent, count) {
  const n = Math.round(setting(count, 0, MAX_RAMP_POINTS, 0));
  if (n === 1) return [[0, from]];
  const points = [];
  for (let j = 0; j < n; j++) {
    const s = j / (n - 1);
    points.push([s * span, from + (to - from) * s ** exponent]);
  }
  return points;
}

// One held note over the run-up and a "Frequency" ramp that opens a filter
// from 200 Hz to 16 kHz along a square curve. Its points are in Hz, the unit
// Live shows, not Live's own number for the parameter (a range such as
// 20..135 or 0..1, which differs between devices), hence displayValues.
export function riser(settings = {}) {
  const span = setting(settings.bars, 0.25, 16, 4) * barBeats(settings.beatsPerBar);
  const pitch = Number.isFinite(settings.pitch) ? settings.pitch : 60;
  const notes = sanitiseNotes([{ pitch, start: 0, duration: span, velocity: 110, mute: false }], span);
  const ramp = { parameter: "Frequency", displayValues: true, points: rampPoints(200, 16000, span, 2, 9) };
  return { notes, ramp, length: span };
}

// An S-curve (smoothstep) per move over before + after beats from the
// clip's start; its middle falls on the join only when before equals after.
// A move's from and to are the parameter's own values, as Live holds them.
export function smoothJoin(settings = {}) {
  const span = setting(settings.before, 0, 32, 4) + setting(settings.after, 0, 32, 4);
  const moves = Array.isArray(settings.moves) ? settings.moves : [];
  return moves.map((move) => {
    const from = Number.isFinite(move?.from) ? move.from : 0;
    const to = Number.isFinite(move?.to) ? move.to : 1;
    const points = [];
    for (let j = 0; j <= 8; j++) {
      const x = j / 8;
      points.push([x * span, from + (to - from) * x * x * (3 - 2 * x)]);
    }
    return { parameter: move?.parameter, points };
  });
}
