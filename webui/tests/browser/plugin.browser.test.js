// The built page in plug-in mode, against a stand-in of the editor's side:
// the framework's module from beside the page script, the native functions
// the page calls and the two events.
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtPage, servePage, startBrowser } from "./harness.js";
import { installNativeStandIn, noReply, standInInfo } from "./nativeStandIn.js";

let work;
let server;
let browser;

beforeAll(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), "velorin-plugin-"));
  server = await servePage(await builtPage(work));
  browser = await startBrowser();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

/** A context of its own with the stand-in installed and the page open; close() ends both. */
async function openInEditor(options) {
  const context = await browser.newContext();
  const native = await installNativeStandIn(context, options);
  const page = await context.newPage();
  server.requests.length = 0;
  await page.goto(server.url);
  await page.locator(".card--assistant").waitFor();
  return { page, native, close: () => context.close() };
}

const meta = (page) => page.locator(".header__meta").textContent();
const clock = (page) => page.locator(".header .transport");
const frame = (bar, beat) => ({ transport: { playing: true, bpm: 124, ppq: (bar - 1) * 4 + beat - 1, barStart: (bar - 1) * 4, sigNum: 4, sigDen: 4 } });
const spectrum = (avg, valid) => ({ avg, chroma: new Array(12).fill(1 / 12), key: { valid, index: 21 } });

describe("the page in the editor's browser", () => {
  it("loads the framework's module from the assets folder and shows the version from velorinGetInfo", async () => {
    const { page, native, close } = await openInEditor({
      handlers: { velorinGetInfo: () => ({ ...standInInfo, version: "9.8.7", format: "Standalone" }) },
    });
    await page.waitForFunction(() => document.querySelector(".header__meta")?.textContent.startsWith("v9.8.7"));
    expect(await meta(page)).toBe("v9.8.7 · Standalone · debug");
    expect(await page.evaluate(() => document.documentElement.dataset.mode)).toBe("plugin");
    expect(server.requests).toContain("/assets/index2.js");
    expect(native.calls.map((c) => c.name)).toEqual(expect.arrayContaining(["velorinGetInfo", "velorinGetPeers"]));
    await close();
  });

  it("traces page ready once", async () => {
    const { page, native, close } = await openInEditor();
    await page.waitForFunction(() => document.querySelector(".header__meta")?.textContent.includes("VST3"));
    // The page's calls arrive in the order it makes them: once a call made now
    // has arrived, so has any second trace.
    await page.getByRole("button", { name: "Detect key" }).click();
    await expect.poll(() => native.calls.some((c) => c.name === "velorinKeyCapture")).toBe(true);
    const traces = native.calls.filter((c) => c.name === "velorinDebug" && c.argument?.action === "trace");
    expect(traces).toEqual([{ name: "velorinDebug", argument: { action: "trace", line: "page ready" } }]);
    await close();
  });

  it("follows the meter event and ignores a spectrum frame whose avg does not decode", async () => {
    const { page, native, close } = await openInEditor();
    const clockText = () => clock(page).textContent();
    const keyValid = async () => String((await page.locator(".card--key .key__result").count()) === 1);
    expect(await clockText()).toBe("no clock");
    await native.emit(page, "velorinMeters", frame(17, 3));
    await expect.poll(clockText).toBe("124 · 17.3");

    // Each meter frame after a dropped one shows that the page has drawn since.
    await native.emit(page, "velorinMeters", null);
    await native.emit(page, "velorinSpectrum", spectrum("not base64!", true));
    await native.emit(page, "velorinMeters", frame(17, 4));
    await expect.poll(clockText).toBe("124 · 17.4");
    expect(await keyValid()).toBe("false");

    await native.emit(page, "velorinSpectrum", spectrum("AACAPw==", true));
    await expect.poll(keyValid).toBe("true");
    await native.emit(page, "velorinSpectrum", { chroma: [], key: { valid: false } });
    await native.emit(page, "velorinMeters", frame(18, 1));
    await expect.poll(clockText).toBe("124 · 18.1");
    expect(await keyValid()).toBe("true");
    await close();
  });

  it("keeps its state when a native reply never comes", async () => {
    const { page, native, close } = await openInEditor({
      handlers: { velorinGetInfo: () => noReply, velorinDebug: (a) => (a.action === "dump" ? noReply : undefined) },
    });
    await native.emit(page, "velorinMeters", frame(2, 1));
    await page.keyboard.press("Control+Shift+D");
    await expect.poll(() => native.calls.filter((c) => c.argument?.action === "dump")).toHaveLength(1);
    // A frame drawn after the dump was asked for: the page has gone on.
    await native.emit(page, "velorinMeters", frame(2, 2));
    await expect.poll(() => clock(page).textContent()).toBe("124 · 2.2");
    expect(await meta(page)).toBe("v0.1.0 · debug");
    expect(await page.locator(".debug-note").count()).toBe(0);
    expect(native.calls.filter((c) => c.argument?.action === "dump")).toHaveLength(1);
    await close();
  });

  it("shows a dump's texts as text and opens its folder", async () => {
    const dir = '/tmp/<img src=x onerror="window.injected=1">';
    const { page, native, close } = await openInEditor({
      handlers: {
        velorinDebug: (a) => (a.action === "dump" ? { ok: true, dir, files: ["state.json", "<b>trace</b>"], screenshot: true } : undefined),
      },
    });
    await page.getByRole("button", { name: "debug" }).click();
    await page.locator(".debug-note").waitFor();
    expect(await page.locator(".debug-note__dir").textContent()).toBe(dir);
    expect(await page.locator(".debug-note").textContent()).toContain("Saved state.json, <b>trace</b> ");
    expect(await page.locator(".debug-note img, .debug-note b").count()).toBe(0);
    await page.getByRole("button", { name: "Open folder" }).click();
    await expect.poll(() => native.calls.find((c) => c.argument?.action === "open")?.argument).toEqual({ action: "open", dir });
    const dump = native.calls.find((c) => c.argument?.action === "dump").argument;
    expect(dump.page).toEqual({
      theme: "ombrafex", target: null, harmony: { key: 9, scaleId: "minor" }, liveConnected: false, tracks: 0, assistant: false,
    });
    await close();
  });

  it("shows the native side's failure of a dump", async () => {
    const { page, close } = await openInEditor();
    await page.keyboard.press("Control+Shift+D");
    await page.locator(".debug-note").waitFor();
    expect(await page.locator(".debug-note").textContent()).toBe("This function is not available yet.");
    await close();
  });
});
