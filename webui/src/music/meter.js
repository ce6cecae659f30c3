// Bars in beats. Every length on the page is in quarter-note beats, so a bar
// of 6/8 is three beats, not six.
import { setting } from "./notes.js";

// Beats per bar of a time signature; a numerator of 0 (no set read yet) or a
// missing denominator reads as 4/4 and x/4.
export function beatsPerBarOf(sigNum, sigDen) {
  const numerator = Number.isFinite(sigNum) && sigNum > 0 ? sigNum : 4;
  const denominator = Number.isFinite(sigDen) && sigDen > 0 ? sigDen : 4;
  return (numerator * 4) / denominator;
}

// A beats-per-bar setting from outside, bounded so that bar loops stay short.
export const barBeats = (beatsPerBar) => setting(beatsPerBar, 0.25, 32, 4);
