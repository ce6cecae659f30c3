// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useClipActions } from "../../src/hooks/useClipActions.js";
import { useDebugDump } from "../../src/hooks/useDebugDump.js";
import { useLinkPolling } from "../../src/hooks/useLinkPolling.js";
import { useSetReading } from "../../src/hooks/useSetReading.js";
import { useTimedValue } from "../../src/hooks/useTimedValue.js";
import { emptySetModel } from "../../src/lib/setModel.js";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(async () => {});
const advance = (ms) => act(async () => vi.advanceTimersByTime(ms));

describe("useLinkPolling", () => {
  it("asks at once, pings every 6 s closed and 2 s open, and keeps the last status over an empty reply", async () => {
    const link = { linkStatus: vi.fn(async () => ({ connected: false })), linkPing: vi.fn(async () => undefined) };
    const setStatus = vi.fn();
    const { rerender } = renderHook(({ open }) => useLinkPolling(link, open, setStatus), { initialProps: { open: false } });
    await settle();
    expect([link.linkStatus.mock.calls.length, link.linkPing.mock.calls.length]).toEqual([1, 1]);
    expect(setStatus.mock.calls).toEqual([[{ connected: false }]]);

    await advance(12000);
    expect(link.linkPing).toHaveBeenCalledTimes(3);

    rerender({ open: true });
    await settle();
    expect([link.linkStatus.mock.calls.length, link.linkPing.mock.calls.length]).toEqual([2, 4]);
    await advance(6000);
    expect(link.linkPing).toHaveBeenCalledTimes(7);
  });
});

describe("useSetReading", () => {
  it("reads at once and every 15 s while connected, keeps the last set on failure, and empties it without Live", async () => {
    const sets = [{ ...emptySetModel, tracks: [{ index: 0 }] }];
    let fail = false;
    const readSet = vi.fn(async () => {
      if (fail) throw new Error("Live did not answer");
      return sets[0];
    });
    const { result, rerender } = renderHook(({ connected }) => useSetReading(readSet, connected), {
      initialProps: { connected: true },
    });
    await settle();
    expect(result.current.set).toBe(sets[0]);

    fail = true;
    await advance(15000);
    expect(readSet).toHaveBeenCalledTimes(2);
    expect(result.current).toMatchObject({ set: sets[0], readError: "Live did not answer", reading: false });

    rerender({ connected: false });
    await settle();
    expect(result.current.set).toBe(emptySetModel);
    await act(async () => result.current.read());
    await advance(30000);
    expect(readSet).toHaveBeenCalledTimes(2);
  });
});

describe("useTimedValue", () => {
  it("clears the value a lifetime after it was last set", async () => {
    const { result } = renderHook(() => useTimedValue(8000));
    act(() => result.current[1]("one"));
    await advance(6000);
    act(() => result.current[1]("two"));
    await advance(6000);
    expect(result.current[0]).toBe("two");
    await advance(2000);
    expect(result.current[0]).toBeUndefined();
  });
});

