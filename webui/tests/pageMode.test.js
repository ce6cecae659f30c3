import { describe, expect, it } from "vitest";
import { decidePageMode, frameworkModuleAddress } from "../src/lib/pageMode.js";

describe("decidePageMode", () => {
  it.each([
    ["a plain browser", {}, "preview"],
    ["no window at all", undefined, "preview"],
    ["__JUCE__ null", { __JUCE__: null }, "preview"],
    ["__JUCE__ without a backend", { __JUCE__: { postMessage() {} } }, "preview"],
    ["a backend that is not an object", { __JUCE__: { backend: "yes" } }, "preview"],
    ["a null backend", { __JUCE__: { backend: null } }, "preview"],
    ["the editor's browser", { __JUCE__: { backend: {}, initialisationData: {} } }, "plugin"],
  ])("%s -> %s", (_, win, mode) => {
    expect(decidePageMode(win)).toBe(mode);
  });
});

describe("frameworkModuleAddress", () => {
  it.each([
    ["juce://juce.backend/assets/index.js", "juce://juce.backend/assets/index2.js"],
    ["https://juce.backend/assets/index.js", "https://juce.backend/assets/index2.js"],
    ["http://127.0.0.1:5173/assets/index.js?v=3#top", "http://127.0.0.1:5173/assets/index2.js"],
    ["juce://juce.backend/index.js", "juce://juce.backend/index2.js"],
  ])("beside %s", (script, expected) => {
    expect(frameworkModuleAddress(script)).toBe(expected);
  });
});
