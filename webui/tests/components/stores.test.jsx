// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { defaultKeyState, defaultTransport } from "../../src/lib/frames.js";
import { ObservableValue } from "../../src/lib/observableValue.js";
import { useHeardKey, useKeyState, useLiveChromaHeights, useTransport } from "../../src/lib/stores.js";

afterEach(cleanup);

describe("useKeyState", () => {
  it("re-renders only when the key state would show differently", () => {
    const store = new ObservableValue(undefined);
    const seen = [];
    function Reader() {
      seen.push(useKeyState(store));
      return null;
    }
    render(<Reader />);
    expect(seen).toEqual([defaultKeyState]);

    const key = { ...defaultKeyState, valid: true, index: 21, correlation: 0.82 };
    const push = (change, chroma = [0.5]) => act(() => store.set({ chroma, key: { ...key, ...change } }));
    push({});
    push({ chroma: [1, 2, 3] }, [0.9]);
    push({ correlation: 0.8201 });
    expect(seen.map((k) => k.index)).toEqual([0, 21]);
    push({ progress: 0.25 });
    expect(seen.map((k) => k.progress)).toEqual([0, 0, 0.25]);
  });
});

describe("useHeardKey", () => {
  it("changes only when a finished capture hears another key", () => {
    const store = new ObservableValue(undefined);
    const seen = [];
    function Reader() {
      seen.push(useHeardKey(store));
      return null;
    }
    render(<Reader />);
    const push = (change) => act(() => store.set({ chroma: [], key: { ...defaultKeyState, ...change } }));
    push({ capturing: true, progress: 0.2 });
    push({ capturing: true, progress: 0.6, valid: true, index: 21 });
    push({ valid: true, index: 21, correlation: 0.8 });
    push({ valid: true, index: 21, correlation: 0.7 });
    push({ valid: true, index: 9 });
    push({ valid: false, index: 9 });
    expect(seen).toEqual([
      undefined,
      { key: 9, scaleId: "minor", source: "heard" },
      { key: 9, scaleId: "major", source: "heard" },
      undefined,
    ]);
  });
});

describe("useTransport", () => {
  it("re-renders only for a frame that brings other values", () => {
    const meters = new ObservableValue({ transport: defaultTransport });
    const seen = [];
    function Clock() {
      seen.push(useTransport(meters));
      return null;
    }
    render(<Clock />);
    const transport = (change) => act(() => meters.set({ transport: { ...defaultTransport, ...change } }));
    transport({});
    transport({ bpm: 120 });
    transport({ bpm: 120 });
    transport({ bpm: 120, ppq: 0.5 });
    expect(seen.map((t) => [t.bpm, t.ppq])).toEqual([[0, 0], [120, 0], [120, 0.5]]);
  });
});

describe("useLiveChromaHeights", () => {
  it("re-renders only for a frame whose chroma gives other bars", () => {
    const spectra = new ObservableValue(undefined);
    const seen = [];
    function Bars() {
      seen.push(useLiveChromaHeights(spectra));
      return null;
    }
    render(<Bars />);
    const chroma = (values) => act(() => spectra.set({ chroma: values, key: defaultKeyState }));
    // A steady tone: every value moves a little, every bar stays.
    const tone = [0.0017, 0.001, 0.0008, 0.0013, 0.0005, 0.0011, 0.0017, 0.0056, 0.0798, 0.7953, 0.1038, 0.0075];
    chroma(tone);
    chroma(tone.map((v) => v * 0.999 + 0.00001));
    chroma(tone.map((v) => v * 0.5));
    chroma([...tone.slice(0, 10), 0.2, 0.0075]);
    chroma(undefined);
    const bars = (...set) => Array.from({ length: 12 }, (_, i) => set[i] ?? 0);
    expect(seen).toEqual([
      bars(),
      bars(0, 0, 0, 0, 0, 0, 0, 1, 10, 100, 13, 1),
      bars(0, 0, 0, 0, 0, 0, 0, 1, 10, 100, 25, 1),
      bars(),
    ]);
  });
});
