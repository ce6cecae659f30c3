import { describe, expect, it } from "vitest";
import { compareVersions, scriptUpdate } from "../src/lib/scriptVersion.js";

describe("compareVersions", () => {
  it.each([
    ["0.1.0", "0.2.0", -1],
    ["0.10.0", "0.9.1", 1],
    ["0.2", "0.2.0", 0],
    ["1.0.0", "0.99.99", 1],
    ["0.2.0-beta", "0.2.0", 0],
  ])("%s against %s", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});

describe("scriptUpdate", () => {
  const status = (fields) => ({ installed: true, connected: false, bundledVersion: "0.2.0", installedVersion: "0.2.0", remoteVersion: "", ...fields });
  it.each([
    ["no status", undefined, ""],
    ["the same script", status({}), ""],
    ["nothing installed", status({ installed: false, installedVersion: "" }), ""],
    ["an older one installed", status({ installedVersion: "0.1.0" }), "install"],
    ["a newer one installed", status({ installedVersion: "0.3.0" }), ""],
    ["Live runs an older one than is installed", status({ connected: true, remoteVersion: "0.1.0" }), "restart"],
    ["Live runs an older one from another folder", status({ installed: false, installedVersion: "", connected: true, remoteVersion: "0.1.0" }), "install"],
    ["Live runs this build's", status({ connected: true, remoteVersion: "0.2.0" }), ""],
  ])("%s", (_, s, expected) => {
    expect(scriptUpdate(s)).toBe(expected);
  });
});
