// The cards writing into preview mode's canned Live set, seen in the Set
// grid. It needs the Set grid; until the page has one there is nothing to see.
import { existsSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { servedPage, startBrowser } from "./harness.js";

const hasSetGrid = existsSync(path.resolve(import.meta.dirname, "..", "..", "src", "components", "SetGrid.jsx"));

describe.skipIf(!hasSetGrid)("the cards on the canned set", () => {
  let server;
  let browser;

  beforeAll(async () => {
    server = await servedPage("velorin-cards-set-");
    browser = await startBrowser();
  }, 60_000);

  afterAll(async () => {
    await browser?.close();
    server?.close();
  });

  async function open() {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.locator(".set__grid").waitFor();
    return page;
  }

  const slot = (page, track, index) => page.locator(".set__grid [role=row]").nth(track + 1).getByRole("gridcell").nth(index);

  it("writes a chord clip into an empty slot and shows it in the grid", async () => {
    const page = await open();
    await slot(page, 2, 1).click();
    expect(await page.locator(".header__target").textContent()).toBe("Target Pads · slot 2 · empty");
    const harmony = page.locator(".card--harmony");
    const name = await harmony.getByRole("option", { selected: true }).locator(".prog__name").evaluate((n) => n.firstChild.textContent.trim());
    await harmony.getByRole("button", { name: "Write", exact: true }).click();
    await expect.poll(() => slot(page, 2, 1).textContent()).toBe(name);
    expect(await page.getByRole("status").textContent()).toMatch(new RegExp(`^Wrote "${name}" to Pads, slot 2 \\(\\d+ notes, 16 beats\\)\\.$`));
    await page.close();
  });

  it("arpeggiates the clip in the target slot and takes a Drum Rack's pads", async () => {
    const page = await open();
    const generate = page.locator(".card--generate");
    await slot(page, 2, 0).click();
    await expect.poll(() => generate.locator(".section .note").textContent()).toBe(
      'Arpeggiating "Am F C G" (12 notes); the arp follows its chord changes.',
    );
    await slot(page, 0, 1).click();
    await generate.getByRole("radio", { name: "Fill" }).click();
    expect(await generate.locator(".section .note").textContent()).toBe("Using the pads of Kick's Drum Rack.");
    await page.close();
  });
});
