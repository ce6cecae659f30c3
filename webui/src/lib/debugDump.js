// The debug dump as the page sees it, and the note it leaves on the screen.

const text = (value) => (typeof value === "string" ? value : value == null ? "" : String(value));

/** A dump's reply, every field defaulted. */
export function normaliseDumpResult(reply) {
  const r = reply !== null && typeof reply === "object" ? reply : {};
  return {
    ok: Boolean(r.ok),
    dir: text(r.dir),
    files: Array.isArray(r.files) ? r.files.map(text) : [],
    screenshot: Boolean(r.screenshot),
    error: text(r.error),
  };
}

/** {dir, text} of the note after a dump; a failure has no folder to show. */
export function debugNoteFor(result) {
  if (!result.ok) return { dir: "", text: result.error || "Could not save" };
  const remark = result.screenshot ? "" : " (no screenshot on this platform)";
  return { dir: result.dir, text: `Saved ${result.files.join(", ")}${remark}` };
}

/** What the dump answers in preview mode, where nothing is written. */
export const cannedDumpResult = Object.freeze({
  ok: true,
  dir: "C:\\Users\\you\\AppData\\Roaming\\Ombrafex\\Velorin\\debug\\preview",
  files: ["state.json", "trace.txt"],
  screenshot: false,
  error: "",
});

/** Asks for a dump with the page's own state; never rejects. */
export async function saveDebugDump(mode, client, page) {
  if (mode !== "plugin") return normaliseDumpResult(cannedDumpResult);
  try {
    return normaliseDumpResult(await client.callNative("velorinDebug", { action: "dump", page }));
  } catch (error) {
    return normaliseDumpResult({ ok: false, error: error instanceof Error ? error.message : String(error) });
  }
}
