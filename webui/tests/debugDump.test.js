import { describe, expect, it } from "vitest";
import { debugNoteFor, normaliseDumpResult, saveDebugDump } from "../src/lib/debugDump.js";
import { debugDir } from "./userFolders.js";

const clientAnswering = (answer) => ({
  callNative: async () => answer(),
});

describe("the debug dump", () => {
  it.each([
    ["a reply that is not an object", "ok", { ok: false, dir: "", files: [], screenshot: false, error: "" }],
    [
      "wrongly typed fields",
      { ok: 1, dir: 7, files: "state.json", screenshot: "no", error: null },
      { ok: true, dir: "7", files: [], screenshot: true, error: "" },
    ],
  ])("normalises %s", (_, reply, expected) => {
    expect(normaliseDumpResult(reply)).toEqual(expected);
  });

  it.each([
    [
      "a success without a screenshot",
      { ok: true, dir: debugDir, files: ["state.json", "trace.txt"], screenshot: false, error: "" },
      { dir: debugDir, text: "Saved state.json, trace.txt (no screenshot on this platform)" },
    ],
    [
      "a success with one",
      { ok: true, dir: debugDir, files: ["screenshot.png"], screenshot: true, error: "" },
      { dir: debugDir, text: "Saved screenshot.png" },
    ],
    ["a failure", { ok: false, dir: debugDir, files: [], screenshot: false, error: "Disk full" }, { dir: "", text: "Disk full" }],
    ["a failure without words", { ok: false, dir: "", files: [], screenshot: false, error: "" }, { dir: "", text: "Could not save" }],
  ])("notes %s", (_, result, note) => {
    expect(debugNoteFor(result)).toEqual(note);
  });

  it("turns a failed call into its message, and answers the canned folder in preview mode", async () => {
    const failing = clientAnswering(() => {
      throw new Error("The web view went away");
    });
    expect(await saveDebugDump("plugin", failing, {})).toMatchObject({ ok: false, error: "The web view went away" });
    expect(await saveDebugDump("plugin", clientAnswering(() => undefined), {})).toMatchObject({ ok: false, error: "" });

    const canned = await saveDebugDump("preview", failing, {});
    expect(canned).toMatchObject({ ok: true, files: ["state.json", "trace.txt"], screenshot: false });
    expect(canned.dir).toMatch(/^C:\\.*\\Ombrafex\\Velorin\\debug\\preview$/);
  });
});
