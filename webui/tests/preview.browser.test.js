// The built page in Debian's Chromium, headless, served from loopback: a
// plain browser gets preview mode, loads the script and the style sheet and
// never asks for the framework's module.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const chromium = process.env.VELORIN_CHROMIUM || "/usr/bin/chromium";
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

let work;
let dist;
let server;
let requests = [];

async function builtPage() {
  // The build's own output when CTest names it, else a fresh build.
  if (process.env.VELORIN_PAGE_DIST) return process.env.VELORIN_PAGE_DIST;
  const { build } = await import("vite");
  const outDir = path.join(work, "dist");
  await build({ root: path.resolve(import.meta.dirname, ".."), logLevel: "silent", build: { outDir } });
  return outDir;
}

function serve(folder) {
  return new Promise((resolve) => {
    const s = http.createServer((request, response) => {
      const url = new URL(request.url, "http://localhost");
      requests.push(url.pathname);
      const file = path.join(folder, url.pathname === "/" ? "index.html" : path.normalize(url.pathname));
      if (!file.startsWith(folder) || !existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream" });
      response.end(readFileSync(file));
    });
    s.listen(0, "127.0.0.1", () => resolve(s));
  });
}

function dumpDom(url) {
  const flags = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--user-data-dir=${mkdtempSync(path.join(work, "profile-"))}`,
    "--virtual-time-budget=5000", "--dump-dom", url,
  ];
  return new Promise((resolve, reject) => {
    const child = spawn(chromium, flags, { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("error", reject);
    child.on("close", (code) => (code === 0 ? resolve(out) : reject(new Error(`chromium ended with ${code}: ${err}`))));
  });
}

describe("the page in a plain browser", () => {
  beforeAll(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), "velorin-page-"));
    dist = path.resolve(await builtPage());
    server = await serve(dist);
  }, 60_000);

  afterAll(() => {
    server?.close();
    rmSync(work, { recursive: true, force: true });
  });

  it("runs in preview mode without importing the framework's module", async () => {
    const dom = await dumpDom(`http://127.0.0.1:${server.address().port}/`);

    expect(dom).toMatch(/<html[^>]*data-mode="preview"/);
    expect(dom).toContain('data-framework="not-imported"');
    expect(dom).toContain('data-style="applied"');
    expect(dom).toContain("Preview: no native side in this browser");
    expect(requests).toEqual(expect.arrayContaining(["/", "/assets/index.js", "/assets/index.css"]));
    expect(requests.some((r) => r.endsWith("index2.js"))).toBe(false);
  }, 60_000);
});
