// Preview mode's Live set in Chromium: the Set card over the canned set, the
// Live-link dialog's canned answers, and the Harmony card writing and hearing
// on it.
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { artefactFolder, servedPage, startBrowser } from "./harness.js";


let server;
let browser;

beforeAll(async () => {
  server = await servedPage("velorin-liveset-");
  browser = await startBrowser();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  server?.close();
});

async function open(url) {
  const page = await browser.context.newPage();
  await page.goto(url);
  await page.locator(".set__grid").waitFor();
  return page;
}

const trackNames = (page) => page.locator(".set__track .set__name").allTextContents();
const slotText = (page, track, slot) => page.locator(".set__grid [role=row]").nth(track + 1).getByRole("gridcell").nth(slot).textContent();

describe("the canned set", () => {
  it("shows five tracks, eight scenes, three playing clips in slot 1, 124 bpm in 4/4, and a connected pill", async () => {
    const page = await open(server.url);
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
    const page = await open(server.url + query);
    expect((await trackNames(page)).slice(5)).toEqual(added);
    await page.close();
  });

  it("draws 200 tracks", async () => {
    const page = await open(`${server.url}?tracks=200`);
    expect(await page.locator(".set__track").count()).toBe(200);
    expect(await page.locator(".card--set .card__title small").textContent()).toBe("200 tracks · 8 scenes");
    await page.locator(".set__track").nth(199).scrollIntoViewIfNeeded();
    expect(await page.locator(".set__track").nth(199).isVisible()).toBe(true);
    await page.screenshot({ path: path.join(artefactFolder(), "preview-200-tracks.png") });
    await page.close();
  });
});

describe("the dialog in preview mode", () => {
  it("tests, finds the canned track and closes with Escape", async () => {
    const page = await open(server.url);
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

describe("writing and hearing on the canned set", () => {
  const slot = (page, track, index) => page.locator(".set__grid [role=row]").nth(track + 1).getByRole("gridcell").nth(index);
  const toast = (page) => page.locator(".toast");

  async function targetPadsSlotOne() {
    const page = await open(server.url);
    await slot(page, 2, 0).click();
    expect(await page.locator(".header__target").textContent()).toBe('Target Pads · slot 1 · "Am F C G"');
    return { page, harmony: page.locator(".card--harmony") };
  }

  it("asks before replacing Pads' slot 1: a refusal leaves it, a yes replaces it", async () => {
    const { page, harmony } = await targetPadsSlotOne();
    const name = await harmony.getByRole("option", { selected: true }).locator(".prog__name").evaluate((n) => n.firstChild.textContent.trim());
    const questions = [];
    page.once("dialog", (d) => questions.push(d.message()) && d.dismiss());
    await harmony.getByRole("button", { name: "Write", exact: true }).click();
    await expect.poll(() => questions.length).toBe(1);
    await page.getByRole("button", { name: "Refresh" }).click();
    await page.getByRole("button", { name: "Refresh" }).waitFor();
    expect([await slot(page, 2, 0).textContent(), await toast(page).count()]).toEqual(["Am F C G", 0]);

    page.once("dialog", (d) => questions.push(d.message()) && d.accept());
    await harmony.getByRole("button", { name: "Write", exact: true }).click();
    await expect.poll(() => slot(page, 2, 0).textContent()).toBe(name);
    expect(questions).toEqual(new Array(2).fill('Slot 1 on Pads already has "Am F C G". Replace it?'));
    expect(await toast(page).textContent()).toMatch(new RegExp(`^Wrote "${name}" to Pads, slot 1 \\(\\d+ notes, 16 beats\\)\\.$`));
    await page.close();
  });

  it("hears in the track's last free slot, a second Hear takes the first one's place, and Stop takes the scratch clip away", async () => {
    const { page, harmony } = await targetPadsSlotOne();
    const hear = harmony.getByRole("button", { name: "Hear", exact: true }).first();
    const stop = harmony.getByRole("button", { name: "Stop", exact: true });
    const scratch = page.locator(".set__slot--scratch");
    const columns = () => scratch.evaluateAll((all) => all.map((s) => [...s.parentElement.querySelectorAll("[role=gridcell]")].indexOf(s)));
    const scratchTitles = () => scratch.evaluateAll((all) => all.map((s) => s.title));
    const readAgain = async () => {
      await page.getByRole("button", { name: "Refresh" }).click();
      await page.getByRole("button", { name: "Refresh" }).waitFor();
    };

    await hear.click();
    await stop.waitFor();
    await page.getByRole("button", { name: "Refresh" }).click();
    await scratch.waitFor();
    expect(await columns()).toEqual([7]);

    // A chord of the grid heard while the progression plays. Not refused the
    // slot: the first audition goes and the second plays there. Its start
    // shows nowhere until the set is read again.
    await harmony.getByTitle("Hear Am on the target track").click();
    await expect.poll(async () => (await readAgain(), scratchTitles())).toEqual(["Velorin audition · 4 beats · playing"]);
    expect(await columns()).toEqual([7]);
    expect(await toast(page).count()).toBe(0);

    await stop.click();
    await page.getByRole("button", { name: "Refresh" }).click();
    await expect.poll(() => scratch.count()).toBe(0);
    expect(await slot(page, 2, 0).textContent()).toBe("Am F C G");
    await page.close();
  });
});
