// @vitest-environment jsdom
// The Harmony and Generate cards inside the page: the stored harmony, the
// detected key and held chord the page derives, and writes and hearing that
// go through the page's flows to the Live commands.
import { act, cleanup, render, screen, waitFor, within as withinElement } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import App from "../../src/App.jsx";
import { defaultMeterFrame, spectrumFrameFrom } from "../../src/lib/frames.js";
import { createLiveCommands } from "../../src/lib/liveCommands.js";
import { createPreviewLink } from "../../src/lib/liveLink.js";
import { ObservableValue } from "../../src/lib/observableValue.js";
import { createPreviewSet } from "../../src/preview/previewSet.js";

// Preview mode's synthesized frames (they hear A minor) and the periodic
// reads run on intervals, which stay still here.
beforeEach(() => vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const client = {
  module: Promise.resolve(null),
  call: async () => undefined,
  callNative: async () => undefined,
  initialisationValue: () => undefined,
  subscribe: () => () => {},
  traceLine: () => {},
};

function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), map };
}

const pads = { index: 0, name: "Pads", type: "midi", colour: "#888888", devices: [], slots: 8, clips: [{ slot: 1, id: "c4", name: "Chords", length: 8, isMidi: true }] };
const audio = { index: 1, name: "Vox", type: "audio", colour: "#888888", devices: [], slots: 8, clips: [] };
const liveSet = { tempo: 120, sigNum: 4, sigDen: 4, playing: false, liveVersion: "12", tracks: [pads, audio], scenes: ["1"], fetchedAt: 1 };
const chordNotes = [57, 60, 64].map((pitch) => ({ pitch, start: 0, duration: 8, velocity: 90, mute: false }));

function fakeLive() {
  const commands = {
    readSet: vi.fn(async () => liveSet),
    readClipNotes: vi.fn(async () => ({ name: "Chords", length: 8, notes: chordNotes })),
    writeClip: vi.fn(async (target, name) => ({ ok: true, text: `Wrote "${name}".` })),
    writeEnvelope: vi.fn(async () => {}),
    fireClip: vi.fn(async () => {}),
    deleteClip: vi.fn(async () => {}),
    startAudition: vi.fn(async (track, slot) => ({ track: track.index, slot: 7 })),
    stopAudition: vi.fn(async () => {}),
  };
  const link = { linkStatus: async () => ({ connected: true }), linkPing: async () => undefined, linkCommand: vi.fn(async () => undefined) };
  return { link, commands };
}

/** Preview mode's session over a fresh preview set, recording each command the page sends to Live. */
function recordedLive() {
  const previewSet = createPreviewSet();
  const sent = [];
  const link = createPreviewLink((type, params) => (sent.push([type, params]), previewSet.run(type, params)));
  const commands = createLiveCommands(link);
  // Counts the reads under way, so that a test can end after the last one.
  let reading = 0;
  const readSet = async () => {
    reading += 1;
    try {
      return await commands.readSet();
    } finally {
      reading -= 1;
    }
  };
  return { link, commands: { ...commands, readSet }, sent, idle: () => reading === 0 };
}

async function mount({ storage = memoryStorage(), target, spectrum, live = fakeLive() } = {}) {
  render(
    <App
      mode="preview"
      client={client}
      query={target ? { target } : {}}
      storage={storage}
      meterStore={new ObservableValue(defaultMeterFrame)}
      spectrumStore={spectrum ?? new ObservableValue(undefined)}
      live={live}
    />,
  );
  await act(async () => {});
  // The set is read before the target's track is known.
  if (target) await waitFor(() => expect(document.querySelector(".header__target").textContent).not.toContain("no slot picked"));
  return { live, storage, user: userEvent.setup() };
}

const within = (selector) => withinElement(document.querySelector(selector));
const keyShown = () => [screen.getByRole("button", { name: "Key" }).textContent, screen.getByRole("button", { name: "Scale" }).textContent];

