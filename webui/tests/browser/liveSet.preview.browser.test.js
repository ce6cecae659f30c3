// Preview mode's Live set in Chromium: the Set card over the canned set, the
// Live-link dialog's canned answers, and the write and hear flows on it.
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { servePageAndFlows } from "./flowsPage.js";
import { artefactFolder, startBrowser } from "./harness.js";

// Each test drives Chromium for a few seconds; a loaded machine may take several times as long.
const browserTestMs = 30_000;

let servers;
let browser;

beforeAll(async () => {
  servers = await servePageAndFlows();
  browser = await startBrowser();
}, 90_000);

afterAll(async () => {
  await browser?.close();
  servers?.close();
});

async function open(url) {
  const page = await browser.context.newPage();
  await page.goto(url);
  await page.locator(".set__grid").waitFor();
  return page;
}

const trackNames = (page) => page.locator(".set__track .set__name").allTextContents();
const slotText = (page, track, slot) => page.locator(".set__grid [role=row]").nth(track + 1).getByRole("gridcell").nth(slot).textContent();

describe("the canned set", { timeout: browserTestMs }, () => {
  it("shows five tracks, eight scenes, three playing clips in slot 1, 124 bpm in 4/4, and a connected pill", async () => {
    const page = await open(servers.page.url);
    expect(await page.locator(".card--set .card__title small").textContent()).toBe("5 tracks · 8 scenes");
    expect(await trackNames(page)).toEqual(["Kick", "Bass", "Pads", "Lead", "Vocal"]);
    expect(await page.locator(".set__head .readout").textContent()).toBe("124 bpm · 4/4 · playing");
    const playing = page.locator(".set__slot--playing");
    expect(await playing.count()).toBe(3);
    expect(await playing.evaluateAll((slots) => slots.map((s) => s.parentElement.children[1] === s))).toEqual([true, true, true]);
    expect(await page.locator(".set__slothead").evaluateAll((heads) => heads.map((h) => h.title))).toEqual([
      "Scene Intro", "Scene Verse", "Scene Build", "Scene Drop",
    ]);
    const pill = page.locator(".live-pill");
    expect([await pill.textContent(), await pill.getAttribute("class")]).toEqual(["Live 12.1", "pill live-pill pill--on"]);
    await page.close();
  });

  it.each([
    ["?tracks=7", ["Track 6", "Track 7"]],
    ["?tracks=3", []],
    ["?tracks=many", []],
  ])("%s adds %j", async (query, added) => {
    const page = await open(servers.page.url + query);
    expect((await trackNames(page)).slice(5)).toEqual(added);
    await page.close();
  });

  it("draws 200 tracks", async () => {
    const page = await open(`${servers.page.url}?tracks=200`);
    expect(await page.locator(".set__track").count()).toBe(200);
    expect(await page.locator(".card--set .card__title small").textContent()).toBe("200 tracks · 8 scenes");
    await page.locator(".set__track").nth(199).scrollIntoViewIfNeeded();
    expect(await page.locator(".set__track").nth(199).isVisible()).toBe(true);
    await page.screenshot({ path: path.join(artefactFolder(), "preview-200-tracks.png") });
    await page.close();
  });
});

describe("the dialog in preview mode", { timeout: browserTestMs }, () => {
  it("tests, finds the canned track and closes with Escape", async () => {
    const page = await open(servers.page.url);
    await page.locator(".live-pill").click();
    const dialog = page.getByRole("dialog", { name: "Ableton Live link" });
    await dialog.waitFor();
    expect(await dialog.getByRole("status").textContent()).toBe("Connected to Live 12.1 (script 0.8.0) on port 9879.");
    await dialog.getByRole("button", { name: "Test the link" }).click();
    await expect.poll(() => dialog.locator(".live__ok").first().textContent()).toBe(
      "Live 12.1.5 answered in 7 ms. 124.0 BPM, 4/4, 4 tracks, playing.",
    );
    expect(await dialog.locator(".live__tracks tbody tr").count()).toBe(6);
    await dialog.getByRole("button", { name: "Find my track" }).click();
    expect(await dialog.getByRole("button", { name: "Listening…" }).isDisabled()).toBe(true);
    await expect.poll(() => dialog.locator(".live__ok").nth(1).textContent(), { timeout: 3000 }).toBe(
      "This is Bass; named it. Bass 0.91, Main 0.41, Kick 0.12.",
    );
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.isVisible()).toBe(false);
    await page.close();
  });
});

describe("writing and hearing on the canned set", { timeout: browserTestMs }, () => {
  const plan = { name: "Chords", length: 4, notes: [60, 64, 67].map((pitch) => ({ pitch, start: 0, duration: 4, velocity: 90 })), ramps: [] };
  const toasts = (page) => page.evaluate(() => window.velorinFlows.toasts);

  it("asks before replacing Pads' slot 1: a refusal leaves it, a yes replaces it", async () => {
    const page = await open(servers.flows.url);
    const questions = [];
    page.once("dialog", (d) => questions.push(d.message()) && d.dismiss());
    await page.evaluate((p) => window.velorinFlows.write({ track: 2, slot: 0 }, p), plan);
    expect(await toasts(page)).toEqual([]);
    page.once("dialog", (d) => questions.push(d.message()) && d.accept());
    await page.evaluate((p) => window.velorinFlows.write({ track: 2, slot: 0 }, p), plan);
    expect(questions).toEqual(new Array(2).fill('Slot 1 on Pads already has "Am F C G". Replace it?'));
    expect(await toasts(page)).toEqual([{ ok: true, text: 'Wrote "Chords" to Pads, slot 1 (3 notes, 4 beats).' }]);
    await page.getByRole("button", { name: "Refresh" }).click();
    await expect.poll(() => slotText(page, 2, 0)).toBe("Chords");
    await page.close();
  });

  it("hears up to the missing set_clip_loop and leaves the scratch clip in the set", async () => {
    const page = await open(servers.flows.url);
    await page.evaluate((p) => window.velorinFlows.hear({ track: 2, slot: 0 }, p.notes, 4), plan);
    expect(await toasts(page)).toEqual([{ ok: false, text: "Preview has no set_clip_loop" }]);
    expect(await page.evaluate(() => window.velorinFlows.held.current)).toBeUndefined();
    await page.getByRole("button", { name: "Refresh" }).click();
    const scratch = page.locator(".set__slot--scratch");
    await scratch.waitFor();
    expect([await scratch.textContent(), await scratch.getAttribute("title")]).toEqual(["Velorin audition", "Velorin audition · 4 beats"]);
    expect(await slotText(page, 2, 0)).toBe("Am F C G");
    // It sits in Pads' last slot, which the four columns do not show until asked.
    expect(await scratch.evaluate((s) => [...s.parentElement.querySelectorAll("[role=gridcell]")].indexOf(s))).toBe(7);
    await page.close();
  });
});
