import { describe, expect, it } from "vitest";
import { headerMetaText } from "../src/lib/headerMeta.js";

const info = { name: "Velorin", version: "0.1.0", format: "VST3" };

describe("headerMetaText", () => {
  it.each([
    ["the info's version and format", { info, initialVersion: "0.0.9", query: { version: "5", format: "AU" } }, "v0.1.0 · VST3"],
    ["the initialisation data without info", { initialVersion: "0.0.9", query: { version: "5" } }, "v0.0.9"],
    ["the query without either", { query: { version: "5", format: "AU" } }, "v5 · AU"],
    ["dev without any", { query: {} }, "vdev"],
    ["the query's format when the info has none", { info: { ...info, format: "" }, query: { format: "AU" } }, "v0.1.0 · AU"],
    ["the preview tag in preview mode", { query: {}, preview: true }, "vdev · preview"],
    ["no preview tag when the query gives a version", { query: { version: "" }, preview: true }, "vdev"],
  ])("%s", (_, args, expected) => {
    expect(headerMetaText(args)).toBe(expected);
  });
});
