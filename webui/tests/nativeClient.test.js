import { describe, expect, it, vi } from "vitest";
import { createNativeClient } from "../src/lib/nativeClient.js";

const moduleWith = (fn) => Promise.resolve({ getNativeFunction: (name) => (argument) => fn(name, argument) });

describe("the native client", () => {
  it("calls through the module, and yields nothing without one or when the call fails", async () => {
    const client = createNativeClient(moduleWith(async (name, a) => ({ name, a })), {});
    expect(await client.callNative("velorinGetInfo")).toEqual({ name: "velorinGetInfo", a: {} });
    expect(await client.call("velorinSetName", { name: "Bass" })).toEqual({ name: "velorinSetName", a: { name: "Bass" } });

    expect(await createNativeClient(Promise.resolve(null), {}).call("velorinGetInfo")).toBeUndefined();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const failing = createNativeClient(moduleWith(async () => Promise.reject(new Error("gone"))), {});
    expect(await failing.call("velorinGetInfo")).toBeUndefined();
    await expect(failing.callNative("velorinGetInfo")).rejects.toThrow("gone");
  });

  it.each([
    ["no __JUCE__", {}, undefined],
    ["no initialisation data", { __JUCE__: {} }, undefined],
    ["a value that is not a list", { __JUCE__: { initialisationData: { velorinVersion: "0.1.0" } } }, undefined],
    ["an empty list", { __JUCE__: { initialisationData: { velorinVersion: [] } } }, undefined],
    ["a list", { __JUCE__: { initialisationData: { velorinVersion: ["0.1.0", "x"] } } }, "0.1.0"],
  ])("reads the initialisation data with %s", (_, win, expected) => {
    expect(createNativeClient(Promise.resolve(null), win).initialisationValue("velorinVersion")).toBe(expected);
  });

  it("silences a handler once removed, even when the backend keeps it", () => {
    const kept = [];
    const backend = { addEventListener: (name, fn) => (kept.push(fn), [name, 0]), removeEventListener() {} };
    const client = createNativeClient(Promise.resolve(null), { __JUCE__: { backend } });
    const heard = [];
    const stop = client.subscribe("velorinMeters", (p) => heard.push(p));
    kept[0]("one");
    stop();
    kept[0]("two");
    expect(heard).toEqual(["one"]);
    expect(createNativeClient(Promise.resolve(null), {}).subscribe("velorinMeters", () => {})).toBeTypeOf("function");
  });
});
