import { describe, expect, it } from "vitest";
import { checkContract, contractStatus, nativeFunctionNames } from "../src/contractCheck.js";

const names = (prefix, count) => Array.from({ length: count }, (_, i) => `${prefix}.${i}`);

const good = {
  styleApplied: true,
  module: { getNativeFunction() {} },
  initialisationData: {
    velorinVersion: ["0.1.0"],
    __juce__functions: [...nativeFunctionNames].reverse(),
    __juce__sliders: names("slider", 11),
    __juce__toggles: names("toggle", 19),
    __juce__comboBoxes: names("combo", 4),
  },
  info: { name: "Velorin", company: "Ombrafex", version: "0.1.0", format: "VST3", host: "Unknown" },
  peers: { self: { id: 1, name: "Velorin 1", colour: "#FF9A3C" }, peers: [], refPeer: "" },
  navigation: true,
};

const failing = (check) => checkContract(check).filter((c) => c.ok !== true).map((c) => c.label);

describe("checkContract", () => {
  it("passes the editor's contract", () => {
    expect(failing(good)).toEqual([]);
    expect(contractStatus(checkContract(good))).toBe("ok");
  });

  it.each([
    ["the style sheet missing", { styleApplied: false }, "Style sheet applied"],
    ["the module failed to load", { module: null }, "Framework module imported"],
    [
      "a function missing",
      { initialisationData: { ...good.initialisationData, __juce__functions: nativeFunctionNames.slice(1) } },
      "16 native functions registered",
    ],
    [
      "a relay for simulate",
      { initialisationData: { ...good.initialisationData, __juce__toggles: [...names("t", 18), "simulate"] } },
      "34 parameter relays, none for simulate",
    ],
    [
      "one relay too few",
      { initialisationData: { ...good.initialisationData, __juce__comboBoxes: names("c", 3) } },
      "34 parameter relays, none for simulate",
    ],
    ["a version other than the initialisation data's", { info: { ...good.info, version: "0.0.9" } }, "velorinGetInfo answered"],
    ["no usable info reply", { info: null }, "velorinGetInfo answered"],
    ["a self without a registry slot", { peers: { ...good.peers, self: { id: 0, name: "", colour: "#808080" } } }, "velorinGetPeers answered"],
    ["the page left", { navigation: false }, "Navigation elsewhere refused"],
  ])("fails with %s", (_, change, label) => {
    const checks = checkContract({ ...good, ...change });
    expect(failing({ ...good, ...change })).toEqual([label]);
    expect(contractStatus(checks)).toBe("failed");
  });

  it("waits for replies that have not arrived", () => {
    const checks = checkContract({ ...good, module: undefined, info: undefined, navigation: undefined });
    expect(checks.filter((c) => c.ok === undefined).map((c) => c.label)).toEqual([
      "Framework module imported",
      "velorinGetInfo answered",
      "Navigation elsewhere refused",
    ]);
    expect(contractStatus(checks)).toBe("pending");
  });
});
