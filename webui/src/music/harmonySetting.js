// The Harmony card's key and scale as the page stores them, and the tonic
// chord that the arpeggiator plays when the target slot holds no clip.
import { chordPitches, normaliseKey, parseRoman, scaleById } from "./harmony.js";

export const HARMONY_STORAGE_KEY = "velorin.harmony";
export const DEFAULT_HARMONY = { key: 9, scaleId: "minor" };

// The stored text read back: only a whole key 0-11 and a text scale id are
// taken, anything else gives the default. A key outside 0-11 would otherwise
// reach every chord computation of the card on each render.
export function harmonySettingFromStorage(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { ...DEFAULT_HARMONY };
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return { ...DEFAULT_HARMONY };
  const { key, scaleId } = value;
  if (!Number.isInteger(key) || key < 0 || key > 11 || typeof scaleId !== "string") return { ...DEFAULT_HARMONY };
  return { key, scaleId };
}

// The tonic triad ("I" in major, "i" in every other scale) with its root
// between 55 and 66.
export function heldChordPitches(harmony) {
  const key = normaliseKey(harmony?.key);
  const scaleId = harmony?.scaleId;
  const chord = parseRoman(scaleId === "major" ? "I" : "i", key, scaleById(scaleId));
  return chord ? chordPitches(chord) : [];
}
