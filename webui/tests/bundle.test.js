// The built page as the editor embeds it: six files, the shell as written,
// the two images of the right kind, and the script and style sheet within
// their budgets.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtPage } from "./browser/harness.js";

let work;
let dist;

beforeAll(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), "velorin-bundle-"));
  dist = await builtPage(work);
}, 60_000);

afterAll(() => rmSync(work, { recursive: true, force: true }));

/** Width, height, bit depth and colour type from a PNG's header. */
function pngHeader(file) {
  const bytes = readFileSync(file);
  expect(bytes.subarray(12, 16).toString("latin1")).toBe("IHDR");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), depth: bytes[24], colourType: bytes[25] };
}

describe("the built page", () => {
  it("holds the six embedded files", () => {
    const files = ["index.html", "assets/index.js", "assets/index.css", "pemmo-head.png", "ombrafex-icon.png"];
    for (const file of files) expect(existsSync(path.join(dist, file)), file).toBe(true);
    if (process.env.VELORIN_PAGE_DIST) expect(existsSync(path.join(dist, "index2.js"))).toBe(true);
  });

  it("has the shell with CRLF line ends, its parts in order", () => {
    const shell = readFileSync(path.join(dist, "index.html"), "utf8");
    expect(shell.split("\r\n").join("")).not.toContain("\n");
    const order = [
      "<!doctype html>", '<html lang="en">', '<meta charset="UTF-8"',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0"', '<meta name="color-scheme" content="dark"',
      "<title>Velorin</title>", '<link rel="icon" type="image/png" href="./ombrafex-icon.png"',
      '<script type="module" crossorigin src="./assets/index.js"></script>',
      '<link rel="stylesheet" crossorigin href="./assets/index.css">', '<body>', '<div id="root"></div>',
    ];
    const positions = order.map((part) => shell.indexOf(part));
    expect(positions.every((p) => p >= 0), shell).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
  });

  it("has the header image in grey with alpha and the icon in RGB", () => {
    expect(pngHeader(path.join(dist, "pemmo-head.png"))).toEqual({ width: 512, height: 512, depth: 8, colourType: 4 });
    expect(pngHeader(path.join(dist, "ombrafex-icon.png"))).toEqual({ width: 1024, height: 1024, depth: 8, colourType: 2 });
  });

  it("keeps the script under 345 kB and the style sheet under 60 kB", () => {
    expect(statSync(path.join(dist, "assets/index.js")).size).toBeLessThan(345_000);
    expect(statSync(path.join(dist, "assets/index.css")).size).toBeLessThan(60_000);
  });
});
