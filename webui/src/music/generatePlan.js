// What the Generate card would write for each of its kinds, derived afresh
// from its settings: a clip plan {name, length, notes, ramps}.
import { ARP_MODES, ARP_RATES, MAX_CLIP_BEATS, arpeggiate } from "./arpeggio.js";
import { breakBars, drumBreak, drumFill, fillBeats, GM_DRUM_KIT } from "./drums.js";
import { barBeats } from "./meter.js";
import { riser, smoothJoin } from "./ramps.js";

export const GENERATE_KINDS = [
  { id: "arp", label: "Arp" },
  { id: "fill", label: "Fill" },
  { id: "break", label: "Break" },
  { id: "riser", label: "Riser" },
  { id: "smooth", label: "Smooth" },
];

// A device choice of -1 is "No device".
export const NO_DEVICE = -1;

export function initialGenerateState(initialKind) {
  return {
    kind: GENERATE_KINDS.some((k) => k.id === initialKind) ? initialKind : "arp",
    arp: { mode: "up", rate: 0.25, octaves: 1, gate: 0.8, swing: 0, accent: 0.3, feel: 0.3, bars: 1 },
    fill: { bars: 1, intensity: 0.7, voice: "mixed", crashOut: true, seed: 7 },
    break: { bars: 2, keep: "hats", reentryFill: 2 },
    riser: { bars: 4, pitch: 60, device: NO_DEVICE },
    smooth: { device: NO_DEVICE, parameter: "Frequency", from: 0.2, to: 0.8, before: 4, after: 4 },
  };
}

const labelOf = (list, key, value) => list.find((entry) => entry[key] === value)?.label ?? String(value);
const deviceChosen = (device) => Number.isInteger(device) && device >= 0;

function arpPlan({ arp }, { beatsPerBar, sourceNotes, held }) {
  const source = Array.isArray(sourceNotes) ? sourceNotes : [];
  const ends = source.map((n) => n.start + n.duration).filter(Number.isFinite);
  // A note far out in a clip from Live must not make a clip that long: the
  // arp stops at MAX_CLIP_BEATS, and so does its clip.
  const length = Math.min(
    MAX_CLIP_BEATS,
    ends.length === 0 ? arp.bars * beatsPerBar : Math.max(beatsPerBar, ends.reduce((a, b) => Math.max(a, b))),
  );
  return {
    name: `Arp ${labelOf(ARP_MODES, "id", arp.mode)} ${labelOf(ARP_RATES, "rate", arp.rate)}`,
    length,
    notes: arpeggiate(source, { ...arp, length }, held),
    ramps: [],
  };
}

// The clip is the fill as drumFill plays it (at most 8 beats) plus a beat
// for the crash to ring.
function fillPlan({ fill }, { beatsPerBar, kit }) {
  const length = fillBeats(fill.bars * beatsPerBar);
  return {
    name: `Fill ${fill.bars} bar${fill.bars > 1 ? "s" : ""}`,
    length: length + (fill.crashOut ? 1 : 0),
    notes: drumFill(kit, { length, intensity: fill.intensity, style: fill.voice, crashOut: fill.crashOut, seed: fill.seed }),
    ramps: [],
  };
}

function breakPlan(state, { beatsPerBar, kit }) {
  const { bars, keep, reentryFill } = state.break;
  return {
    name: `Break ${bars} bars`,
    length: breakBars(bars) * beatsPerBar + 1,
    notes: drumBreak({ bars, beatsPerBar, keep, reentryFill, kit, seed: state.fill.seed }),
    ramps: [],
  };
}

function riserPlan({ riser: settings }, { beatsPerBar }) {
  const { notes, ramp, length } = riser({ bars: settings.bars, beatsPerBar, pitch: settings.pitch });
  return {
    name: `Riser ${settings.bars} bars`,
    length,
    notes,
    ramps: deviceChosen(settings.device) ? [{ device: settings.device, ramp }] : [],
  };
}

function smoothPlan({ smooth }) {
  const [ramp] = smoothJoin({ before: smooth.before, after: smooth.after, moves: [smooth] });
  return {
    name: `Smooth ${smooth.parameter}`,
    length: ramp.points[ramp.points.length - 1][0],
    notes: [],
    ramps: deviceChosen(smooth.device) ? [{ device: smooth.device, ramp }] : [],
  };
}

const PLANS = { arp: arpPlan, fill: fillPlan, break: breakPlan, riser: riserPlan, smooth: smoothPlan };

// `context`: beatsPerBar (from beatsPerBarOf), the source clip's notes, the
// held pitches and the drum kit of the target track.
export function generatePlan(state, context = {}) {
  const plan = PLANS[state.kind] ?? arpPlan;
  return plan(state, {
    beatsPerBar: barBeats(context.beatsPerBar),
    sourceNotes: context.sourceNotes ?? [],
    held: context.held ?? [],
    kit: context.kit ?? GM_DRUM_KIT,
  });
}
