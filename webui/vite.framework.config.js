// Bundles the framework's page-side module (index.js, which imports a second
// file) into the single file index2.js that the page imports at run time.
// VELORIN_FRAMEWORK_MODULE names the framework's index.js; without it, the
// one in the tree that scripts/setup.sh unpacked.
import path from "node:path";
import { defineConfig } from "vite";
import { frameworkModule, setupCache } from "./tools/frameworkModule.js";

const entry = frameworkModule();
if (!entry) {
  throw new Error(
    `The framework's page module (index.js) was not found: run scripts/setup.sh, which unpacks the framework into ${setupCache()}, ` +
      "or set VELORIN_FRAMEWORK_MODULE to the file.",
  );
}

export default defineConfig({
  publicDir: false,
  logLevel: "warn",
  build: {
    outDir: path.resolve(import.meta.dirname, "dist"),
    emptyOutDir: false,
    copyPublicDir: false,
    lib: { entry: path.resolve(entry), formats: ["es"], fileName: () => "index2.js" },
    rolldownOptions: {
      // No comments naming each part by its path on the building machine.
      experimental: { attachDebugInfo: "none" },
      // The module's eval serves Android only; the warning says nothing here.
      onLog(level, log, handler) {
        if (log.code !== "EVAL") handler(level, log);
      },
    },
  },
});
