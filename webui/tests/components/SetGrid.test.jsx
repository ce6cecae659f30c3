// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import SetGrid from "../../src/components/SetGrid.jsx";
import { emptySetModel } from "../../src/lib/setModel.js";

afterEach(cleanup);

const clip = (slot, name, more = {}) => ({ slot, name, length: 4, isMidi: true, playing: false, colour: "#9be7ff", ...more });
const set = {
  ...emptySetModel,
  tempo: 124, playing: true,
  scenes: ["Intro", "", "Build"],
  tracks: [
    {
      index: 0, name: "Kick", type: "midi", colour: "#ff6b57", slots: 8,
      devices: [{ index: 0, name: "Drum Rack", className: "DrumGroupDevice" }], drumRack: { index: 0, name: "Drum Rack" },
      clips: [clip(0, "Four on the floor", { playing: true, colour: "#ff6b57" }), clip(1, "Velorin audition")],
    },
    { index: 1, name: "Bus", type: "group", colour: "#888888", slots: 8, devices: [], clips: [] },
  ],
};

function grid(props = {}) {
  const all = { set, target: undefined, onTarget: vi.fn(), refresh: vi.fn(), reading: false, readError: "", ...props };
  render(<SetGrid {...all} />);
  return all;
}

const rows = () => within(screen.getByRole("grid", { name: "Tracks and session slots" })).getAllByRole("row");
const slotsOf = (row) => within(row).getAllByRole("gridcell");

describe("SetGrid", () => {
  it("draws the head row, scene titles and four columns by default", () => {
    grid();
    expect(document.querySelector(".set__head .readout").textContent).toBe("124 bpm · 4/4 · playing");
    const heads = within(rows()[0]).getAllByRole("columnheader");
    expect(heads.map((h) => [h.textContent, h.title])).toEqual([
      ["Track", ""], ["1", "Scene Intro"], ["2", "Slot 2"], ["3", "Scene Build"], ["4", "Slot 4"],
    ]);
    expect(screen.getByRole("radio", { name: "4" }).getAttribute("aria-checked")).toBe("true");
  });

  it("marks clips, the playing one and the scratch clip, and names the track in its header", () => {
    grid({ target: { track: 0, slot: 1 } });
    const kick = rows()[1];
    const header = within(kick).getByRole("rowheader");
    expect([header.className, header.title, header.textContent]).toEqual(["set__track", "Kick: midi, Drum Rack; Drum Rack", "Kickdrums"]);
    const [playing, scratch, empty] = slotsOf(kick);
    expect([playing.className, playing.title, playing.style.getPropertyValue("--clip")]).toEqual([
      "set__slot set__slot--clip set__slot--playing", "Four on the floor · 4 beats · playing", "#ff6b57",
    ]);
    expect([scratch.className, scratch.getAttribute("aria-pressed")]).toEqual([
      "set__slot set__slot--clip set__slot--on set__slot--scratch", "true",
    ]);
    expect([empty.title, empty.disabled, empty.querySelector(".set__empty") !== null]).toEqual(["Empty slot 3 on Kick", false, true]);
  });

  it("draws a group track with its tag and disabled slots titled Audio track", () => {
    grid();
    const bus = rows()[2];
    const header = within(bus).getByRole("rowheader");
    expect([header.className, header.title, header.textContent]).toEqual(["set__track set__track--audio", "Bus: group", "Busgroup"]);
    expect(slotsOf(bus).map((s) => [s.disabled, s.title])).toEqual(new Array(4).fill([true, "Audio track"]));
  });

  it("picks a slot, changes the columns and reads again", () => {
    const props = grid();
    fireEvent.click(slotsOf(rows()[1])[2]);
    expect(props.onTarget).toHaveBeenCalledWith({ track: 0, slot: 2 });
    fireEvent.click(screen.getByRole("radio", { name: "16" }));
    expect(slotsOf(rows()[1])).toHaveLength(16);
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect(props.refresh).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["no tracks", { set: emptySetModel }, "Connect to Live (the pill in the app bar) and the tracks appear here.", "note"],
    ["a failed read", { set: emptySetModel, readError: "Live is not answering on port 9879." }, "Live is not answering on port 9879.", "note note--warn"],
  ])("with %s shows a note and no grid", (_, props, text, classes) => {
    grid(props);
    expect(document.querySelector(".set__head .readout").textContent).toBe("not connected");
    expect(screen.getByText(text).className).toBe(classes);
    expect(screen.queryByRole("grid")).toBeNull();
    expect(screen.queryByRole("radiogroup")).toBeNull();
  });

  it("shows Reading… while reading", () => {
    grid({ reading: true });
    expect(screen.getByRole("button", { name: "Reading…" }).disabled).toBe(true);
  });
});
