// The page's picture of the Live set. It stays empty while Live is not connected.

export const emptySetModel = Object.freeze({
  tempo: 0, sigNum: 4, sigDen: 4, playing: false, liveVersion: "", tracks: [], scenes: [], fetchedAt: 0,
});

/** The name of the scratch clip that hearing writes; it is never a target clip. */
export const auditionClipName = "Velorin audition";

/** The track and the clip a target points at (each undefined when there is none). */
export function targetOf(set, target) {
  const track = target ? set.tracks.find((t) => t.index === target.track) : undefined;
  const clip = track?.clips.find((c) => c.slot === target.slot && c.name !== auditionClipName);
  return { track, clip };
}

/** The header's words for the target: track, 1-based slot and the clip or "empty". */
export function targetText(track, slot, clip) {
  if (!track) return "no slot picked";
  return `${track.name} · slot ${slot + 1} · ${clip ? `"${clip.name}"` : "empty"}`;
}

/** Where the target was kept, or undefined when a set with tracks has lost its track. */
export function keptTarget(set, target) {
  if (!target || set.tracks.length === 0) return target;
  return set.tracks.some((t) => t.index === target.track) ? target : undefined;
}

/** A starting target "track:slot" (both zero-based, the slot 1 when missing); undefined when unreadable. */
export function parseTarget(text) {
  if (typeof text !== "string" || text === "") return undefined;
  const [trackText, slotText] = text.split(":");
  const track = Number.parseInt(trackText, 10);
  const slot = slotText === undefined ? 1 : Number.parseInt(slotText, 10);
  return Number.isInteger(track) && Number.isInteger(slot) && track >= 0 && slot >= 0 ? { track, slot } : undefined;
}
