// Names and codes of the key index the key estimate reports: 0-11 major and
// 12-23 minor, tonic pitch class = index mod 12.
import { PITCH_CLASS_NAMES } from "./notes.js";
import { normaliseKey } from "./harmony.js";

// Keys are named with flats, the chroma bars with sharps.
export const FLAT_KEY_NAMES = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"];
export const CHROMA_LABELS = PITCH_CLASS_NAMES;
const CAMELOT_MAJOR = ["8B", "3B", "10B", "5B", "12B", "7B", "2B", "9B", "4B", "11B", "6B", "1B"];
const CAMELOT_MINOR = ["5A", "12A", "7A", "2A", "9A", "4A", "11A", "6A", "1A", "8A", "3A", "10A"];

const tonicOf = normaliseKey;

export function keyName(index) {
  return FLAT_KEY_NAMES[tonicOf(index)] + (index >= 12 ? " minor" : " major");
}

export function camelotCode(index) {
  return (index >= 12 ? CAMELOT_MINOR : CAMELOT_MAJOR)[tonicOf(index)];
}

// The minor key a minor third below a major key, and the reverse.
export function relativeKey(index) {
  return index >= 12 ? (tonicOf(index) + 3) % 12 : 12 + ((tonicOf(index) + 9) % 12);
}

export function keyConfidence(margin) {
  if (margin > 0.12) return "confident";
  if (margin > 0.05) return "likely";
  return "uncertain";
}
