// The built page in a plain browser: preview mode, its synthesized frames,
// its themes, the debug dump's canned note and the card layout by width.
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { artefactFolder, builtPage, servePage, startBrowser } from "./harness.js";

let work;
let server;
let browser;

beforeAll(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), "velorin-preview-"));
  server = await servePage(await builtPage(work));
  browser = await startBrowser();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

async function open(query = "", width = 1400) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height: 900 });
  await page.goto(server.url + query);
  await page.locator(".card--assistant").waitFor();
  return page;
}

const box = (page, selector) => page.locator(selector).boundingBox();

describe("the page in a plain browser", () => {
  it("runs in preview mode without asking for the framework's module", async () => {
    const page = await open();
    expect(await page.evaluate(() => document.documentElement.dataset.mode)).toBe("preview");
    expect(await page.locator(".header__meta").textContent()).toBe("vdev · preview · debug");
    expect(server.requests).toEqual(expect.arrayContaining(["/", "/assets/index.js", "/assets/index.css", "/pemmo-head.png"]));
    expect(server.requests.some((r) => r.endsWith("index2.js"))).toBe(false);
    expect(await page.locator(".header__icon").evaluate((img) => img.naturalWidth)).toBe(512);
    await page.close();
  });

  it("takes the version and format from the query and drops the preview tag", async () => {
    const page = await open("?version=1.2.3&format=VST3");
    expect(await page.locator(".header__meta").textContent()).toBe("v1.2.3 · VST3 · debug");
    await page.close();
  });

  it("moves the clock with the synthesized meter frames", async () => {
    const page = await open();
    const clock = page.locator(".header .transport");
    await page.locator(".transport__dot").waitFor();
    const first = await clock.textContent();
    // A beat at 124 bpm lasts under half a second.
    await expect.poll(() => clock.textContent()).not.toBe(first);
    const later = await clock.textContent();
    expect(first).toMatch(/^124 · \d+\.[1-4]$/);
    expect(later).toMatch(/^124 · \d+\.[1-4]$/);
    expect(later).not.toBe(first);
    expect(await clock.getAttribute("title")).toBe("Host transport");
    await page.close();
  });

  it("keeps the theme from the query, and a picked theme across a reload", async () => {
    const page = await open("?theme=forest");
    const classes = () => page.evaluate(() => document.documentElement.className);
    expect(await classes()).toBe("theme-forest");
    await page.goto(server.url);
    expect(await classes()).toBe("theme-forest");

    await page.getByRole("button", { name: "Colour theme" }).click();
    await page.getByRole("option", { name: "Ember" }).click();
    await page.reload();
    expect(await classes()).toBe("theme-ember");
    const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const ember = await background();

    await page.getByRole("button", { name: "Colour theme" }).click();
    await page.keyboard.press("Home");
    await page.keyboard.press("Enter");
    expect(await classes()).toBe("");
    expect(await background()).not.toBe(ember);
    await page.close();
  });

  it("shows the canned dump's note on Ctrl+Shift+D, Caps Lock or not", async () => {
    const page = await open();
    for (const key of ["Control+Shift+D", "Control+Shift+d"]) {
      await page.keyboard.press(key);
      const note = page.getByRole("status");
      await note.waitFor();
      expect(await note.textContent()).toBe(
        "Saved state.json, trace.txt (no screenshot on this platform) "
          + "C:\\Users\\you\\AppData\\Roaming\\Ombrafex\\Velorin\\debug\\preview Open folder",
      );
    }
    await page.close();
  });

  it("cuts transitions short when the user asks for reduced motion", async () => {
    const page = await open();
    const duration = () => page.locator(".header .dd__button").evaluate((b) => getComputedStyle(b).transitionDuration);
    expect(await duration()).toMatch(/^0\.12s/);
    await page.emulateMedia({ reducedMotion: "reduce" });
    expect((await duration()).split(", ").every((d) => Number.parseFloat(d) < 0.001)).toBe(true);
    await page.close();
  });

  it.each([
    [1400, "three columns"],
    [1000, "two columns, the Assistant below both"],
    [700, "one column"],
  ])("lays the cards out at %i px: %s", async (width) => {
    const page = await open("", width);
    await page.locator(".transport__dot").waitFor();
    await page.screenshot({ path: path.join(artefactFolder(), `preview-${width}.png`), fullPage: true });
    const [set, key, harmony, generate, assistant] = await Promise.all(
      ["set", "key", "harmony", "generate", "assistant"].map((name) => box(page, `.card--${name}`)),
    );
    expect(key.y).toBeGreaterThan(set.y);
    expect(generate.y).toBeGreaterThan(harmony.y);
    expect(assistant.height).toBeGreaterThanOrEqual(420);
    expect(set.height).toBeGreaterThanOrEqual(200);
    if (width === 1400) {
      expect(set.x).toBeLessThan(harmony.x);
      expect(harmony.x).toBeLessThan(assistant.x);
      expect(assistant.y).toBe(set.y);
    } else if (width === 1000) {
      expect(set.x).toBeLessThan(harmony.x);
      expect(set.y).toBe(harmony.y);
      expect(assistant.y).toBeGreaterThan(Math.max(key.y + key.height, generate.y + generate.height));
      expect(assistant.width).toBeGreaterThan(set.width + harmony.width);
    } else {
      expect(new Set([set.x, key.x, harmony.x, generate.x, assistant.x]).size).toBe(1);
      expect(harmony.y).toBeGreaterThan(key.y);
      expect(assistant.y).toBeGreaterThan(generate.y);
    }
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
    await page.close();
  });
});
