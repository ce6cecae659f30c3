// The named chord progressions and which of them a scale is offered. A chord
// symbol may end in ":" and a beat count that overrides the beats per chord.
import { asScale } from "./harmony.js";

const progression = (id, name, style, chords, mode, hint) => ({ id, name, style, chords: chords.split(" "), mode, hint });

export const PROGRESSIONS = [
  progression("pop1", "Four chords", "pop", "I V vi IV", "major", "The pop loop; sits under almost any melody."),
  progression("pop2", "Sensitive", "pop", "vi IV I V", "major", "The same four starting on the minor: wistful verses."),
  progression("pop3", "Doo-wop", "pop", "I vi IV V", "major", "Fifties turnaround; bright and safe."),
  progression("pop4", "Lift", "pop", "IV V vi I", "major", "Ends on the home chord for a chorus that arrives."),
  progression("house1", "Deep loop", "house", "i7 iv7 i7 v7", "minor", "Minor sevenths on a loop; deep and late-night."),
  progression("house2", "Two-chord sway", "house", "i7:8 bVI:8", "minor", "Two chords, eight beats each, room for the groove."),
  progression("house3", "Uplift", "house", "vi IV V I", "major", "Piano-house lift into the drop."),
  progression("techno1", "One chord, two colours", "techno", "i:8 bVII:8", "minor", "Barely moves; tension from the sound, not the harmony."),
  progression("techno2", "Phrygian push", "techno", "i bII i bVII", "minor", "Dark, with the flat second pressing on the root."),
  progression("lofi1", "Lo-fi sevenths", "lo-fi", "Imaj7 vi7 ii7 V7", "major", "Jazz turnaround at half speed; warm and lazy."),
  progression("lofi2", "Minor sevenths", "lo-fi", "i7 bVImaj7 bIII bVII", "minor", "Minor with the borrowed majors for glow."),
  progression("trap1", "Dark minor", "trap", "i bVI bVII i", "minor", "Minor with the two flat majors; menacing and simple."),
  progression("trap2", "Harmonic bite", "trap", "i iv V i", "minor", "A major five in a minor key, from the harmonic minor."),
  progression("cine1", "Epic", "cinematic", "i bVI bIII bVII", "minor", "The trailer loop; huge with a slow arp."),
  progression("cine2", "Hopeful", "cinematic", "I iii vi IV", "major", "Rising, with a minor colour in the middle."),
  progression("rnb1", "Neo-soul", "r&b", "ii7 V7 Imaj7 vi7", "major", "Two-five-one with a tail; sevenths throughout."),
  progression("rnb2", "Minor glow", "r&b", "i7 bIIImaj7 iv7 bVII7", "minor", "Every chord a seventh; smooth voice-leading."),
  progression("dnb1", "Liquid", "drum & bass", "i7 bVI bIII bVII", "minor", "Liquid roller pads under fast drums."),
  progression("amb1", "Two-chord drift", "ambient", "Imaj7:8 IVmaj7:8", "major", "Barely moving; let the arp and the reverb do the work."),
];

// The distinct styles in table order.
export const PROGRESSION_STYLES = [...new Set(PROGRESSIONS.map((p) => p.style))];

// The user's own progression, built from the chord grid.
export function customProgression(chords) {
  return { id: "custom", name: "Your progression", style: "custom", chords, mode: "any", hint: "Built from the chord grid." };
}

// A scale whose third step is a minor third counts as minor (natural,
// harmonic and melodic minor, Dorian, Phrygian); the pentatonics count as
// major. With a style, that style's progressions come first.
export function progressionsFor(scale, style) {
  const minor = asScale(scale).steps[2] === 3;
  const offered = PROGRESSIONS.filter((p) => p.mode === "any" || (p.mode === "minor") === minor);
  if (!style) return offered;
  return [...offered.filter((p) => p.style === style), ...offered.filter((p) => p.style !== style)];
}
