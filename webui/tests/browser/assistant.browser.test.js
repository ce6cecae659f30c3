// The assistant in Chromium: the page talks to a stand-in of the messages
// endpoint (requests to the service's host are routed to it; nothing else
// may leave the machine), runs the tools against the preview's Live set or
// the stand-in of the editor's side, and reads the set again afterwards.
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { messagesEndpoint } from "../../src/assistant/runAssistant.js";
import { createMessagesStandIn, cutOffReply, textReply, toolReply } from "../assistant/messagesStandIn.js";
import { artefactFolder, servedPage, startBrowser } from "./harness.js";
import { createLiveStandIn } from "./liveStandIn.js";
import { installNativeStandIn } from "./nativeStandIn.js";
import { debugDir } from "../userFolders.js";

let server;
// One browser; each test has a context of its own.
let browser;

beforeAll(async () => {
  server = await servedPage("velorin-assistant-");
  browser = await startBrowser();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  server?.close();
});

const hostile = "<img src=x onerror=window.injected=1>";
const secret = "sk-ant-secret-4711";

/** Answers the service's requests from `service`, and aborts every request that would leave loopback. */
async function routeService(page, service) {
  await page.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
  await page.route(`${new URL(messagesEndpoint).origin}/**`, async (route) => {
    const request = route.request();
    const { status, body, headers } = service.answer(request.url(), await request.allHeaders(), request.postDataBuffer() ?? "");
    await route.fulfill({ status, contentType: "application/json", headers: { ...headers, "access-control-allow-origin": "*" }, body });
  });
}

/** The model's two turns: write a clip with the given input, then say so. */
const writeThenSay = (input, text) => (body, n) => (n === 0 ? toolReply([["toolu_1", "write_clip", input]]) : textReply(text));

const notes = [0, 1, 2, 3].map((start) => ({ pitch: 72, start, duration: 0.5, velocity: 100 }));

async function saveKey(page, key) {
  await page.getByLabel("Anthropic API key").fill(key);
  await page.getByRole("button", { name: "Save" }).click();
  await page.locator(".chat__settings").waitFor({ state: "detached" });
}

async function ask(page, text) {
  await page.getByLabel("Message").fill(text);
  await page.getByLabel("Message").press("Enter");
  await page.locator(".chat__bubble--thinking").waitFor({ state: "detached" });
}

const slotTitle = (page, track, slot) =>
  page.locator(".set__grid [role=row]").nth(track + 1).getByRole("gridcell").nth(slot).getAttribute("title");

