// The Key, Harmony and Generate cards in the built page: a key capture
// against the stand-in of the editor's side, and the cards in a plain
// browser with preview mode's frames.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { servedPage, startBrowser } from "./harness.js";
import { installNativeStandIn } from "./nativeStandIn.js";

let server;

beforeAll(async () => {
  server = await servedPage("velorin-cards-");
}, 60_000);

afterAll(() => server?.close());

async function open(browser, query = "") {
  const page = await browser.context.newPage();
  await page.goto(server.url + query);
  await page.locator(".card--assistant").waitFor();
  return page;
}

const keyFrame = (key, chroma = new Array(12).fill(1 / 12)) => ({
  avg: "AACAPw==",
  chroma,
  key: { capturing: false, progress: 0, valid: false, index: 0, runnerUp: 0, correlation: 0, margin: 0, chroma: [], ...key },
});

describe("the Key card in the editor's browser", () => {
  it("asks for a capture of the chosen length, follows its progress and shows the key heard", async () => {
    const browser = await startBrowser();
    const native = await installNativeStandIn(browser.context, { handlers: { velorinKeyCapture: () => true } });
    const page = await open(browser);
    const card = page.locator(".card--key");
    await card.getByRole("radio", { name: "20s" }).click();
    await card.getByRole("button", { name: "Detect key" }).click();
    await expect.poll(() => native.calls.find((c) => c.name === "velorinKeyCapture")?.argument).toEqual({ seconds: 20 });

    await native.emit(page, "velorinSpectrum", keyFrame({ capturing: true, progress: 0.456 }));
    const detect = card.locator(".row button.toggle");
    await expect.poll(() => detect.textContent()).toBe("Listening… 46%");
    expect(await detect.isDisabled()).toBe(true);

    const heard = [0, 0, 0, 0, 0.2, 0, 0, 0, 0, 0.5, 0, 0.1];
    await native.emit(page, "velorinSpectrum", keyFrame({ valid: true, index: 21, runnerUp: 0, correlation: 0.82, margin: 0.14, chroma: heard }));
    await expect.poll(() => card.locator(".key__result").textContent()).toBe("A minor8A");
    expect(await card.locator(".readout").textContent()).toBe("confident · relative C major (8B) · runner-up C major · r=0.82");
    const fills = card.locator(".chroma__fill");
    expect(await fills.nth(9).getAttribute("class")).toBe("chroma__fill chroma__fill--tonic");
    const tonicHeight = await fills.nth(9).evaluate((f) => f.getBoundingClientRect().height);
    const barHeight = await card.locator(".chroma__bar").nth(9).evaluate((b) => b.clientHeight);
    expect(Math.abs(tonicHeight - barHeight)).toBeLessThanOrEqual(1);
    expect(await fills.nth(4).evaluate((f) => f.style.height)).toBe("40%");
    await browser.close();
  });
});

describe("the Harmony and Generate cards in a plain browser", () => {
  let browser;
  beforeAll(async () => {
    browser = await startBrowser();
  });
  afterAll(() => browser?.close());

  it("offers the key heard, keeps the chosen key across a reload and previews the clip", async () => {
    const page = await open(browser);
    const harmony = page.locator(".card--harmony");
    // Preview mode hears A minor, the setting's default: nothing to offer.
    await page.locator(".card--key .key__result").waitFor();
    expect(await harmony.getByRole("button", { name: /^Use / }).count()).toBe(0);

    await harmony.getByRole("button", { name: "Key" }).click();
    await page.getByRole("option", { name: "D", exact: true }).click();
    await expect.poll(() => harmony.locator(".readout").textContent()).toBe("Dm7 – Gm7 – Dm7 – Am7 · 16 beats");
    await page.reload();
    await page.locator(".card--key .key__result").waitFor();
    expect(await harmony.locator(".readout").textContent()).toBe("Dm7 – Gm7 – Dm7 – Am7 · 16 beats");
    // Four sevenths and their bass notes.
    expect(await harmony.locator(".clip-preview__note").count()).toBe(20);

    await harmony.getByRole("button", { name: "Use A natural minor (heard)" }).click();
    await expect.poll(() => harmony.locator(".readout").textContent()).toBe("Am7 – Dm7 – Am7 – Em7 · 16 beats");
    await page.close();
  });

  it.each([
    ["arp", "No clip in the slot, so the arp plays the Harmony card's chord (3 notes).", "16 notes · 4 beats"],
    ["riser", "One held note", "1 notes · 16 beats"],
    ["smooth", "An S-curve", "0 notes · 8 beats"],
  ])("opens on the kind %s from the query", async (kind, note, readout) => {
    const page = await open(browser, `?kind=${kind}`);
    const generate = page.locator(".card--generate");
    expect(await generate.locator(".section .note").first().textContent()).toContain(note);
    expect(await generate.locator(".readout").textContent()).toBe(readout);
    expect(await generate.getByRole("button", { name: kind === "smooth" ? "Write envelope" : "Write & play" }).isDisabled()).toBe(true);
    await page.close();
  });
});
