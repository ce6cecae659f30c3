// The latest frame of each native event, for the few widgets that show them.
// Frames arrive 30 and 16 times a second: only the subscribers re-render,
// never the page around them.
import { useCallback, useRef, useSyncExternalStore } from "react";
import { chromaHeights } from "./chromaHeights.js";
import { heardKeyOf } from "./detectedKey.js";
import { defaultKeyState, defaultMeterFrame } from "./frames.js";
import { ObservableValue } from "./observableValue.js";

export const meterStore = new ObservableValue(defaultMeterFrame);
export const spectrumStore = new ObservableValue(undefined);

const noChroma = [];

function useStore(store, select) {
  const subscribe = useCallback((listener) => store.subscribe(listener), [store]);
  return useSyncExternalStore(subscribe, () => select(store.get()));
}

/**
 * The part of the frame that `select` picks, kept as the same object while
 * each new frame's part is `equal` to it: a frame that shows nothing new
 * re-renders nothing.
 */
function useKeptPart(store, select, equal) {
  const kept = useRef(undefined);
  return useStore(store, (frame) => {
    const part = select(frame);
    if (kept.current === undefined || !equal(kept.current.part, part)) kept.current = { part };
    return kept.current.part;
  });
}

const sameFields = (a, b) => {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
};
const sameItems = (a, b) => a.length === b.length && a.every((value, i) => Object.is(value, b[i]));

export function useTransport(store = meterStore) {
  return useKeptPart(store, (frame) => frame.transport, sameFields);
}

/**
 * The live chroma as the Key card's bar heights, kept while new frames give
 * the same heights: with sound playing the chroma's values move a little in
 * every frame (16 a second) while its bars stand still.
 */
export function useLiveChromaHeights(store = spectrumStore) {
  return useKeptPart(store, (frame) => chromaHeights(frame?.chroma ?? noChroma), sameItems);
}

/** The text that decides whether a key state shows differently; the chroma never does. */
export function keyStateMemoKey(k) {
  return [
    k.capturing, k.progress.toFixed(2), k.valid, k.index, k.runnerUp, k.correlation.toFixed(3), k.margin.toFixed(3),
  ].join("|");
}

/** The key state, kept until its memo key changes; the default before the first frame. */
export function useKeyState(store = spectrumStore) {
  const kept = useRef({ memo: keyStateMemoKey(defaultKeyState), state: defaultKeyState });
  return useStore(store, (frame) => {
    if (frame === undefined) return defaultKeyState;
    const memo = keyStateMemoKey(frame.key);
    if (memo !== kept.current.memo) kept.current = { memo, state: frame.key };
    return kept.current.state;
  });
}

/**
 * The key a finished capture heard, as a detected key (see heardKeyOf), or
 * undefined while nothing valid was heard or a capture runs. Its readers
 * re-render only when that changes, not with the capture's progress.
 */
export function useHeardKey(store = spectrumStore) {
  const kept = useRef(undefined);
  return useStore(store, (frame) => {
    const k = frame?.key;
    const heard = k && k.valid && !k.capturing ? heardKeyOf(k.index) : undefined;
    if (heard?.key !== kept.current?.key || heard?.scaleId !== kept.current?.scaleId) kept.current = heard;
    return kept.current;
  });
}
