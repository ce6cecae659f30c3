import { describe, expect, it } from "vitest";
import {
  normaliseCommandReply,
  normaliseFindResult,
  normaliseLinkStatus,
  normaliseLinkTrack,
  normaliseTestResult,
} from "../src/lib/linkReplies.js";

const defaultStatus = {
  connected: false, status: "disconnected", liveVersion: "", remoteVersion: "", bundledVersion: "", installedVersion: "",
  installed: false, scriptDir: "", defaultScriptDir: "", port: 9879, lastError: "", platform: "windows",
};

describe("normaliseLinkStatus", () => {
  it.each([
    ["no reply", undefined, undefined],
    ["a text", "Unknown action: ", undefined],
    ["an empty object", {}, defaultStatus],
    [
      "wrongly typed fields",
      { connected: 1, status: "connecting", liveVersion: 12, port: "9880", platform: "MacOS", installOk: "yes", installError: 3 },
      { ...defaultStatus, connected: true, status: "connecting" },
    ],
    [
      "an install outcome",
      { installed: true, port: 9880, platform: "macos", installOk: false, installError: "Folder is read-only" },
      { ...defaultStatus, installed: true, port: 9880, platform: "macos", installOk: false, installError: "Folder is read-only" },
    ],
  ])("%s", (_, reply, expected) => {
    expect(normaliseLinkStatus(reply)).toEqual(expected);
  });
});

describe("normaliseLinkTrack", () => {
  it.each([
    ["not an object", 7, undefined],
    [
      "an empty object",
      {},
      { index: 0, kind: "track", name: "", colour: "#888888", muted: false, soloed: false, volume: 0, pan: 0, devices: [] },
    ],
    [
      "a track with devices, one of them not an object",
      {
        index: 2, kind: "track", name: "Bass", colour: "#7c9bff", muted: 1, type: "midi", volume: 0.85, pan: -0.5,
        devices: [{ index: 0, name: "Velorin", class_name: "PluginDevice", velorin: 1 }, "EQ Eight", { active: false }],
      },
      {
        index: 2, kind: "track", name: "Bass", colour: "#7c9bff", muted: true, soloed: false, volume: 0.85, pan: -0.5, type: "midi",
        devices: [
          { index: 0, name: "Velorin", className: "PluginDevice", active: true, velorin: true },
          { index: 0, name: "", className: "", active: false, velorin: false },
        ],
      },
    ],
    ["a type that is not text", { type: 3 }, expect.not.objectContaining({ type: expect.anything() })],
  ])("%s", (_, reply, expected) => {
    expect(normaliseLinkTrack(reply)).toEqual(expected);
  });
});

describe("normaliseTestResult", () => {
  it("takes the session, falls back to the hello's version and keeps tracks, returns and master apart", () => {
    const result = normaliseTestResult({
      ok: true, rttMs: 3, error: "",
      hello: { live_version: "11.3.2" },
      session: { tempo: 98.5, signature_numerator: 6, signature_denominator: 8, is_playing: false },
      tracks: { tracks: [{ index: 0, name: "Kick" }, null], returns: [{ index: 0, kind: "return", name: "A" }], master: { index: -1, kind: "master", name: "Main" } },
    });
    expect(result).toMatchObject({ ok: true, rttMs: 3, liveVersion: "11.3.2", tempo: 98.5, sigNum: 6, sigDen: 8, playing: false });
    expect(result.tracks.map((t) => t.name)).toEqual(["Kick"]);
    expect(result.returns.map((t) => t.kind)).toEqual(["return"]);
    expect(result.master.name).toBe("Main");
  });

  it("defaults everything but ok, rttMs and error for a failed command reply", () => {
    expect(normaliseTestResult({ ok: false, rttMs: 1502, error: "Live is not answering on port 9879.", result: null })).toEqual({
      ok: false, rttMs: 1502, error: "Live is not answering on port 9879.", liveVersion: "", tempo: 0, sigNum: 4, sigDen: 4,
      playing: false, tracks: [], returns: [], master: undefined,
    });
    expect(normaliseTestResult(null)).toBeUndefined();
  });
});

describe("normaliseFindResult and normaliseCommandReply", () => {
  it.each([
    ["no find reply", normaliseFindResult, undefined, undefined],
    [
      "a find reply with odd candidates",
      normaliseFindResult,
      { ok: true, best: "Bass", confident: 1, samples: 32, candidates: [{ index: 1, name: "Bass", score: 0.91 }, 4, { name: 5 }] },
      { ok: true, best: "Bass", confident: true, samples: 32, candidates: [{ name: "Bass", score: 0.91 }, { name: "", score: 0 }], error: "" },
    ],
    ["the busy reply", normaliseFindResult, { ok: false, error: "Already looking." }, { ok: false, best: "", confident: false, samples: 0, candidates: [], error: "Already looking." }],
    ["a command reply", normaliseCommandReply, { ok: 1, rttMs: "2", result: [1] }, { ok: true, rttMs: 0, error: "", result: [1] }],
    ["a text for a command reply", normaliseCommandReply, "Unknown action: x", undefined],
  ])("%s", (_, normalise, reply, expected) => {
    expect(normalise(reply)).toEqual(expected);
  });
});
