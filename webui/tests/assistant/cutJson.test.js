import { describe, expect, it } from "vitest";
import { parseCutJson } from "../../src/assistant/cutJson.js";

describe("parseCutJson", () => {
  const whole = { tracks: [{ name: "Pads [old] {x}", id: "t1" }, { name: "Say \"hi\" \\", id: "t2" }], clips: { n: 2 } };
  const text = JSON.stringify(whole);
  it.each([
    ["the whole text", text.length, whole],
    ["a cut inside an object nothing in which closed", text.indexOf('"n"') + 2, { tracks: whole.tracks }],
    ["a cut inside a name that holds brackets, quotes and a backslash", text.indexOf("hi"), { tracks: [whole.tracks[0]] }],
    ["a cut right after a key", text.indexOf('"clips"') + 8, { tracks: whole.tracks }],
    ["a cut before any bracket closes", text.indexOf("[old]") + 4, undefined],
  ])("reads %s as far as it is whole", (_, length, expected) => {
    expect(parseCutJson(text.slice(0, length))).toEqual(expected);
  });
});
