// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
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