describe("the page's harmony setting", () => {
  it.each([
    ['{"key":1e308,"scaleId":"major"}'],
    ['{"key":-7,"scaleId":"major"}'],
    ['{"key":4.5,"scaleId":"major"}'],
    ['{"key":"4","scaleId":"major"}'],
    ['{"key":4,"scaleId":{"x":1}}'],
    ["[4]"],
    ["{not json"],
  ])("falls back to A minor for the stored %s and keeps working", async (stored) => {
    const { storage, user } = await mount({ storage: memoryStorage({ "velorin.harmony": stored }) });
    expect(keyShown()).toEqual(["KeyA", "Natural minor"]);
    await user.click(screen.getByRole("button", { name: "Key" }));
    await user.click(screen.getByRole("option", { name: "D" }));
    expect(keyShown()).toEqual(["KeyD", "Natural minor"]);
    expect(JSON.parse(storage.map.get("velorin.harmony"))).toEqual({ key: 2, scaleId: "minor" });
  });

  it("starts from a good stored setting", async () => {
    await mount({ storage: memoryStorage({ "velorin.harmony": '{"key":7,"scaleId":"dorian"}' }) });
    expect(keyShown()).toEqual(["KeyG", "Dorian"]);
  });
});

describe("the detected key and the held chord", () => {
  it("guesses the key from the target clip's notes, and a heard key wins over it", async () => {
    const spectrum = new ObservableValue(undefined);
    const { live, user } = await mount({ target: "0:1", spectrum, storage: memoryStorage({ "velorin.harmony": '{"key":0,"scaleId":"major"}' }) });
    expect(live.commands.readClipNotes).toHaveBeenCalledWith(0, 1);
    expect(await screen.findByRole("button", { name: 'Use A natural minor (from "Chords")' })).toBeTruthy();
    expect(screen.getByText('Arpeggiating "Chords" (3 notes); the arp follows its chord changes.')).toBeTruthy();

    const heard = (key) => spectrumFrameFrom({ avg: "AACAPw==", chroma: [], key });
    act(() => spectrum.set(heard({ valid: true, capturing: false, index: 4 })));
    expect(screen.getByRole("button", { name: "Use E major (heard)" })).toBeTruthy();
    act(() => spectrum.set(heard({ valid: true, capturing: true, progress: 0.3, index: 4 })));
    expect(screen.getByRole("button", { name: /from "Chords"/ })).toBeTruthy();
    await user.click(screen.getByRole("button", { name: /from "Chords"/ }));
    expect(keyShown()).toEqual(["KeyA", "Natural minor"]);
  });

  it("arpeggiates the Harmony card's tonic chord when the slot is empty", async () => {
    const { live, user } = await mount({ target: "0:0" });
    expect(live.commands.readClipNotes).not.toHaveBeenCalled();
    await user.click(screen.getByRole("radio", { name: "0" }));
    await user.click(within(".card--generate").getByRole("button", { name: "Write" }));
    const [, name, length, notes] = live.commands.writeClip.mock.calls[0];
    expect([name, length]).toEqual(["Arp Up 1/16", 4]);
    expect(notes.slice(0, 4).map((n) => n.pitch)).toEqual([57, 60, 64, 57]);
  });
});

