import { describe, expect, it } from "vitest";
import { camelotCode, keyConfidence, keyName, relativeKey } from "../../src/music/keys.js";

describe("Key card names", () => {
  it.each([
    [13, "Db minor", "12A", 4, "E major", "12B"],
    [9, "A major", "11B", 18, "F# minor", "11A"],
    [21, "A minor", "8A", 0, "C major", "8B"],
    [0, "C major", "8B", 21, "A minor", "8A"],
    [23, "B minor", "10A", 2, "D major", "10B"],
    [11, "B major", "1B", 20, "Ab minor", "1A"],
  ])("index %s is %s (%s), relative %s %s (%s)", (index, name, code, relative, relativeName, relativeCode) => {
    expect(keyName(index)).toBe(name);
    expect(camelotCode(index)).toBe(code);
    expect(relativeKey(index)).toBe(relative);
    expect(keyName(relative)).toBe(relativeName);
    expect(camelotCode(relative)).toBe(relativeCode);
  });

  it.each([
    [0.5, "confident"],
    [0.1201, "confident"],
    [0.12, "likely"],
    [0.08, "likely"],
    [0.05, "uncertain"],
    [0, "uncertain"],
    [Number.NaN, "uncertain"],
  ])("margin %s reads %s", (margin, word) => expect(keyConfidence(margin)).toBe(word));
});
