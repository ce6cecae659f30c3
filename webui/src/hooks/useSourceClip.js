// The notes of the MIDI clip in the target slot, read again whenever the
// target moves or its clip is renamed or changes length. A reply that comes
// after the next change is dropped.
import { useEffect, useState } from "react";

export const emptySourceClip = Object.freeze({ notes: Object.freeze([]), name: "" });

export function useSourceClip(readClipNotes, target, clip) {
  const [source, setSource] = useState(emptySourceClip);
  const track = target?.track;
  const slot = target?.slot;
  const midi = Boolean(clip?.isMidi);
  const name = clip?.name;
  const length = clip?.length;

  useEffect(() => {
    if (track === undefined || !midi || !readClipNotes) {
      setSource(emptySourceClip);
      return undefined;
    }
    let current = true;
    readClipNotes(track, slot).then(
      (reply) => {
        if (current) setSource({ notes: Array.isArray(reply?.notes) ? reply.notes : [], name: String(reply?.name ?? "") });
      },
      () => {
        if (current) setSource(emptySourceClip);
      },
    );
    return () => {
      current = false;
    };
  }, [readClipNotes, track, slot, midi, name, length]);

  return source;
}
