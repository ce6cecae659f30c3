// The key the page believes the music is in: what the Key card heard, else a
// guess from the notes of the clip in the target slot, else none.
import { guessKey, normaliseKey } from "../music/harmony.js";

/** A key index 0-23 as a detected key: tonic pitch class and major or minor. */
export function heardKeyOf(index) {
  return { key: normaliseKey(index), scaleId: index >= 12 ? "minor" : "major", source: "heard" };
}

/** `heard` from heardKeyOf or undefined; `sourceClip` is {notes, name}. */
export function detectedKey(heard, sourceClip) {
  if (heard) return heard;
  if (sourceClip.notes.length < 3) return undefined;
  const { key, scale } = guessKey(sourceClip.notes.map((n) => n.pitch));
  return { key, scaleId: scale, source: `from "${sourceClip.name}"` };
}
