// The Live link in plug-in mode, against the stand-in of the editor's side
// with a stand-in of Live behind "velorinLive": the dialog's flows, the Set
// grid, writing, deleting, hearing, and a link that drops.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { servedPage, startBrowser } from "./harness.js";
import { createLiveStandIn } from "./liveStandIn.js";
import { installNativeStandIn } from "./nativeStandIn.js";
import { remoteScriptsDir } from "../userFolders.js";

let server;
let browser;

beforeAll(async () => {
  server = await servedPage("velorin-livelink-");
  browser = await startBrowser();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  server?.close();
});

/** The page in the editor with Live behind it, in a context of its own; `setUp` may change the stand-in of Live first. */
async function openInEditor({ tempo, setUp = () => {} } = {}) {
  const context = await browser.newContext();
  const { live, handler } = createLiveStandIn({ tempo });
  setUp(live);
  const native = await installNativeStandIn(context, {
    handlers: {
      velorinLive: handler,
      velorinSetName: ({ name }) => ({ peers: [], refPeer: "", self: { id: 1, name, colour: "#FF9A3C" } }),
    },
  });
  const page = await context.newPage();
  await page.goto(server.url);
  await page.locator(".card--assistant").waitFor();
  return { page, live, native, close: () => context.close() };
}

const dialogOf = (page) => page.getByRole("dialog", { name: "Ableton Live link" });
const slot = (page, track, index) => page.locator(".set__grid [role=row]").nth(track + 1).getByRole("gridcell").nth(index);
const toast = (page) => page.locator(".toast");

describe("the Live-link dialog in the editor", () => {
  it("installs, tests while Live is closed and open, and finds the track", async () => {
    const { page, live, native, close } = await openInEditor({ setUp: (l) => Object.assign(l, { up: false, installed: false }) });
    const pill = page.locator(".live-pill");
    await expect.poll(() => pill.getAttribute("title")).toBe("Ableton Live link: set up");
    await pill.click();
    const dialog = dialogOf(page);
    expect(await dialog.getByRole("status").textContent()).toBe("Not set up yet. Three steps, about a minute.");
    const note = dialog.locator(".live__step").first().locator(".live__note");
    expect(await note.textContent()).toBe("Not installed.");

    const folder = dialog.getByLabel("Remote Scripts folder");
    await folder.fill("/readonly/Remote Scripts ");
    await dialog.getByRole("button", { name: "Install" }).click();
    await expect.poll(() => note.textContent()).toBe("Could not write /readonly/Remote Scripts/VelorinLive: Permission denied");
    // The default folder is sent as an empty one.
    await folder.fill(remoteScriptsDir);
    await dialog.getByRole("button", { name: "Install" }).click();
    await expect.poll(() => note.textContent()).toBe("Installed version 0.1.0. Restart Live, then do step 2.");
    expect(live.installs).toEqual(["/readonly/Remote Scripts", ""]);
    await expect.poll(() => pill.getAttribute("class")).toBe("pill live-pill pill--waiting");

    await dialog.getByRole("button", { name: "Test the link" }).click();
    const testNote = dialog.getByRole("button", { name: "Test the link" }).locator("xpath=following-sibling::p");
    await expect.poll(() => testNote.textContent()).toBe(
      "Live is not answering on port 9879. Is Live open with VelorinLive selected as a Control Surface?",
    );
    expect(await dialog.locator(".live__advanced .live__err").textContent()).toBe(
      "Last error: Live is not answering on port 9879. Is Live open with VelorinLive selected as a Control Surface?",
    );

    live.up = true;
    await dialog.getByRole("button", { name: "Test the link" }).click();
    await expect.poll(() => testNote.textContent()).toBe("Live 12.1.5 answered in under 1 ms. 240.0 BPM, 4/4, 3 tracks, playing.");
    await expect.poll(() => pill.textContent()).toBe("Live 12.1.5");
    const firstRow = dialog.locator(".live__tracks tbody tr").first();
    expect(await firstRow.locator("td").first().textContent()).toBe(" Drums <b>1</b>Velorin");
    expect(await dialog.locator(".live__tracks b").count()).toBe(0);

    await dialog.getByRole("button", { name: "Find my track" }).click();
    await expect.poll(() => dialog.getByRole("button", { name: "Find my track" }).locator("xpath=following-sibling::p").textContent())
      .toBe("This is Keys; named it. ");
    expect(native.calls.filter((c) => c.name === "velorinSetName").map((c) => c.argument)).toEqual([{ name: "Keys" }]);
    await expect.poll(() => dialog.getByRole("button", { name: "This is me" }).count()).toBe(1);

    await dialog.getByRole("button", { name: "I'm on this" }).first().click();
    await expect.poll(() => dialog.isVisible()).toBe(false);
    expect(native.calls.filter((c) => c.name === "velorinSetName").at(-1).argument).toEqual({ name: "Drums <b>1</b>" });
    await close();
  });

  it("applies a port, and closes on the backdrop and on Escape but not on a click inside", async () => {
    const { page, live, close } = await openInEditor();
    await page.locator(".live-pill").click();
    const dialog = dialogOf(page);
    await dialog.locator("summary").click();
    await dialog.getByLabel("Port").fill("9880abc");
    await dialog.getByRole("button", { name: "Apply" }).click();
    await expect.poll(() => dialog.getByRole("status").textContent()).toBe("Connected to Live 12.1.5 (script 0.1.0) on port 9880.");
    expect(live.port).toBe(9880);

    await dialog.locator(".live__body").click({ position: { x: 5, y: 5 } });
    expect(await dialog.isVisible()).toBe(true);
    await page.mouse.click(5, 5);
    await expect.poll(() => dialog.isVisible()).toBe(false);
    await page.locator(".live-pill").click();
    await dialog.waitFor();
    expect(await dialog.getByLabel("Port").inputValue()).toBe("9880");
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.isVisible()).toBe(false);
    await close();
  });
});

