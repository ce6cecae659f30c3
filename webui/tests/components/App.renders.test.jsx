// @vitest-environment jsdom
// Event frames re-render the clock and the Key card when they bring something
// new to show, never the page: App renders the header each time it renders
// itself, so the header's count is App's. The key heard is App's state, so the
// store starts with the frames' key: only a change of that key may re-render
// the page.
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import App from "../../src/App.jsx";
import { defaultMeterFrame, spectrumFrameFrom } from "../../src/lib/frames.js";
import { ObservableValue } from "../../src/lib/observableValue.js";
import { syntheticSpectrumFrame } from "../../src/preview/synthFrames.js";

const { renders, counted } = vi.hoisted(() => {
  const counts = { header: 0, clock: 0, key: 0 };
  // The module with its component wrapped in one that counts its renders.
  const wrap = (name) => async (importOriginal) => {
    const module = await importOriginal();
    return {
      ...module,
      default: (props) => {
        counts[name] += 1;
        return module.default(props);
      },
    };
  };
  return { renders: counts, counted: wrap };
});
vi.mock("../../src/components/Header.jsx", counted("header"));
vi.mock("../../src/components/TransportClock.jsx", counted("clock"));
vi.mock("../../src/components/KeyCard.jsx", counted("key"));

function fakeClient() {
  const handlers = {};
  return {
    handlers,
    module: Promise.resolve(null),
    call: async () => undefined,
    callNative: async () => undefined,
    initialisationValue: () => undefined,
    subscribe(name, handler) {
      handlers[name] = handler;
      return () => delete handlers[name];
    },
    traceLine() {},
  };
}

async function mount(mode, firstFrame) {
  const client = fakeClient();
  render(
    <App
      mode={mode}
      client={client}
      query={{}}
      storage={undefined}
      meterStore={new ObservableValue(defaultMeterFrame)}
      spectrumStore={new ObservableValue(firstFrame)}
    />,
  );
  await act(async () => {});
  for (const name of Object.keys(renders)) renders[name] = 0;
  return client;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const frame = (ppq) => ({ transport: { playing: true, bpm: 124, ppq, barStart: Math.floor(ppq / 4) * 4, sigNum: 4, sigDen: 4 } });
const spectrum = (i) => ({
  avg: "AACAPw==",
  chroma: Array.from({ length: 12 }, (_, k) => (k === i % 12 ? 0.5 : 0.04)),
  key: { valid: true, index: 21, correlation: 0.82, margin: 0.14 },
});

describe("renders during 3 s of frames", () => {
  it("in preview mode: App none, the clock with its frames, the Key card none (its frames never change)", async () => {
    await mount("preview", syntheticSpectrumFrame());
    // A millisecond at a time, so that each frame is drawn before the next.
    for (let ms = 0; ms < 3000; ms += 1) act(() => vi.advanceTimersByTime(1));
    expect(renders).toEqual({ header: 0, clock: 90, key: 0 });
  });

  it("in plug-in mode, events at 30 and 16 per second: App none", async () => {
    const client = await mount("plugin", spectrumFrameFrom(spectrum(0)));
    for (let ms = 0; ms < 3000; ms += 1) {
      if (ms % 33 === 0) act(() => client.handlers.velorinMeters(frame(ms / 250)));
      if (ms % 60 === 0) act(() => client.handlers.velorinSpectrum(spectrum(ms / 60 + 1)));
    }
    expect(renders).toEqual({ header: 0, clock: 91, key: 50 });
  });
});
