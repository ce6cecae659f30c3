// @vitest-environment jsdom
// The Harmony card over its key and scale: the grid, the offer, the user's
// own progression, the readout and preview, and what it hands to hear and write.
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import HarmonyCard from "../../src/components/HarmonyCard.jsx";
import { chordProgression } from "../../src/music/voicing.js";
import { PROGRESSIONS } from "../../src/music/progressions.js";

afterEach(cleanup);

function mount(start, props = {}) {
  const calls = { hear: vi.fn(), stop: vi.fn(), write: vi.fn(), onHarmony: vi.fn() };
  const { canWrite = true, busy = false, hearing = false, ...rest } = props;
  const actions = { canWrite, busy, hearing, hear: calls.hear, stop: calls.stop, write: calls.write };
  function Host() {
    const [harmony, setHarmony] = useState(start);
    return (
      <HarmonyCard
        harmony={harmony}
        onHarmony={(h) => {
          calls.onHarmony(h);
          setHarmony(h);
        }}
        actions={actions}
        {...rest}
      />
    );
  }
  render(<Host />);
  return { ...calls, user: userEvent.setup() };
}

const readout = () => document.querySelector(".harmony .readout").textContent;
const grid = () => [...document.querySelectorAll(".chord__hear")].map((b) => b.textContent);
const notesDrawn = () => document.querySelectorAll(".clip-preview__note").length;

describe("HarmonyCard", () => {
  it("reads out and previews the first progression offered, each note named when pointed at", async () => {
    const { user } = mount({ key: 0, scaleId: "major" });
    const clip = chordProgression(PROGRESSIONS[0], 0, "major");
    expect(readout()).toBe("C – G – Am – F · 16 beats");
    expect(notesDrawn()).toBe(clip.notes.length);
    const notes = document.querySelectorAll(".clip-preview__note");
    for (const [i, name] of [[0, "C1"], [5, "B2"]]) {
      await user.hover(notes[i]);
      expect(notes[i].querySelector("title").textContent).toBe(
        `${name} at ${clip.notes[i].start.toFixed(2)} for 3.92 beats, velocity ${clip.notes[i].velocity}`,
      );
    }
    expect(document.querySelectorAll(".clip-preview__note title")).toHaveLength(1);
    expect(screen.getByRole("option", { selected: true }).textContent).toContain("Four chords");
  });

  it.each([
    [{ key: 0, scaleId: "major" }, false, ["IC", "iiDm", "iiiEm", "IVF", "VG", "viAm", "vii°Bdim"]],
    [{ key: 0, scaleId: "major" }, true, ["Imaj7Cmaj7", "ii7Dm7", "iii7Em7", "IVmaj7Fmaj7", "V7G7", "vi7Am7", "vii°7Bm7b5"]],
    [{ key: 0, scaleId: "majorPentatonic" }, false, ["1C", "2Dm", "3Em", "4Gm", "5Am"]],
  ])("lays out the chords of %j, sevenths %s", async (harmony, sevenths, chords) => {
    const { user } = mount(harmony);
    if (sevenths) await user.click(screen.getByRole("button", { name: "7ths" }));
    expect(grid()).toEqual(chords);
  });

  it("builds the user's own progression from the grid and writes it", async () => {
    const { user, write } = mount({ key: 0, scaleId: "majorPentatonic" });
    await user.click(screen.getByRole("button", { name: "Add Em" }));
    await user.click(screen.getByRole("button", { name: "Add Am" }));
    const own = document.querySelector(".prog--custom");
    expect(within(own).getAllByRole("button").map((b) => b.textContent)).toEqual(["Em", "Am"]);
    expect(readout()).toBe("Em – Am · 8 beats");
    await user.click(within(own).getByRole("button", { name: "Em" }));
    expect(readout()).toBe("Am · 4 beats");
    await user.click(screen.getByRole("button", { name: "Write" }));
    expect(write).toHaveBeenCalledWith({ name: "Your progression", length: 4, notes: expect.any(Array), ramps: [] }, false);
    expect(write.mock.calls[0][0].notes.map((n) => n.pitch)).toEqual([45, 57, 60, 64]);
    await user.click(screen.getByRole("button", { name: "Clear yours" }));
    expect(screen.getByRole("listbox", { name: "Suggested progressions" })).toBeTruthy();
  });

  it("hears one chord of the grid, and the progression over its length", async () => {
    const { user, hear } = mount({ key: 9, scaleId: "minor" });
    await user.click(screen.getByTitle("Hear Am on the target track"));
    expect(hear.mock.calls[0][0].map((n) => n.pitch)).toEqual([57, 60, 64, 45]);
    expect(hear.mock.calls[0][1]).toBe(4);
    await user.click(screen.getByRole("button", { name: "Hear" }));
    expect(hear.mock.calls[1][1]).toBe(16);
  });

  it("offers the detected key only when it differs, and adopts it", async () => {
    const detected = { key: 9, scaleId: "minor", source: 'from "Pads <b>1</b>"' };
    const { user, onHarmony } = mount({ key: 0, scaleId: "major" }, { detected });
    const use = screen.getByRole("button", { name: 'Use A natural minor (from "Pads <b>1</b>")' });
    expect(use.title).toBe('Use the key from "Pads <b>1</b>"');
    await user.click(use);
    expect(onHarmony).toHaveBeenCalledWith({ key: 9, scaleId: "minor" });
    expect(screen.queryByRole("button", { name: /^Use / })).toBeNull();
    expect(screen.getByRole("button", { name: "Key" }).textContent).toContain("A");
  });

  it("cannot hear or write without a MIDI target, nor write while busy", () => {
    mount({ key: 9, scaleId: "minor" }, { canWrite: false });
    expect(screen.getByRole("button", { name: "Hear" }).disabled).toBe(true);
    expect(screen.getByRole("button", { name: "Write & play" }).disabled).toBe(true);
    expect(screen.getByText("Pick a slot on a MIDI track in the Set to hear or write.")).toBeTruthy();
    cleanup();
    mount({ key: 9, scaleId: "minor" }, { busy: true, hearing: true });
    expect(screen.getByRole("button", { name: "Write" }).disabled).toBe(true);
    expect(screen.getByRole("button", { name: "Stop" }).className).toBe("toggle toggle--on toggle--warn");
  });

  it("puts the chosen style first and keeps a chosen suggestion", async () => {
    const { user } = mount({ key: 9, scaleId: "minor" });
    await user.click(screen.getByRole("button", { name: "Style" }));
    await user.click(screen.getByRole("option", { name: "trap" }));
    const names = () => screen.getAllByRole("option").map((o) => o.querySelector(".prog__name").firstChild.textContent.trim());
    expect(names().slice(0, 2)).toEqual(["Dark minor", "Harmonic bite"]);
    await user.click(screen.getAllByRole("option")[1]);
    expect(readout()).toBe("Am – Dm – E – Am · 16 beats");
    await user.click(screen.getByRole("radio", { name: "8" }));
    expect(readout()).toBe("Am – Dm – E – Am · 32 beats");
  });
});
