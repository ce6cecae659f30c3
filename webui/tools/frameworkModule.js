// Where the framework's page module (index.js) is, for the build of index2.js
// and the browser tests: the file VELORIN_FRAMEWORK_MODULE names (the CMake
// build names its own), else the one in the framework tree that
// scripts/setup.sh unpacks into its cache folder, so that `npm run build`
// works as it is.
import { existsSync, readdirSync } from "node:fs";
import os from "node:os";
import path from "node:path";

const inTree = path.join("modules", "juce_gui_extra", "native", "javascript", "index.js");

/** The cache folder as scripts/setup.sh chooses it. */
export function setupCache(env = process.env) {
  return env.VELORIN_CACHE || path.join(env.XDG_CACHE_HOME || path.join(env.HOME || os.homedir(), ".cache"), "velorin");
}

/**
 * The page module's path, or undefined when none is named or found. Of the
 * cache's trees only whole ones count (setup.sh marks them once unpacked);
 * of several, as checkouts with other patch sets leave, the last by name.
 */
export function frameworkModule(env = process.env) {
  if (env.VELORIN_FRAMEWORK_MODULE) return env.VELORIN_FRAMEWORK_MODULE;
  const cache = setupCache(env);
  const trees = existsSync(cache) ? readdirSync(cache).filter((name) => name.startsWith("juce-")).sort() : [];
  const whole = trees
    .map((name) => path.join(cache, name))
    .filter((tree) => existsSync(path.join(tree, ".velorin-unpacked")) && existsSync(path.join(tree, inTree)));
  return whole.length > 0 ? path.join(whole.at(-1), inTree) : undefined;
}
