// The kit of a track's Drum Rack, read from its pads whenever the track or
// the rack changes. A failed read keeps the kit there was; a reply that
// comes after the next change is dropped.
import { useEffect, useState } from "react";
import { GM_DRUM_KIT, drumKitFromPads } from "../music/drums.js";

/**
 * `readDrumPads(track, device)` is the Live command's (useClipActions);
 * without it, a track or a rack, the General MIDI kit.
 */
export function useDrumKit(readDrumPads, trackIndex, rackIndex) {
  const [kit, setKit] = useState(GM_DRUM_KIT);
  useEffect(() => {
    if (trackIndex === undefined || rackIndex === undefined || !readDrumPads) {
      setKit(GM_DRUM_KIT);
      return undefined;
    }
    let current = true;
    readDrumPads(trackIndex, rackIndex)
      .then((result) => {
        if (!current) return;
        const pads = Array.isArray(result?.pads) ? result.pads : [];
        setKit(drumKitFromPads(pads.map((p) => ({ note: Number(p?.note), name: String(p?.name ?? "") }))));
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [readDrumPads, trackIndex, rackIndex]);
  return kit;
}
