// Names from Live, the host and the native side reach the screen as text:
// nothing in the page builds markup from strings.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const src = path.resolve(import.meta.dirname, "..", "src");
const sources = readdirSync(src, { recursive: true }).filter((f) => /\.(js|jsx)$/.test(f));

describe("the page's sources", () => {
  it.each(sources)("%s sets no HTML from strings", (file) => {
    const text = readFileSync(path.join(src, file), "utf8");
    expect(text).not.toMatch(/dangerouslySetInnerHTML|innerHTML|outerHTML|insertAdjacentHTML|document\.write/);
  });
});