describe("the assistant in preview mode", () => {
  it("writes a clip into the preview set through a tool, and the grid shows it", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const service = createMessagesStandIn(writeThenSay({ track_index: 3, clip_index: 2, name: "Hook", length: 4, notes }, "Wrote Hook to Lead, slot 3."));
    await routeService(page, service);
    await page.goto(server.url);
    await page.locator(".set__grid").waitFor();
    await saveKey(page, "sk-ant-preview");
    expect(await page.locator(".chat__head .readout").textContent()).toBe("Syrra · Sonnet 5");

    await ask(page, "Put a hook on the Lead, slot 3");
    expect(await page.locator(".chat__msg--assistant .chat__bubble").textContent()).toBe("Wrote Hook to Lead, slot 3.");
    expect(await page.locator(".chat__tool").textContent()).toMatch(/^write_clip\{"track_index":3,"clip_index":2,"name":"Hook"/);
    await expect.poll(() => slotTitle(page, 3, 2)).toBe("Hook · 4 beats");

    expect(service.requests).toHaveLength(2);
    const [first, second] = service.requests.map((r) => r.body);
    expect(first.system).toContain('- track 3 "Lead" (midi; devices: Analog): no clips');
    expect(first.system).toContain('The Harmony card is set to A natural minor (key 9, scale "minor")');
    expect(JSON.parse(second.messages[2].content[0].content)).toEqual({
      track: "Lead", track_id: expect.any(String), clip_index: 2, clip: "Hook", clip_id: expect.any(String), length: 4,
    });
    await page.screenshot({ path: path.join(artefactFolder(), "assistant-preview.png") });
    await context.close();
  });

  it("says that a reply was cut short in its tool call, and goes on, which the service would otherwise refuse", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const cut = cutOffReply({ call: ["toolu_1", "write_clip", { track_index: 3, clip_index: 0, notes }] });
    const service = createMessagesStandIn((body, n) => (n === 0 ? cut : textReply("Shorter this time.")));
    await routeService(page, service);
    await page.goto(server.url);
    await saveKey(page, "sk-ant-preview");
    await ask(page, "A long hook");
    expect(await page.locator(".chat__notice").textContent()).toBe(
      "Syrra's answer was cut off at its length limit while it was asking for a tool, so nothing it asked for was run. Ask for less at once, for example one clip or one change per message.",
    );
    await ask(page, "Shorter, please");
    expect(await page.locator(".chat__msg--assistant .chat__bubble").allTextContents()).toEqual(["Shorter this time."]);
    expect(await page.locator(".chat .note--warn").count()).toBe(0);
    expect(await page.locator(".chat__tool").count()).toBe(0);
    expect(service.requests[1].body.messages[2].content).toEqual([
      { type: "tool_result", tool_use_id: "toolu_1", content: "Error: not run: your reply was cut off at its length limit before this call was complete" },
    ]);
    await context.close();
  });

  it("scrolls a long conversation inside its log, to the end, and keeps the card's height", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await routeService(page, createMessagesStandIn(() => textReply("A long answer. ".repeat(400))));
    await page.addInitScript(() => localStorage.setItem("velorin.settings", JSON.stringify({ apiKey: "sk-ant-preview" })));
    await page.goto(server.url);
    const cardHeight = () => page.locator(".card--assistant").evaluate((card) => card.getBoundingClientRect().height);
    const before = await cardHeight();
    await ask(page, "Tell me everything");
    const measures = await page.evaluate(() => {
      const log = document.querySelector(".chat__log");
      return {
        scrolls: log.scrollHeight > log.clientHeight,
        atEnd: Math.abs(log.scrollTop + log.clientHeight - log.scrollHeight) <= 1,
      };
    });
    expect(measures).toEqual({ scrolls: true, atEnd: true });
    expect(await cardHeight()).toBe(before);
    await context.close();
  });

  it("starts with the demo conversation for demo=chat, ready without a key", async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.url}?demo=chat`);
    await page.locator(".chat__tool").first().waitFor();
    expect(await page.locator(".chat__tool").count()).toBe(4);
    expect(await page.locator(".chat__settings").count()).toBe(0);
    expect(await page.getByLabel("Message").isDisabled()).toBe(false);
    await page.screenshot({ path: path.join(artefactFolder(), "assistant-demo.png") });
    await context.close();
  });
});

describe("the assistant in plug-in mode", () => {
  it("writes through the editor's side, reads the set again, and keeps the key out of traces, dumps and bodies", async () => {
    const context = await browser.newContext();
    const { live, handler } = createLiveStandIn();
    live.tracks[1].name = hostile;
    let page;
    const keyFieldAtDump = [];
    const native = await installNativeStandIn(context, {
      handlers: {
        velorinLive: handler,
        velorinDebug: async (a) => {
          if (a.action !== "dump") return undefined;
          const field = page.getByLabel("Anthropic API key");
          keyFieldAtDump.push((await field.count()) > 0 ? await field.getAttribute("type") : "none");
          return { ok: true, dir: debugDir, files: ["state.json", "screenshot.png"], screenshot: true };
        },
      },
    });
    page = await context.newPage();
    const service = createMessagesStandIn(writeThenSay(
      { track_index: 1, clip_index: 2, name: hostile, length: 4, notes },
      `Wrote ${hostile} to **Keys**, slot 3.`,
    ));
    await routeService(page, service);
    await page.goto(server.url);
    await page.locator(".set__grid").waitFor();

    // The key shown in clear is hidden before the dump's screenshot.
    await page.getByLabel("Anthropic API key").fill(secret);
    await page.getByRole("button", { name: "Show" }).click();
    await page.keyboard.press("Control+Shift+D");
    await page.locator(".debug-note").waitFor();
    expect(keyFieldAtDump).toEqual(["password"]);
    expect(await page.getByLabel("Anthropic API key").inputValue()).toBe(secret);

    await page.getByRole("button", { name: "Save" }).click();
    await page.locator(".chat__settings").waitFor({ state: "detached" });
    expect(native.settings.stored).toEqual({ apiKey: secret, model: "claude-sonnet-5", assistantName: "Syrra" });

    const commandsBefore = live.commands.length;
    await ask(page, "A hook on the keys, slot 3");
    await expect.poll(() => slotTitle(page, 1, 2)).toBe(`${hostile} · 4 beats`);
    const after = live.commands.slice(commandsBefore).map(([type]) => type);
    expect(after.indexOf("create_midi_clip")).toBeGreaterThanOrEqual(0);
    expect(after.lastIndexOf("get_clips")).toBeGreaterThan(after.indexOf("create_midi_clip"));

    expect(await page.locator(".chat__msg--assistant .chat__bubble").textContent()).toBe(`Wrote ${hostile} to **Keys**, slot 3.`);
    expect(await page.locator(".chat img, .set__grid img, .chat strong").count()).toBe(0);
    expect(await page.evaluate(() => window.injected)).toBeUndefined();

    await page.keyboard.press("Control+Shift+D");
    await expect.poll(() => keyFieldAtDump.length).toBe(2);
    const traces = native.calls.filter((c) => c.argument?.action === "trace").map((c) => c.argument.line);
    expect(traces).toContain(`assistant tool write_clip ${JSON.stringify({ track_index: 1, clip_index: 2, name: hostile, length: 4, notes }).slice(0, 200)}`);
    const dumps = native.calls.filter((c) => c.argument?.action === "dump").map((c) => c.argument.page);
    expect(dumps.map((d) => d.assistant)).toEqual([false, true]);
    const outsideSettings = native.calls.filter((c) => c.name !== "velorinSettings");
    expect(JSON.stringify(outsideSettings)).not.toContain(secret);

    expect(service.requests).toHaveLength(2);
    for (const request of service.requests) {
      expect(request.headers["x-api-key"]).toBe(secret);
      const elsewhere = Object.entries(request.headers).filter(([name]) => name !== "x-api-key");
      expect(JSON.stringify(elsewhere)).not.toContain(secret);
      expect(request.bodyText).not.toContain(secret);
      expect(request.url).toBe(messagesEndpoint);
    }
    await page.screenshot({ path: path.join(artefactFolder(), "assistant-plugin.png") });
    await context.close();
  });

  it("keeps the panel and the typed key when a save gets no reply object", async () => {
    const context = await browser.newContext();
    const native = await installNativeStandIn(context, {
      handlers: { velorinSettings: (a) => (a.action === "set" ? undefined : { apiKey: "", path: "/p/settings.json" }) },
    });
    const page = await context.newPage();
    await page.route((url) => url.hostname !== "127.0.0.1", (route) => route.abort());
    await page.goto(server.url);
    await page.getByLabel("Anthropic API key").fill(secret);
    await page.getByRole("button", { name: "Save" }).click();
    await page.locator(".chat__settings .note--warn").waitFor();
    expect(await page.getByLabel("Anthropic API key").inputValue()).toBe(secret);
    expect(await page.locator(".chat__head .readout").textContent()).toBe("Needs an API key");
    expect(native.calls.filter((c) => c.argument?.action === "set")).toHaveLength(1);
    await context.close();
  });
});
