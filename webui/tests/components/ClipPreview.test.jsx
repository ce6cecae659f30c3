// @vitest-environment jsdom
// The piano roll and the envelope line: rows, grid lines, note boxes.
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import ClipPreview, { EnvelopePreview } from "../../src/components/ClipPreview.jsx";

afterEach(cleanup);

const note = (pitch, start, duration, velocity = 127, mute = false) => ({ pitch, start, duration, velocity, mute });
const all = (selector) => [...document.querySelectorAll(selector)];

describe("ClipPreview", () => {
  it.each([
    ["no notes", [], 4, 4, 25, 10, [0, 4]],
    ["one note: at least eight rows", [note(60, 0, 1)], 4, 4, 8, 3, [0, 4]],
    ["6/8 bars of three beats", [note(36, 0, 1), note(48, 5, 1)], 6, 3, 15, 6, [0, 3, 6]],
    ["7/8 bars of three and a half beats", [note(60, 0, 1)], 7, 3.5, 8, 3, [0, 7]],
  ])("draws %s", (_, notes, length, beatsPerBar, rows, blackRows, barBeats) => {
    render(<ClipPreview notes={notes} length={length} beatsPerBar={beatsPerBar} height={96} />);
    expect(all(".clip-preview__row")).toHaveLength(rows);
    expect(all(".clip-preview__row--black")).toHaveLength(blackRows);
    const x = (beat) => String((beat / length) * 600);
    expect(all(".clip-preview__bar").map((l) => l.getAttribute("x1"))).toEqual(barBeats.map(x));
  });

  it("places each note in its row, at least 2 units wide, dimmer when softer, greyed when muted", () => {
    render(<ClipPreview notes={[note(60, 0, 0.001, 0), note(62, 2, 2, 127, true)]} length={4} height={80} />);
    const [soft, muted] = all(".clip-preview__note");
    // Rows 59..66: eight rows of 10 units, 62 is the fifth from the top.
    expect(["x", "y", "width", "height", "opacity"].map((a) => soft.getAttribute(a))).toEqual(["0.5", "60.75", "2", "8.5", "0.45"]);
    expect(["x", "y", "width", "opacity"].map((a) => muted.getAttribute(a))).toEqual(["300.5", "40.75", "299", "1"]);
    expect(muted.getAttribute("class")).toBe("clip-preview__note clip-preview__note--mute");
  });

  it("names the highest and lowest pitch when asked", () => {
    render(<ClipPreview notes={[note(60, 0, 1), note(67, 1, 1)]} length={4} names label="Chords" />);
    expect(all(".clip-preview__range").map((r) => r.textContent)).toEqual(["G3", "C3"]);
    expect(document.querySelector("svg").getAttribute("aria-label")).toBe("Chords");
  });

  it("draws the envelope from its lowest value at the bottom to its highest at the top", () => {
    render(<EnvelopePreview ramp={{ parameter: "Frequency", points: [[0, 200], [8, 8100], [16, 16000]] }} length={16} />);
    expect(document.querySelector(".clip-preview__ramp").getAttribute("points")).toBe("0,60 300,32 600,4");
  });
});
