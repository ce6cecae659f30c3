// The context the model gets with each message.
import { describe, expect, it } from "vitest";
import { assistantContext } from "../../src/assistant/context.js";
import { buildSystemPrompt } from "../../src/assistant/systemPrompt.js";
import { emptySetModel } from "../../src/lib/setModel.js";

describe("assistantContext", () => {
  it.each([
    [{ key: 9, scaleId: "minor" }, undefined, 'The Harmony card is set to A natural minor (key 9, scale "minor").'],
    [{ key: 14, scaleId: "dorian" }, { key: 7, scaleId: "major", source: "heard" },
      'The Harmony card is set to D dorian (key 2, scale "dorian"); the key detector says G major (heard).'],
    [{ key: 1, scaleId: "major" }, { key: 9, scaleId: "minor", source: 'from "Am F C G"' },
      'The Harmony card is set to C# major (key 1, scale "major"); the key detector says A minor (from "Am F C G").'],
  ])("follows the set summary with the Harmony card %j and the detected key", (harmony, detected, line) => {
    expect(assistantContext(emptySetModel, undefined, harmony, detected)).toBe(
      `Live is not connected yet; say so if asked to write anything.\n${line}`,
    );
  });
});

describe("buildSystemPrompt", () => {
  it("introduces the persona, gives the rules in one line and ends with the context unchanged", () => {
    const context = 'Live 12, 120 bpm\n- track 0 "<b>Kick</b>"';
    const [intro, rules, ...rest] = buildSystemPrompt("Nova", context).split("\n");
    expect(intro).toMatch(/^You are Nova, the authoring companion inside Velorin, a plug-in running in Ableton Live\. /);
    expect(intro).toContain("arps, drum fills, breaks, risers into drops, chord progressions, FX and smoothing transitions");
    expect(rules.startsWith("Rules: call get_set before writing anything")).toBe(true);
    const order = ["get_set", "empty session slots", "never set replace", "track name, slot number", "short and concrete", "a bar is usually 4", "C=0"];
    const positions = order.map((part) => rules.indexOf(part));
    expect(positions.every((p) => p >= 0)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    expect(rest.join("\n")).toBe(context);
  });
});
