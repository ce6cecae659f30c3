// Feeds the two event stores: the editor's meter and spectrum events in
// plug-in mode, synthesized frames in preview mode. A frame that does not
// read as one is dropped, so the stores keep their last good frame.
import { useEffect } from "react";
import { meterFrameFrom, spectrumFrameFrom } from "../lib/frames.js";
import { startPreviewFrames } from "../preview/synthFrames.js";

export function useNativeEvents(preview, client, meterStore, spectrumStore) {
  useEffect(() => {
    if (preview) return startPreviewFrames(meterStore, spectrumStore);
    const stopMeters = client.subscribe("velorinMeters", (payload) => {
      const frame = meterFrameFrom(payload);
      if (frame) meterStore.set(frame);
    });
    const stopSpectrum = client.subscribe("velorinSpectrum", (payload) => {
      const frame = spectrumFrameFrom(payload);
      if (frame) spectrumStore.set(frame);
    });
    return () => {
      stopMeters();
      stopSpectrum();
    };
  }, [preview, client, meterStore, spectrumStore]);
}
