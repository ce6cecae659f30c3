// @vitest-environment jsdom
// The Generate card: the plan of each kind as shown and handed to the write
// flow, the drum kit of the target track and the texts about the source.
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import GenerateCard from "../../src/components/GenerateCard.jsx";
import { createLiveCommands } from "../../src/lib/liveCommands.js";

afterEach(cleanup);

const synth = { index: 0, name: "Keys", type: "midi", devices: [{ index: 0, name: "Wavetable" }, { index: 1, name: "Auto Filter" }], clips: [] };
const drums = { index: 1, name: "Drums", type: "midi", devices: [{ index: 0, name: "Drum Rack" }], drumRack: { index: 0, name: "Drum Rack" }, clips: [] };
const set = { tempo: 124, sigNum: 4, sigDen: 4, tracks: [synth, drums], scenes: [] };
const held = [57, 60, 64];

/** The card with its actions; their Drum Rack read is the Live commands' over a link whose `linkCommand` is a mock. */
function mount(props = {}) {
  const { canWrite = true, busy = false, linkCommand = vi.fn(async () => ({ ok: false, error: "No." })), ...rest } = props;
  const calls = { write: vi.fn(), hear: vi.fn(), stop: vi.fn(), linkCommand };
  const { getDrumPads } = createLiveCommands({ linkCommand });
  const actions = { canWrite, busy, hearing: false, write: calls.write, hear: calls.hear, stop: calls.stop, readDrumPads: getDrumPads };
  const all = { initialKind: undefined, set, target: { track: 0, slot: 0 }, held, actions, ...rest };
  const view = render(<GenerateCard {...all} />);
  return { ...calls, ...all, view, user: userEvent.setup() };
}

