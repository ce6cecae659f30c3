// The Harmony card's key and scale, read from storage once and stored on
// every change.
import { useEffect, useState } from "react";
import { loadHarmony, storeHarmony } from "../lib/harmonySetting.js";

export function useStoredHarmony(storage) {
  const [harmony, setHarmony] = useState(() => loadHarmony(storage));
  useEffect(() => storeHarmony(storage, harmony), [storage, harmony]);
  return [harmony, setHarmony];
}