describe("the Set card in the editor", () => {
  it("reads the set into the grid, with Live's names as text", async () => {
    const { page, live, close } = await openInEditor();
    await page.locator(".set__grid").waitFor();
    expect(await page.locator(".set__track .set__name").allTextContents()).toEqual(["Drums <b>1</b>", "Keys", "Voice"]);
    expect(await page.locator(".set__grid b").count()).toBe(0);
    expect(await page.locator(".set__slothead").evaluateAll((h) => h.map((e) => e.title))).toEqual([
      "Scene Verse", "Slot 2", "Scene Chorus", "Slot 4",
    ]);
    expect(await page.locator(".set__head .readout").textContent()).toBe("240 bpm · 4/4 · playing");
    expect(await slot(page, 2, 0).isDisabled()).toBe(true);
    expect(live.commands.map(([type]) => type).slice(0, 4).sort()).toEqual(["get_clips", "get_scenes", "get_session_info", "get_tracks"]);
    await close();
  });

  it("deletes the picked clip after asking, and shows Live's text when the clip is gone", async () => {
    const { page, live, close } = await openInEditor();
    await slot(page, 1, 0).click();
    expect(await page.locator(".header__target").textContent()).toBe('Target Keys · slot 1 · "Chords"');
    page.once("dialog", (d) => (d.message() === 'Delete "Chords" from Keys, slot 1?' ? d.accept() : d.dismiss()));
    await page.getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => toast(page).textContent()).toBe('Deleted "Chords".');
    await expect.poll(() => slot(page, 1, 0).getAttribute("class")).toBe("set__slot set__slot--on");

    await slot(page, 0, 0).click();
    live.tracks[0].slots[0] = null;
    page.once("dialog", (d) => d.accept());
    await page.getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => toast(page).getAttribute("class")).toBe("toast toast--warn");
    expect(await toast(page).textContent()).toBe("Slot 0 on Drums <b>1</b> is empty now; nothing was deleted");
    await close();
  });

  it("writes over a clip after asking, and shows Live's refusal", async () => {
    const { page, live, close } = await openInEditor();
    await slot(page, 1, 0).click();
    const harmony = page.locator(".card--harmony");
    const name = await harmony.getByRole("option", { selected: true }).locator(".prog__name").evaluate((n) => n.firstChild.textContent.trim());
    page.once("dialog", (d) => (d.message() === 'Slot 1 on Keys already has "Chords". Replace it?' ? d.accept() : d.dismiss()));
    await harmony.getByRole("button", { name: "Write", exact: true }).click();
    await expect.poll(() => toast(page).textContent()).toMatch(new RegExp(`^Wrote "${name}" to Keys, slot 1 \\(\\d+ notes, 16 beats\\)\\.$`));
    expect(live.tracks[1].slots[0]).toMatchObject({ name, length: 16 });
    expect(live.tracks[1].slots[0].notes.every((n) => n.mute === false)).toBe(true);
    await expect.poll(() => slot(page, 1, 0).textContent()).toBe(name);

    // Keys became an audio track in Live since the page last read the set.
    live.tracks[1].type = "audio";
    await slot(page, 1, 2).click();
    await harmony.getByRole("button", { name: "Write", exact: true }).click();
    await expect.poll(() => toast(page).textContent()).toBe("Keys is not a MIDI track");
    expect(await toast(page).getAttribute("class")).toBe("toast toast--warn");
    await close();
  });

  it("hears notes once in a free slot and takes the clip away when their time is up", async () => {
    const { page, live, close } = await openInEditor({ tempo: 480 });
    await slot(page, 1, 0).click();
    const harmony = page.locator(".card--harmony");
    const started = Date.now();
    await harmony.getByRole("button", { name: "Hear", exact: true }).first().click();
    await harmony.getByRole("button", { name: "Stop", exact: true }).waitFor();
    expect(live.tracks[1].slots[7]).toMatchObject({ name: "Velorin audition", length: 16, looping: false, playing: true });
    // 16 beats and 5 more at 480 bpm: 2.625 s.
    await expect.poll(() => live.tracks[1].slots[7], { timeout: 10_000 }).toBeNull();
    expect(Date.now() - started).toBeGreaterThanOrEqual(2500);
    const onKeys = live.commands.filter(([type, p]) => p?.track_index === 1 && type !== "get_clip_notes");
    expect(onKeys.map(([type, p]) => [type, p.clip_index, p.stop])).toEqual([
      ["get_clips", undefined, undefined], ["create_midi_clip", 7, undefined], ["set_clip_loop", 7, undefined], ["fire_clip", 7, undefined],
      ["get_clips", undefined, undefined], ["fire_clip", 7, true], ["delete_clip", 7, undefined],
    ]);
    await harmony.getByRole("button", { name: "Hear", exact: true }).first().waitFor();
    await close();
  });

  it("empties the set when the link drops", async () => {
    const { page, live, close } = await openInEditor();
    await page.locator(".set__grid").waitFor();
    live.up = false;
    // Opening the dialog asks for the status at once.
    await page.locator(".live-pill").click();
    await page.locator(".set__grid").waitFor({ state: "detached" });
    expect(await page.locator(".card--set .note").textContent()).toBe("Connect to Live (the pill in the app bar) and the tracks appear here.");
    expect(await page.locator(".card--set .card__title small").textContent()).toBe("Live's tracks and slots");
    expect(await page.locator(".live-pill").getAttribute("class")).toBe("pill live-pill pill--waiting");
    await close();
  });
});
