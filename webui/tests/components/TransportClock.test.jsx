// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import TransportClock from "../../src/components/TransportClock.jsx";
import { defaultMeterFrame } from "../../src/lib/frames.js";
import { ObservableValue } from "../../src/lib/observableValue.js";

afterEach(cleanup);

const transport = (change) => ({ playing: true, bpm: 124, ppq: 66.5, barStart: 64, sigNum: 4, sigDen: 4, ...change });

describe("TransportClock", () => {
  it.each([
    ["no tempo", transport({ bpm: 0 }), "transport transport--idle", "No transport from the host", "no clock", undefined],
    ["a whole tempo, playing", transport({}), "transport", "Host transport", "124 · 17.3", "0.6"],
    ["a fractional tempo, stopped", transport({ bpm: 98.46, playing: false }), "transport transport--idle", "Host transport stopped", "98.5 · 17.3", "0.3"],
  ])("%s", (_, t, className, title, text, opacity) => {
    const store = new ObservableValue(defaultMeterFrame);
    const { container } = render(<TransportClock store={store} />);
    act(() => store.set({ transport: t }));
    const clock = container.querySelector(".transport");
    expect(clock.className).toBe(className);
    expect(clock.title).toBe(title);
    expect(clock.textContent).toBe(text);
    expect(container.querySelector(".transport__dot")?.style.opacity).toBe(opacity);
  });
});
