// The target slot, where the cards write: picked in the Set grid (preview
// mode may start from the query's "track:slot"), dropped when a set read
// with tracks no longer has its track, and what the set holds there.
import { useEffect, useState } from "react";
import { keptTarget, parseTarget, targetOf } from "../lib/setModel.js";

export function useTarget(set, startingText) {
  const [target, setTarget] = useState(() => parseTarget(startingText));
  useEffect(() => setTarget((t) => keptTarget(set, t)), [set, target]);
  return { target, setTarget, ...targetOf(set, target) };
}
