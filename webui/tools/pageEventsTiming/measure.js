// How long the built page takes to handle the editor's two events, in
// headless Chromium in plug-in mode against the stand-in of the editor's side:
// each frame goes to the framework's emitByBackend as JSON text (as the
// editor's script hands it over) and is timed until the page's stores and
// React have handled it; then both events arrive at their rates for a while
// and the main thread's busy time is read from the browser.
// Run: node tools/pageEventsTiming/measure.js [--json] (the page of
// VELORIN_PAGE_DIST, else the release build's, else a fresh build)
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { builtPage, servePage, startBrowser } from "../../tests/browser/harness.js";
import { installNativeStandIn } from "../../tests/browser/nativeStandIn.js";
import { meterPayload, spectrumPayload } from "./payloads.js";

const asJson = process.argv.includes("--json");
const frames = 200;
const warmUp = 50;
const realRateSeconds = 10;
const webui = path.resolve(import.meta.dirname, "..", "..");
const releasePage = path.join(webui, "..", "build", "release", "editor", "page");
if (!process.env.VELORIN_PAGE_DIST && existsSync(releasePage)) process.env.VELORIN_PAGE_DIST = releasePage;

// In the page: each frame's time from emitByBackend until a task after it
// (React handles store changes in a microtask), and that wait alone.
function timeFrames({ eventId, texts, warmUp }) {
  const channel = new MessageChannel();
  const nextTask = () =>
    new Promise((resolve) => {
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    });
  return (async () => {
    const times = [];
    for (let i = 0; i < texts.length; i += 1) {
      const start = performance.now();
      window.__JUCE__.backend.emitByBackend(eventId, texts[i]);
      await nextTask();
      if (i >= warmUp) times.push(performance.now() - start);
    }
    const waits = [];
    for (let i = 0; i < 200; i += 1) {
      const start = performance.now();
      await nextTask();
      waits.push(performance.now() - start);
    }
    return { times, waits };
  })();
}

// In the page: both events at the editor's rates for a number of seconds.
function sendAtRates({ meters, spectra, seconds }) {
  let m = 0;
  let s = 0;
  const emit = (id, text) => window.__JUCE__.backend.emitByBackend(id, text);
  const meterTimer = setInterval(() => emit("velorinMeters", meters[m++ % meters.length]), 33);
  const spectrumTimer = setInterval(() => emit("velorinSpectrum", spectra[s++ % spectra.length]), 60);
  return new Promise((resolve) =>
    setTimeout(() => {
      clearInterval(meterTimer);
      clearInterval(spectrumTimer);
      resolve({ meters: m, spectra: s });
    }, seconds * 1000),
  );
}

const mean = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

const work = mkdtempSync(path.join(os.tmpdir(), "velorin-page-events-"));
const server = await servePage(await builtPage(work));
const browser = await startBrowser();
try {
  await installNativeStandIn(browser.context);
  const page = await browser.context.newPage();
  await page.goto(server.url);
  await page.locator(".card--assistant").waitFor();
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const taskSeconds = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;

  const result = { browser: await page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)?.[0] ?? "?"), frames: frames - warmUp, warmUp };
  for (const [key, eventId, make] of [["meters", "velorinMeters", meterPayload], ["spectrum", "velorinSpectrum", spectrumPayload]]) {
    const texts = Array.from({ length: frames }, (_, i) => make(i));
    const { times, waits } = await page.evaluate(timeFrames, { eventId, texts, warmUp });
    // Each time holds a wait for the next task: its mean comes off.
    const wait = mean(waits);
    result[key] = {
      jsonBytes: texts[0].length,
      meanMs: Math.max(0, mean(times) - wait),
      p95Ms: Math.max(0, quantile(times, 0.95) - wait),
      taskWaitMs: wait,
    };
  }

  // The main thread's busy share over the run, in percent of one core.
  const busyPercent = async (run) => {
    const before = await taskSeconds();
    await run();
    return (100 * ((await taskSeconds()) - before)) / realRateSeconds;
  };
  const atRates = (still) => () =>
    page.evaluate(sendAtRates, {
      meters: Array.from({ length: 64 }, (_, i) => meterPayload(i, still)),
      spectra: Array.from({ length: 32 }, (_, i) => spectrumPayload(i, still)),
      seconds: realRateSeconds,
    });
  result.realRate = {
    seconds: realRateSeconds,
    idlePercent: await busyPercent(() => page.waitForTimeout(realRateSeconds * 1000)),
    busyPercent: await busyPercent(atRates(false)),
    stillBusyPercent: await busyPercent(atRates(true)),
  };

  if (asJson) {
    console.log(JSON.stringify(result));
  } else {
    console.log(`${result.browser}, ${result.frames} frames of each event after ${warmUp} to warm up`);
    for (const key of ["meters", "spectrum"]) {
      const r = result[key];
      console.log(`  ${key} (${r.jsonBytes} bytes of JSON): mean ${r.meanMs.toFixed(3)} ms, 95th percentile ${r.p95Ms.toFixed(1)} ms`);
    }
    const rates = result.realRate;
    console.log(`  at the editor's rates for ${realRateSeconds} s, main thread busy: ${rates.busyPercent.toFixed(1)} % ` +
      `(frames that show nothing new: ${rates.stillBusyPercent.toFixed(1)} %; no events: ${rates.idlePercent.toFixed(1)} %)`);
  }
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
