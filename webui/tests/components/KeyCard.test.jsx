// @vitest-environment jsdom
// The Key card as the spectrum frames drive it.
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import KeyCard from "../../src/components/KeyCard.jsx";
import { defaultKeyState } from "../../src/lib/frames.js";
import { ObservableValue } from "../../src/lib/observableValue.js";

afterEach(cleanup);

const live = [0.1, 0, 0, 0, 0.2, 0, 0, 0.4, 0, 0.05, 0, 0];
const heard = [0, 0.3, 0, 0, 0.6, 0, 0, 0, 0.1, 0, 0, 0];
const frame = (key, chroma = live) => ({ chroma, key: { ...defaultKeyState, ...key } });

function mount(first, props = {}) {
  const store = new ObservableValue(first);
  const handlers = { onSeconds: vi.fn(), onDetect: vi.fn() };
  render(<KeyCard spectrumStore={store} seconds={10} {...handlers} {...props} />);
  return { store, ...handlers };
}

const detect = () => screen.getByRole("button", { name: /Detect key|Listening/ });
const result = () => document.querySelector(".key__result")?.textContent ?? null;
const readout = () => document.querySelector(".key .readout")?.textContent ?? null;
const heights = () => [...document.querySelectorAll(".chroma__fill")].map((f) => f.style.height);
const tonic = () => [...document.querySelectorAll(".chroma__fill")].findIndex((f) => f.classList.contains("chroma__fill--tonic"));
const scaled = (values) => {
  const top = Math.max(...values);
  return values.map((v) => `${Math.floor((v / top) * 100 + 0.5)}%`);
};

describe("KeyCard", () => {
  it.each([
    ["no frame yet", undefined, "Detect key", null, null, Array(12).fill("0%"), -1],
    [
      "a capture at 45.6 %",
      frame({ capturing: true, progress: 0.456, valid: true, index: 13 }, live),
      "Listening… 46%", null, null, scaled(live), -1,
    ],
    [
      "Db minor, likely",
      frame({ valid: true, index: 13, runnerUp: 9, correlation: 0.734, margin: 0.08, chroma: heard }),
      "Detect key", "Db minor12A", "likely · relative E major (12B) · runner-up A major · r=0.73", scaled(heard), 1,
    ],
    [
      "A minor at margin 0.12, its chroma not twelve values",
      frame({ valid: true, index: 21, runnerUp: 0, correlation: 0.8, margin: 0.12, chroma: heard.slice(0, 11) }),
      "Detect key", "A minor8A", "likely · relative C major (8B) · runner-up C major · r=0.80", scaled(live), 9,
    ],
    [
      "A major at margin 0.05",
      frame({ valid: true, index: 9, runnerUp: 18, correlation: 0.5, margin: 0.05, chroma: heard }),
      "Detect key", "A major11B", "uncertain · relative F# minor (11A) · runner-up F# minor · r=0.50", scaled(heard), 9,
    ],
    ["a silent capture", frame({ valid: false, index: 4 }, live), "Detect key", null, null, scaled(live), -1],
    ["an all-zero chroma", frame({ valid: true, index: 0, chroma: Array(12).fill(0) }), "Detect key", "C major8B", expect.any(String), Array(12).fill("0%"), 0],
    ["a live chroma of other things", frame({}, [0.5, "x", null, -1]), "Detect key", null, null, ["100%", ...Array(11).fill("0%")], -1],
  ])("shows %s", (_, first, button, shownKey, line, bars, tonicAt) => {
    mount(first);
    expect(detect().textContent).toBe(button);
    expect(detect().disabled).toBe(button !== "Detect key");
    expect(result()).toBe(shownKey);
    expect(readout()).toEqual(line);
    expect(heights()).toEqual(bars);
    expect(tonic()).toBe(tonicAt);
  });

  it("scales the progress bar by the shown percentage while capturing, and drops it when the result comes", () => {
    const { store } = mount(frame({ capturing: true, progress: 0.456 }));
    expect(document.querySelector(".key__progress-fill").style.transform).toBe("scaleX(0.46)");
    act(() => store.set(frame({ valid: true, index: 21, chroma: heard })));
    expect(document.querySelector(".key__progress")).toBeNull();
    expect(result()).toBe("A minor8A");
  });

  it("asks for a capture and offers 5, 10 and 20 seconds", async () => {
    const { onSeconds, onDetect } = mount(undefined);
    const user = userEvent.setup();
    const radios = screen.getAllByRole("radio");
    expect(radios.map((r) => [r.textContent, r.getAttribute("aria-checked")])).toEqual([["5s", "false"], ["10s", "true"], ["20s", "false"]]);
    await user.click(radios[2]);
    await user.click(detect());
    expect(onSeconds).toHaveBeenCalledWith(20);
    expect(onDetect).toHaveBeenCalledTimes(1);
  });
});
