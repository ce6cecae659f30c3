// Reads the Live set while Live is connected: at once, every 15 s, and when
// asked. Reads may overlap; the last to finish wins. Without Live the set is
// the empty one.
import { useCallback, useEffect, useRef, useState } from "react";
import { emptySetModel } from "../lib/setModel.js";

export const setReadPeriodMs = 15000;

export function useSetReading(readSet, connected) {
  const [set, setSet] = useState(emptySetModel);
  const [reading, setReading] = useState(false);
  const [readError, setReadError] = useState("");
  const connectedRef = useRef(connected);
  connectedRef.current = connected;

  const read = useCallback(async () => {
    if (!connectedRef.current || !readSet) return;
    setReading(true);
    try {
      setSet(await readSet());
      setReadError("");
    } catch (error) {
      setReadError(error instanceof Error ? error.message : String(error));
    } finally {
      setReading(false);
    }
  }, [readSet]);

  useEffect(() => {
    if (!connected) {
      setSet(emptySetModel);
      return undefined;
    }
    read();
    const timer = setInterval(read, setReadPeriodMs);
    return () => clearInterval(timer);
  }, [connected, read]);

  return { set, reading, readError, read };
}
