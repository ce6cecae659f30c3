// The Key card's chroma bars: each pitch class's height in whole percent of
// the largest. Frames whose chroma gives the same heights show nothing new.
import { CHROMA_LABELS } from "../music/keys.js";

/** A share 0..1 as a whole percentage, halves up. */
export const wholePercent = (share) => Math.floor(share * 100 + 0.5);

/** Bar heights in whole percent of the largest value; a value that is not a number counts as 0. */
export function chromaHeights(values) {
  const numbers = CHROMA_LABELS.map((_, i) => (Number.isFinite(values[i]) ? Math.max(0, values[i]) : 0));
  const largest = Math.max(1e-6, ...numbers);
  return numbers.map((v) => wholePercent(v / largest));
}
