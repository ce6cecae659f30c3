// How long a clip preview of 1000 notes takes to draw in Chromium, and
// whether it makes a long task (over 50 ms). Run: node tools/clipPreviewTiming/measure.js [cpu slowdown]
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { build } from "vite";
import { servePage, startBrowser } from "../../tests/browser/harness.js";

const webui = path.resolve(import.meta.dirname, "..", "..");
const slowdown = Number(process.argv[2] ?? 1);
const work = mkdtempSync(path.join(os.tmpdir(), "velorin-clip-timing-"));
process.env.NODE_ENV = "production";
await build({
  root: webui,
  logLevel: "silent",
  build: { outDir: work, rolldownOptions: { input: path.join(webui, "tools/clipPreviewTiming/index.html") } },
});
const server = await servePage(work);
const browser = await startBrowser();
try {
  const page = await browser.context.newPage();
  if (slowdown > 1) {
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
  }
  await page.goto(`${server.url}tools/clipPreviewTiming/index.html`);
  await page.waitForFunction(() => typeof window.measure === "function");
  const result = await page.evaluate(() => window.measure(20));
  const stats = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
    return `median ${at(0.5)} ms, max ${at(1)} ms`;
  };
  console.log(`CPU slowdown x${slowdown}, ${result.notes} notes drawn, 20 draws`);
  console.log(`  render + layout: ${stats(result.draws.map((d) => d.render))}`);
  console.log(`  to the next frame: ${stats(result.draws.map((d) => d.toFrame))}`);
  console.log(`  each draw: ${result.draws.map((d) => Math.round(d.render)).join(" ")}`);
  console.log(`  of which React's commit: ${stats(result.draws.map((d) => d.commit))}; style and layout: ${stats(result.draws.map((d) => d.layout))}`);
  console.log(`  long tasks (> 50 ms): ${JSON.stringify(result.longTasks)}; long animation frames: ${JSON.stringify(result.longFrames)}`);
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
