import { describe, expect, it } from "vitest";
import { emptySetModel, keptTarget, parseTarget, targetOf, targetText } from "../src/lib/setModel.js";

const set = {
  ...emptySetModel,
  tracks: [
    { index: 0, name: "Kick", type: "midi", clips: [{ slot: 0, name: "Four on the floor" }] },
    { index: 3, name: "Pads", type: "midi", clips: [{ slot: 2, name: "Velorin audition" }] },
  ],
};

describe("the target", () => {
  it.each([
    ["a clip", { track: 0, slot: 0 }, 'Kick · slot 1 · "Four on the floor"'],
    ["an empty slot", { track: 0, slot: 4 }, "Kick · slot 5 · empty"],
    ["the audition clip, which is no target clip", { track: 3, slot: 2 }, "Pads · slot 3 · empty"],
    ["a track the set lacks", { track: 9, slot: 0 }, "no slot picked"],
    ["no target", undefined, "no slot picked"],
  ])("names %s", (_, target, text) => {
    const { track, clip } = targetOf(set, target);
    expect(targetText(track, target?.slot ?? 0, clip)).toBe(text);
  });

  it.each([
    ["a set without tracks keeps it", emptySetModel, { track: 9, slot: 0 }, { track: 9, slot: 0 }],
    ["a set with its track keeps it", set, { track: 3, slot: 1 }, { track: 3, slot: 1 }],
    ["a set with tracks but not its own clears it", set, { track: 9, slot: 0 }, undefined],
  ])("%s", (_, s, target, expected) => {
    expect(keptTarget(s, target)).toEqual(expected);
  });

  it.each([
    ["2:5", { track: 2, slot: 5 }],
    ["2", { track: 2, slot: 1 }],
    ["x:1", undefined],
    ["-1:0", undefined],
    ["", undefined],
    [undefined, undefined],
  ])("reads the starting target %s", (text, expected) => {
    expect(parseTarget(text)).toEqual(expected);
  });
});