describe("useClipActions", () => {
  const pads = { index: 0, name: "Pads", type: "midi" };
  const vox = { index: 1, name: "Vox", type: "audio" };
  const chords = { slot: 0, name: "Chords" };
  const note = { pitch: 57, start: 0, duration: 4, velocity: 96, mute: false };
  const plan = { name: "Arp", length: 4, notes: [note], ramps: [] };

  function mountActions(slot) {
    const commands = {
      writeClip: vi.fn(async () => ({ ok: true, text: "Wrote it." })),
      fireClip: vi.fn(async () => {}),
      startAudition: vi.fn(async (track) => ({ track: track.index, slot: 7 })),
      stopAudition: vi.fn(async () => {}),
    };
    const page = { readSet: vi.fn(), showToast: vi.fn(), traceLine: vi.fn() };
    const view = renderHook(({ at }) => useClipActions(commands, at, 120, page), { initialProps: { at: slot } });
    return { commands, page, ...view };
  }

  it.each([
    ["an empty slot on a MIDI track", { target: { track: 0, slot: 1 }, track: pads }, { canWrite: true, hasClip: false }],
    ["a clip on a MIDI track", { target: { track: 0, slot: 0 }, track: pads, clip: chords }, { canWrite: true, hasClip: true }],
    ["an audio track", { target: { track: 1, slot: 0 }, track: vox }, { canWrite: false, hasClip: false }],
    ["no target", {}, { canWrite: false, hasClip: false }],
  ])("offers writing and the slot's buttons on %s", (_, slot, offered) => {
    const { result } = mountActions(slot);
    expect(result.current).toMatchObject({ ...offered, busy: false, hearing: false });
  });

  it("writes to the target as it is now and is busy until the write is done", async () => {
    const { result, rerender, commands } = mountActions({ target: { track: 0, slot: 1 }, track: pads });
    rerender({ at: { target: { track: 0, slot: 3 }, track: pads } });
    let written;
    act(() => {
      written = result.current.write(plan, false);
    });
    expect(result.current.busy).toBe(true);
    await act(() => written);
    expect(commands.writeClip).toHaveBeenCalledWith({ track: 0, slot: 3, trackName: pads.name }, "Arp", 4, [note], undefined);
    expect(result.current.busy).toBe(false);
  });

  it("hears until stopped, and stops the audition held when the page goes away", async () => {
    const { result, commands, unmount } = mountActions({ target: { track: 0, slot: 1 }, track: pads });
    await act(() => result.current.hear([note], 4));
    expect(result.current.hearing).toBe(true);
    await act(() => result.current.stop());
    expect(result.current.hearing).toBe(false);
    await act(() => result.current.hear([note], 4));
    unmount();
    await settle();
    expect(commands.stopAudition.mock.calls).toEqual([[{ track: 0, slot: 7 }], [{ track: 0, slot: 7 }]]);
  });
});

describe("useDebugDump", () => {
  /** The hook in plug-in mode; `asked` lists the page states dumped, `covers` the key cover's count at each. */
  function mountDump(pageState) {
    const asked = [];
    const covers = [];
    const client = {
      callNative: vi.fn(async (name, argument) => {
        asked.push(argument.page);
        covers.push(view.result.current.keyCover.get());
        return { ok: true, dir: "/tmp/dump", files: ["state.json"], screenshot: true };
      }),
    };
    const view = renderHook(({ state }) => useDebugDump("plugin", client, state), { initialProps: { state: pageState } });
    return { asked, covers, client, ...view };
  }

  // The dump waits two frames for the covered key to be drawn.
  // Answers whether the page took the key from the browser.
  const press = async (key, modifiers) => {
    const event = new KeyboardEvent("keydown", { key, ...modifiers, cancelable: true });
    act(() => document.dispatchEvent(event));
    await advance(50);
    return event.defaultPrevented;
  };

  it("dumps on Ctrl+Shift+D, Caps Lock or not, with the page as it is now, the key covered first", async () => {
    const { asked, covers, result, rerender } = mountDump({ tracks: 0 });
    rerender({ state: { tracks: 5 } });
    expect(await press("D", { ctrlKey: true, shiftKey: true })).toBe(true);
    expect(await press("d", { ctrlKey: true, shiftKey: true })).toBe(true);
    expect(asked).toEqual([{ tracks: 5 }, { tracks: 5 }]);
    expect(covers).toEqual([1, 2]);
    expect(result.current.note).toEqual({ dir: "/tmp/dump", text: "Saved state.json" });
    await advance(12000);
    expect(result.current.note).toBeUndefined();
  });

  it.each([
    ["Ctrl+D", "d", { ctrlKey: true }],
    ["Shift+D", "D", { shiftKey: true }],
    ["Ctrl+Shift+E", "E", { ctrlKey: true, shiftKey: true }],
  ])("leaves %s alone", async (_, key, modifiers) => {
    const { client } = mountDump({});
    expect(await press(key, modifiers)).toBe(false);
    expect(client.callNative).not.toHaveBeenCalled();
  });

  it("stops listening when the page goes away", async () => {
    const { client, unmount } = mountDump({});
    unmount();
    await press("D", { ctrlKey: true, shiftKey: true });
    expect(client.callNative).not.toHaveBeenCalled();
  });
});
