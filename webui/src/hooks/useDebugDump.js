// The debug dump: the header's button and Ctrl+Shift+D (Caps Lock or not)
// save the page's state with the native side's screenshot and trace, and a
// note tells where for a while. The API key field hides the key first, and
// the dump waits until that is drawn, so the screenshot never shows it.
import { useEffect, useEffectEvent, useState } from "react";
import { flushSync } from "react-dom";
import { debugNoteFor, saveDebugDump } from "../lib/debugDump.js";
import { ObservableValue } from "../lib/observableValue.js";
import { useTimedValue } from "./useTimedValue.js";

export const debugNoteLifetimeMs = 12000;

/** Resolves once the browser has drawn what was just rendered (at once without frames, as in jsdom). */
function nextPaint() {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}

const isDumpKey = (event) => event.ctrlKey && event.shiftKey && event.key.toLowerCase() === "d";

/**
 * `pageState` is what the dump records of the page. Answers the note (or
 * undefined), `dump()` and `keyCover`, whose every change asks the key
 * field to hide the key.
 */
export function useDebugDump(mode, client, pageState) {
  const [note, setNote] = useTimedValue(debugNoteLifetimeMs);
  const [keyCover] = useState(() => new ObservableValue(0));

  const dump = async () => {
    flushSync(() => keyCover.set(keyCover.get() + 1));
    await nextPaint();
    setNote(debugNoteFor(await saveDebugDump(mode, client, pageState)));
  };

  const onKeyDown = useEffectEvent((event) => {
    if (!isDumpKey(event)) return;
    event.preventDefault();
    dump();
  });
  useEffect(() => {
    const listener = (event) => onKeyDown(event);
    document.addEventListener("keydown", listener);
    return () => document.removeEventListener("keydown", listener);
  }, []);

  return { note, dump, keyCover };
}
