// The two native events as the page keeps them. Only the transport of the
// meter event and the chroma and key of the spectrum event reach the screen,
// so only those are read; every field takes its default when it is missing
// or of the wrong type.
import { isFloat32Base64 } from "./base64Floats.js";

const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);
const finite = (value, fallback) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);
const flag = (value) => (typeof value === "boolean" ? value : false);

export const defaultTransport = Object.freeze({ playing: false, bpm: 0, ppq: 0, barStart: 0, sigNum: 4, sigDen: 4 });

export function normaliseTransport(value) {
  const t = isObject(value) ? value : {};
  return {
    playing: Boolean(t.playing),
    bpm: finite(t.bpm, 0),
    ppq: finite(t.ppq, 0),
    barStart: finite(t.barStart, 0),
    sigNum: Math.max(1, finite(t.sigNum, 4)),
    sigDen: Math.max(1, finite(t.sigDen, 4)),
  };
}

export const defaultKeyState = Object.freeze({
  capturing: false, progress: 0, valid: false, index: 0, runnerUp: 0, correlation: 0, margin: 0, chroma: [],
});

export function normaliseKeyState(value) {
  const k = isObject(value) ? value : {};
  return {
    capturing: flag(k.capturing),
    progress: finite(k.progress, 0),
    valid: flag(k.valid),
    index: finite(k.index, 0),
    runnerUp: finite(k.runnerUp, 0),
    correlation: finite(k.correlation, 0),
    margin: finite(k.margin, 0),
    chroma: Array.isArray(k.chroma) ? k.chroma : [],
  };
}

export const defaultMeterFrame = Object.freeze({ transport: defaultTransport });

/** The meter frame of a "velorinMeters" payload; undefined for a falsy payload. */
export function meterFrameFrom(payload) {
  if (!payload) return undefined;
  return { transport: normaliseTransport(payload.transport) };
}

/**
 * The spectrum frame of a "velorinSpectrum" payload; undefined for a falsy
 * payload or one whose "avg" spectrum does not decode (a broken frame says
 * nothing trustworthy about its key either).
 */
export function spectrumFrameFrom(payload) {
  if (!payload || !isFloat32Base64(payload.avg)) return undefined;
  return {
    chroma: Array.isArray(payload.chroma) ? payload.chroma : [],
    key: normaliseKeyState(payload.key),
  };
}
