// The key the page believes the music is in (see lib/detectedKey.js), worked
// out again only when the key heard or the source clip changes.
import { useMemo } from "react";
import { detectedKey } from "../lib/detectedKey.js";
import { useHeardKey } from "../lib/stores.js";

export function useDetectedKey(spectrumStore, sourceClip) {
  const heard = useHeardKey(spectrumStore);
  return useMemo(() => detectedKey(heard, sourceClip), [heard, sourceClip]);
}