describe("writing and hearing", () => {
  it("writes the chord clip into the target slot, plays it and reads the set again", async () => {
    const { live, user } = await mount({ target: "0:0" });
    const reads = live.commands.readSet.mock.calls.length;
    await user.click(within(".card--harmony").getByRole("button", { name: "Write & play" }));
    expect(live.commands.writeClip).toHaveBeenCalledWith({ track: 0, slot: 0, trackName: "Pads" }, "Deep loop", 16, expect.any(Array), undefined);
    expect(live.commands.fireClip).toHaveBeenCalledWith({ track: 0, slot: 0, trackName: "Pads" });
    expect(live.commands.readSet.mock.calls.length).toBeGreaterThan(reads);
    expect(screen.getByRole("status").textContent).toBe('Wrote "Deep loop".');
  });

  it("plays only the clip read in the slot, says why Live refused it, and stops the track whatever it holds", async () => {
    const { live, user } = await mount({ target: "0:1" });
    await user.click(screen.getByRole("button", { name: "Play" }));
    expect(live.commands.fireClip).toHaveBeenLastCalledWith({ track: 0, slot: 1, trackName: "Pads", clipId: "c4" }, false);
    await user.click(screen.getByRole("button", { name: "Stop" }));
    expect(live.commands.fireClip).toHaveBeenLastCalledWith({ track: 0, slot: 1, trackName: "Pads" }, true);

    live.commands.fireClip.mockRejectedValueOnce(new Error("Slot 1 on Pads now holds another clip, 'Take 2'; nothing was changed"));
    await user.click(screen.getByRole("button", { name: "Play" }));
    expect(screen.getByRole("status").textContent).toBe("Slot 1 on Pads now holds another clip, 'Take 2'; nothing was changed");
  });

  it("hears through the audition and shows Stop until it is stopped", async () => {
    const { live, user } = await mount({ target: "0:0" });
    const harmony = within(".card--harmony");
    await user.click(harmony.getByRole("button", { name: "Hear" }));
    expect(live.commands.startAudition).toHaveBeenCalledWith(pads, 0, expect.any(Array), 16, 120, expect.any(Function));
    await user.click(harmony.getByRole("button", { name: "Stop" }));
    expect(live.commands.stopAudition).toHaveBeenCalledWith({ track: 0, slot: 7 });
    expect(harmony.getByRole("button", { name: "Hear" })).toBeTruthy();
  });

  it("offers no writing on an audio track", async () => {
    await mount({ target: "1:0" });
    expect(within(".card--harmony").getByRole("button", { name: "Write" }).disabled).toBe(true);
    expect(within(".card--generate").getByRole("button", { name: "Write" }).disabled).toBe(true);
  });
});

describe("the envelopes the Generate card writes into Live", () => {
  const close = (value) => expect.closeTo(value, 12);

  // The preview set's Bass (track 1) has Auto Filter as device 1, a clip in
  // slot 0 and slot 2 free. The riser's sweep is in Hz, which the script
  // converts; the smooth join's moves are the parameter's own values. Each
  // goes into its clip on Auto Filter by the identities of Bass, the clip and the device.
  const bassClip = { track_id: expect.any(String), track_name: "Bass", clip_id: expect.any(String), device_id: expect.any(String) };
  it.each([
    ["the riser", "Riser", "Device to sweep", "1:2", "Write", {
      ...bassClip, track_index: 1, clip_index: 2, device_index: 1, parameter: "Frequency", display_values: true,
      points: [
        { time: 0, value: 200 }, { time: 2, value: 446.875 }, { time: 4, value: 1187.5 }, { time: 6, value: 2421.875 },
        { time: 8, value: 4150 }, { time: 10, value: 6371.875 }, { time: 12, value: 9087.5 }, { time: 14, value: 12296.875 },
        { time: 16, value: 16000 },
      ],
    }],
    ["the smooth join", "Smooth", "Device", "1:0", "Write envelope", {
      ...bassClip, track_index: 1, clip_index: 0, device_index: 1, parameter: "Frequency",
      points: [
        { time: 0, value: close(0.2) }, { time: 1, value: close(0.22578125) }, { time: 2, value: close(0.29375) },
        { time: 3, value: close(0.38984375) }, { time: 4, value: close(0.5) }, { time: 5, value: close(0.61015625) },
        { time: 6, value: close(0.70625) }, { time: 7, value: close(0.77421875) }, { time: 8, value: close(0.8) },
      ],
    }],
  ])("sends %s on Auto Filter as set_clip_envelope", async (_, kind, deviceButton, target, writeButton, request) => {
    const { live, user } = await mount({ target, live: recordedLive() });
    const generate = within(".card--generate");
    await user.click(generate.getByRole("radio", { name: kind }));
    await user.click(generate.getByRole("button", { name: deviceButton }));
    await user.click(screen.getByRole("option", { name: "Auto Filter" }));
    await user.click(generate.getByRole("button", { name: writeButton }));
    const envelopes = () => live.sent.filter(([type]) => type === "set_clip_envelope").map(([, params]) => params);
    await waitFor(() => expect(envelopes()).toHaveLength(1));
    expect(envelopes()).toEqual([request]);
    // The write ends by reading the set again; the test ends once the page has it.
    await waitFor(() => expect(generate.getByRole("button", { name: writeButton }).disabled).toBe(false));
    await waitFor(() => expect(live.idle()).toBe(true));
    await act(async () => {});
  });
});