const readout = () => document.querySelector(".generate .readout").textContent;
const button = (name) => screen.getByRole("button", { name });
describe("GenerateCard", () => {
  // Each kind's first settings over the held A minor chord and the General MIDI kit:
  // the notes in all, the first ones as [pitch, start, duration] and the last as [pitch, start].
  it.each([
    ["arp", "Arp Up 1/16", 4, 16, [[57, 0, 0.2], [60, 0.25, 0.2], [64, 0.5, 0.2]], [69, 3.75]],
    ["fill", "Fill 1 bar", 5, 14, [[36, 0, 0.25], [50, 0, 0.5], [47, 1, 0.25]], [49, 3.999]],
    ["break", "Break 2 bars", 9, 22, [[42, 0, 0.25], [42, 0.5, 0.25], [42, 1, 0.25]], [49, 7.999]],
    ["riser", "Riser 4 bars", 16, 1, [[60, 0, 16]], [60, 0]],
  ])("writes the %s plan it shows", async (kind, name, length, count, first, last) => {
    const { user, write } = mount({ initialKind: kind });
    expect(readout()).toBe(`${count} notes · ${length} beats`);
    expect(document.querySelectorAll(".clip-preview__note")).toHaveLength(count);
    await user.click(button("Write & play"));
    await user.click(button("Write"));
    const [[plan, play], [again, playAgain]] = write.mock.calls;
    expect([write.mock.calls.length, play, playAgain, again]).toEqual([2, true, false, plan]);
    expect(plan).toMatchObject({ name, length, ramps: [] });
    expect(plan.notes).toHaveLength(count);
    expect(plan.notes.slice(0, first.length).map((n) => [n.pitch, n.start, n.duration])).toEqual(first);
    const end = plan.notes.at(-1);
    expect([end.pitch, Math.round(end.start * 1000) / 1000]).toEqual(last);
  });

  it("sweeps the riser's Frequency on the chosen device", async () => {
    const { user, write } = mount({ initialKind: "riser" });
    await user.click(button("Device to sweep"));
    await user.click(screen.getByRole("option", { name: "Auto Filter" }));
    expect(readout()).toBe("1 notes · 16 beats · 1 envelope");
    await user.click(button("Write & play"));
    expect(write.mock.calls[0][0].ramps).toEqual([{ device: 1, ramp: expect.objectContaining({ parameter: "Frequency", displayValues: true }) }]);
  });

  it("writes a smooth join only once a device is chosen, as an envelope", async () => {
    const { user, write } = mount({ initialKind: "smooth" });
    expect(screen.getByText("Choose a device for the envelope to land on.")).toBeTruthy();
    expect(button("Write envelope").disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Write" })).toBeNull();
    await user.click(button("Device"));
    await user.click(screen.getByRole("option", { name: "Wavetable" }));
    const parameter = screen.getByRole("textbox", { name: "Parameter name" });
    await user.clear(parameter);
    await user.type(parameter, "Cutoff");
    expect(screen.getByRole("img", { name: "Envelope preview" })).toBeTruthy();
    expect(readout()).toBe("0 notes · 8 beats · 1 envelope");
    await user.click(button("Write envelope"));
    const [plan, play] = write.mock.calls[0];
    expect(play).toBe(true);
    expect(plan).toMatchObject({ name: "Smooth Cutoff", length: 8, notes: [] });
    expect(plan.ramps[0]).toMatchObject({ device: 0, ramp: { parameter: "Cutoff" } });
  });

  it.each([
    ["a source clip", { sourceNotes: [{ pitch: 60, start: 0, duration: 4, velocity: 90 }], sourceName: 'Chords "A"' },
      'Arpeggiating "Chords "A"" (1 notes); the arp follows its chord changes.', false],
    ["the held chord", {}, "No clip in the slot, so the arp plays the Harmony card's chord (3 notes).", true],
    ["nothing", { held: [] }, "Pick a slot with a chord clip, or choose a progression in Harmony, and the arp will follow it.", true],
  ])("tells what the arp follows with %s", (_, props, note, bars) => {
    mount(props);
    expect(screen.getByText(note)).toBeTruthy();
    expect(screen.queryByRole("slider", { name: "Bars" }) !== null).toBe(bars);
  });

  it("takes the kit from the Drum Rack's pads, keeps it when a read fails, and drops a late reply", async () => {
    const pads = { ok: true, result: { pads: [{ note: 40, name: "Snare Tight" }, { note: 36, name: "808 Kick" }] } };
    let answer;
    const linkCommand = vi.fn(() => new Promise((resolve) => { answer = resolve; }));
    const { user, write, view, ...props } = mount({ initialKind: "fill", target: { track: 1, slot: 0 }, linkCommand });
    expect(linkCommand).toHaveBeenCalledWith("get_drum_pads", { track_index: 1, device_index: 0 });
    expect(screen.getByText("Using the pads of Drums's Drum Rack.")).toBeTruthy();
    await act(async () => answer(pads));
    await user.click(screen.getByRole("radio", { name: "Snare" }));
    await user.click(button("Write"));
    expect(new Set(write.mock.calls[0][0].notes.map((n) => n.pitch))).toEqual(new Set([40, 36, 49]));

    // Another track without a Drum Rack: the General MIDI kit; the first reply, late, changes nothing.
    view.rerender(<GenerateCard {...props} target={{ track: 0, slot: 0 }} />);
    expect(screen.getByText("No Drum Rack on this track, so General MIDI drum notes (kick 36, snare 38).")).toBeTruthy();
    view.rerender(<GenerateCard {...props} target={{ track: 1, slot: 0 }} />);
    const late = answer;
    view.rerender(<GenerateCard {...props} target={{ track: 0, slot: 0 }} />);
    await act(async () => late(pads));
    await user.click(button("Write"));
    expect(write.mock.calls[1][0].notes.map((n) => n.pitch)).toContain(38);

    // A failed read leaves the kit the pads gave.
    view.rerender(<GenerateCard {...props} target={{ track: 1, slot: 0 }} />);
    await act(async () => answer(pads));
    view.rerender(<GenerateCard {...props} set={{ ...set, tracks: [synth, { ...drums, drumRack: { index: 2 } }] }} target={{ track: 1, slot: 0 }} />);
    await act(async () => answer({ ok: false, error: "Drum Rack is not a Drum Rack" }));
    await user.click(button("Write"));
    expect(write.mock.calls[2][0].notes.map((n) => n.pitch)).toContain(40);
  });

  it("cannot write without a MIDI target or while busy", () => {
    mount({ canWrite: false });
    expect([button("Hear").disabled, button("Write & play").disabled, button("Write").disabled]).toEqual([true, true, true]);
    expect(screen.getByText("Pick a slot on a MIDI track in the Set to hear or write.")).toBeTruthy();
    cleanup();
    mount({ busy: true });
    expect([button("Hear").disabled, button("Write & play").disabled]).toEqual([false, true]);
  });

  it("counts bars of the set's signature: 6/8 bars are three beats", async () => {
    const { user } = mount({ set: { ...set, sigNum: 6, sigDen: 8 }, initialKind: "break" });
    expect(readout()).toMatch(/ · 7 beats$/);
    await user.click(screen.getByRole("radio", { name: "Arp" }));
    expect(readout()).toMatch(/ · 3 beats$/);
  });
});
