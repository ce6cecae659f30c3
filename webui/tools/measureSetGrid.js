// Measures the Set grid with a large set in preview mode, in Debian's
// Chromium: the time from the last reply of a set read to the painted grid
// (the first read, then a read of the same set again), and the long tasks
// during 10 s of frames while the grid is shown. Not a test: it prints the
// figures. Usage: node tools/measureSetGrid.js [tracks]
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { builtPage, servePage, startBrowser } from "../tests/browser/harness.js";

const tracks = Number(process.argv[2] ?? 200);

// Marks when each 40 ms reply of the preview link is delivered and when the
// grid's rows change, and collects long tasks.
const probe = `(() => {
  window.__probe = { replies: [], commits: [], longTasks: [] };
  const setTimeoutOriginal = window.setTimeout;
  window.setTimeout = (fn, ms, ...rest) => setTimeoutOriginal(
    ms === 40 ? () => { window.__probe.replies.push(performance.now()); fn(...rest); } : fn, ms, ...rest);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__probe.longTasks.push([e.startTime, e.duration]);
  }).observe({ type: "longtask", buffered: true });
  new MutationObserver((mutations) => {
    const inSet = (m) => (m.target.nodeType === 1 ? m.target : m.target.parentElement)?.closest(".card--set");
    if (!mutations.some(inSet)) return;
    const at = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => window.__probe.commits.push([at, performance.now()])));
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
})();`;

const work = mkdtempSync(path.join(os.tmpdir(), "velorin-measure-"));
const server = await servePage(await builtPage(work));
const browser = await startBrowser();
try {
  await browser.context.addInitScript(probe);
  const page = await browser.context.newPage();
  const paintAfterRead = () =>
    page.evaluate(() => {
      const { replies, commits } = window.__probe;
      const read = replies.at(-1);
      const painted = commits.filter(([at]) => at >= read).map(([, frame]) => frame);
      return Math.min(...painted) - read;
    });

  await page.goto(`${server.url}?tracks=${tracks}`);
  await page.locator(".set__track").nth(tracks - 1).waitFor();
  await page.waitForTimeout(500);
  const first = await paintAfterRead();
  const loadTasks = await page.evaluate(() => window.__probe.longTasks.map(([, d]) => d));

  const again = [];
  for (let i = 0; i < 5; i += 1) {
    await page.evaluate(() => {
      window.__probe.commits.length = 0;
    });
    await page.getByRole("button", { name: "Refresh" }).click();
    await page.getByRole("button", { name: "Refresh" }).waitFor();
    await page.waitForTimeout(300);
    again.push(await paintAfterRead());
  }

  await page.evaluate(() => {
    window.__probe.longTasks.length = 0;
  });
  await page.waitForTimeout(10_000);
  const longTasks = await page.evaluate(() => window.__probe.longTasks);
  const worst = longTasks.reduce((m, [, d]) => Math.max(m, d), 0);
  const fmt = (ms) => `${ms.toFixed(1)} ms`;
  console.log(`tracks: ${tracks} (${await page.locator(".set__slot").count()} slots drawn)`);
  console.log(`first read to painted grid: ${fmt(first)} (long tasks while loading: ${loadTasks.map(fmt).join(", ") || "none"})`);
  console.log(`read again to painted grid: ${again.map(fmt).join(", ")}`);
  console.log(`long tasks in 10 s of frames: ${longTasks.length}, over 50 ms: ${longTasks.filter(([, d]) => d > 50).length}, longest: ${fmt(worst)}`);
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
