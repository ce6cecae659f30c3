// What the browser tests share: the built page, a loopback server that finds
// files by the last segment of the path with the editor's MIME table (as the
// editor's resource provider does), and Debian's Chromium driven headless.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { frameworkModule } from "../../tools/frameworkModule.js";

const webui = path.resolve(import.meta.dirname, "..", "..");

/**
 * The folder of the built page: the build's own when CTest names it, else a
 * fresh build of the sources, with the framework's module when it is found.
 */
export async function builtPage(work) {
  if (process.env.VELORIN_PAGE_DIST) return path.resolve(process.env.VELORIN_PAGE_DIST);
  const { build } = await import("vite");
  const outDir = path.join(work, "dist");
  // The test runner's NODE_ENV would give React's development build.
  const testEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({ root: webui, logLevel: "silent", build: { outDir } });
    const entry = frameworkModule();
    if (entry) {
      process.env.VELORIN_FRAMEWORK_MODULE = entry;
      await build({ root: webui, configFile: path.join(webui, "vite.framework.config.js"), logLevel: "silent", build: { outDir } });
    }
  } finally {
    process.env.NODE_ENV = testEnv;
  }
  return outDir;
}

/** Where the tests leave their screenshots. */
export function artefactFolder() {
  const folder = process.env.VELORIN_PAGE_ARTEFACTS ?? path.join(os.tmpdir(), "velorin-page-artefacts");
  mkdirSync(folder, { recursive: true });
  return folder;
}

// The editor's table, first match by the text after the last ".".
const mimeTypes = {
  html: "text/html", js: "text/javascript", mjs: "text/javascript", css: "text/css", json: "application/json",
  png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", svg: "image/svg+xml", ico: "image/x-icon",
  woff: "font/woff", woff2: "font/woff2", map: "application/json",
};

export function mimeFor(fileName) {
  const extension = fileName.slice(fileName.lastIndexOf(".") + 1).toLowerCase();
  return mimeTypes[extension] ?? "application/octet-stream";
}

function filesByName(folder, found = new Map()) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) filesByName(full, found);
    else if (!found.has(entry.name)) found.set(entry.name, full);
  }
  return found;
}

/** Serves the page on loopback; `requests` lists every path asked for. */
export function servePage(folder) {
  const files = filesByName(folder);
  const requests = [];
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const { pathname } = new URL(request.url, "http://localhost");
      requests.push(pathname);
      const name = pathname.slice(pathname.lastIndexOf("/") + 1) || "index.html";
      const file = files.get(name);
      if (file === undefined) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": mimeFor(name), "Cache-Control": "no-store" });
      response.end(readFileSync(file));
    });
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() });
    });
  });
}

const flags = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

/**
 * A headless Chromium with a fresh context (`context`); newContext() opens
 * another, as fresh, so that tests can share the browser and not its state.
 * close() ends the browser and its contexts.
 */
export async function startBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.VELORIN_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: flags,
  });
  const newContext = () => browser.newContext({ viewport: { width: 1400, height: 900 } });
  return { context: await newContext(), newContext, close: () => browser.close() };
}

/** The built page served on loopback from a fresh work folder; close() stops serving and removes the folder. */
export async function servedPage(prefix) {
  const work = mkdtempSync(path.join(os.tmpdir(), prefix));
  const server = await servePage(await builtPage(work));
  return {
    url: server.url,
    close() {
      server.close();
      rmSync(work, { recursive: true, force: true });
    },
  };
}
