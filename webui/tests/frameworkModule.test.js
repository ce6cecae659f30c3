// Where the build and the browser tests find the framework's page module when
// no VELORIN_FRAMEWORK_MODULE names it: in the tree scripts/setup.sh unpacked.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { frameworkModule } from "../tools/frameworkModule.js";

const webui = path.resolve(import.meta.dirname, "..");
const inTree = path.join("modules", "juce_gui_extra", "native", "javascript");

let work;
beforeEach(() => {
  work = mkdtempSync(path.join(os.tmpdir(), "velorin-framework-"));
});
afterEach(() => rmSync(work, { recursive: true, force: true }));

/** A tree in the cache folder; `whole` as setup.sh marks it once unpacked. */
function tree(cache, name, { whole = true } = {}) {
  const folder = path.join(cache, name, inTree);
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, "check_native_interop.js"), "export const interop = 'checked';\n");
  const index = "import { interop } from './check_native_interop.js';\nexport const getNativeFunction = () => interop;\n";
  writeFileSync(path.join(folder, "index.js"), index);
  if (whole) writeFileSync(path.join(cache, name, ".velorin-unpacked"), "");
}

describe("frameworkModule", () => {
  it.each([
    ["the file VELORIN_FRAMEWORK_MODULE names, first", (c) => tree(c, "juce-8.0.6+ds-2-p1"), { VELORIN_FRAMEWORK_MODULE: "/f/index.js" },
      "/f/index.js"],
    ["the last whole tree by name", (c) => ["juce-8.0.6+ds-2-p1", "juce-8.0.6+ds-2-p2"].forEach((n) => tree(c, n)), {}, "juce-8.0.6+ds-2-p2"],
    ["a whole tree, not one half unpacked or a download's leftover", (c) => {
      tree(c, "juce-8.0.6+ds-2-p1");
      tree(c, "juce-8.0.6+ds-2-p2", { whole: false });
      tree(c, "juce-download.Ab12Cd", { whole: false });
    }, {}, "juce-8.0.6+ds-2-p1"],
    ["nothing in an empty cache", () => {}, {}, undefined],
  ])("finds %s", (_, lay, env, expected) => {
    const cache = path.join(work, "velorin");
    mkdirSync(cache);
    lay(cache);
    const found = frameworkModule({ VELORIN_CACHE: cache, ...env });
    expect(found).toBe(expected?.startsWith("juce-") ? path.join(cache, expected, inTree, "index.js") : expected);
  });

  it("looks where setup.sh does without VELORIN_CACHE: under XDG_CACHE_HOME, else under HOME", () => {
    tree(path.join(work, "xdg", "velorin"), "juce-a");
    tree(path.join(work, ".cache", "velorin"), "juce-b");
    const found = (cache, name) => path.join(work, ...cache, "velorin", name, inTree, "index.js");
    expect(frameworkModule({ XDG_CACHE_HOME: path.join(work, "xdg"), HOME: work })).toBe(found(["xdg"], "juce-a"));
    expect(frameworkModule({ HOME: work })).toBe(found([".cache"], "juce-b"));
  });
});

describe("the framework's bundle, as `npm run build` makes it", () => {
  it("builds index2.js from the tree setup.sh unpacked when no VELORIN_FRAMEWORK_MODULE is set", async () => {
    const cache = path.join(work, "velorin");
    tree(cache, "juce-8.0.6+ds-2-p1");
    const saved = { module: process.env.VELORIN_FRAMEWORK_MODULE, cache: process.env.VELORIN_CACHE };
    delete process.env.VELORIN_FRAMEWORK_MODULE;
    process.env.VELORIN_CACHE = cache;
    try {
      const { build } = await import("vite");
      const outDir = path.join(work, "dist");
      await build({ root: webui, configFile: path.join(webui, "vite.framework.config.js"), logLevel: "silent", build: { outDir } });
      expect(existsSync(path.join(outDir, "index2.js"))).toBe(true);
      expect(readFileSync(path.join(outDir, "index2.js"), "utf8")).toContain("checked");
    } finally {
      for (const [name, value] of [["VELORIN_FRAMEWORK_MODULE", saved.module], ["VELORIN_CACHE", saved.cache]]) {
        if (value === undefined) delete process.env[name];
        else process.env[name] = value;
      }
    }
  }, 60_000);
});
