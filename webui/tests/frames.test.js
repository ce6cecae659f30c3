import { describe, expect, it } from "vitest";
import { decodeFloat32Base64, isFloat32Base64 } from "../src/lib/base64Floats.js";
import { barBeat } from "../src/lib/barBeat.js";
import {
  defaultKeyState, defaultTransport, meterFrameFrom, normaliseKeyState, normaliseTransport, spectrumFrameFrom,
} from "../src/lib/frames.js";
import { keyStateMemoKey } from "../src/lib/stores.js";

describe("normaliseTransport", () => {
  it.each([
    ["not an object", "playing", defaultTransport],
    ["an array", [1, 2], defaultTransport],
    [
      "wrong types and non-finite numbers",
      { playing: "yes", bpm: "120", ppq: Number.NaN, barStart: Infinity, sigNum: null, sigDen: "8" },
      { ...defaultTransport, playing: true },
    ],
    [
      "a signature of zero and below",
      { playing: 0, bpm: 98.5, ppq: 7.25, barStart: 4, sigNum: 0, sigDen: -8 },
      { playing: false, bpm: 98.5, ppq: 7.25, barStart: 4, sigNum: 1, sigDen: 1 },
    ],
  ])("%s", (_, value, expected) => {
    expect(normaliseTransport(value)).toEqual(expected);
  });
});

describe("normaliseKeyState", () => {
  it.each([
    ["not an object", 21, defaultKeyState],
    [
      "wrongly typed fields",
      { capturing: 1, progress: "0.5", valid: "true", index: Number.NaN, runnerUp: {}, correlation: null, margin: [], chroma: "C" },
      defaultKeyState,
    ],
    [
      "a good state",
      { capturing: true, progress: 0.4, valid: true, index: 21, runnerUp: 0, correlation: 0.82, margin: 0.14, chroma: [0.5, 0.5] },
      { capturing: true, progress: 0.4, valid: true, index: 21, runnerUp: 0, correlation: 0.82, margin: 0.14, chroma: [0.5, 0.5] },
    ],
  ])("%s", (_, value, expected) => {
    expect(normaliseKeyState(value)).toEqual(expected);
  });
});

describe("decodeFloat32Base64", () => {
  it.each([
    ["empty text", ""],
    ["a number", 42],
    ["a list", ["AACAPw=="]],
    ["text that is not Base64", "not base64!"],
  ])("gives nothing for %s", (_, value) => {
    expect(decodeFloat32Base64(value)).toBeUndefined();
  });

  it.each([[""], [42], [["AACAPw=="]], ["not base64!"], ["AACAPw=="], ["AACA"], ["AACAP/8="], ["AAAA AAAA"]])(
    "isFloat32Base64 agrees with it for %j",
    (value) => {
      expect(isFloat32Base64(value)).toBe(decodeFloat32Base64(value) !== undefined);
    },
  );

  it.each([
    ["one value", "AACAPw==", [1]],
    ["two values", "AAAAAAAAgL8=", [0, -1]],
    ["5 bytes: the odd byte dropped", "AACAP/8=", [1]],
    ["3 bytes: no whole value", "AACA", []],
  ])("%s", (_, text, expected) => {
    expect(Array.from(decodeFloat32Base64(text))).toEqual(expected);
  });
});

describe("event frames", () => {
  it("ignores a falsy meter payload and defaults a junk one", () => {
    expect(meterFrameFrom(null)).toBeUndefined();
    expect(meterFrameFrom(0)).toBeUndefined();
    expect(meterFrameFrom({ transport: "x" })).toEqual({ transport: defaultTransport });
  });

  const key = { valid: true, index: 21 };
  it.each([
    ["no payload", null],
    ["no avg", { chroma: [1], key }],
    ["an empty avg", { avg: "", chroma: [1], key }],
    ["an avg that is not Base64", { avg: "@@@", chroma: [1], key }],
  ])("drops a spectrum frame with %s", (_, payload) => {
    expect(spectrumFrameFrom(payload)).toBeUndefined();
  });

  it("keeps the chroma and key of a spectrum frame with a good avg", () => {
    expect(spectrumFrameFrom({ avg: "AACAPw==", chroma: [0.2, 0.8], key })).toEqual({
      chroma: [0.2, 0.8],
      key: { ...defaultKeyState, valid: true, index: 21 },
    });
    expect(spectrumFrameFrom({ avg: "AACAPw==", chroma: "x" }).chroma).toEqual([]);
  });
});

describe("barBeat", () => {
  const t = (ppq, barStart, sigNum = 4, sigDen = 4) => ({ ppq, barStart, sigNum, sigDen });
  it.each([
    ["the start", t(0, 0), { bar: 1, beat: 1, phase: 0 }],
    ["bar 17, beat 3 and a half", t(66.5, 64), { bar: 17, beat: 3, phase: 0.5 }],
    ["ppq below the bar's start", t(62, 64), { bar: 17, beat: 1, phase: 0 }],
    ["6/8: eighth-note beats", t(13.75, 12, 6, 8), { bar: 5, beat: 4, phase: 0.5 }],
    ["a denominator of zero taken as 1", t(10, 8, 4, 0), { bar: 1, beat: 1, phase: 0.5 }],
  ])("%s", (_, transport, expected) => {
    expect(barBeat(transport)).toEqual(expected);
  });
});

describe("keyStateMemoKey", () => {
  const base = { ...defaultKeyState, valid: true, index: 21, progress: 0.5, correlation: 0.82, margin: 0.14 };
  it.each([
    ["the chroma", { chroma: [1, 2, 3] }, false],
    ["progress below 2 decimals", { progress: 0.504 }, false],
    ["correlation below 3 decimals", { correlation: 0.8204 }, false],
    ["progress", { progress: 0.51 }, true],
    ["margin", { margin: 0.141 }, true],
    ["capturing", { capturing: true }, true],
    ["the runner-up", { runnerUp: 9 }, true],
  ])("a change of %s changes it: %s", (_, change, changes) => {
    expect(keyStateMemoKey({ ...base, ...change }) !== keyStateMemoKey(base)).toBe(changes);
  });
});
