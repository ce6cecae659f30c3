// The page of tests/browser/flows built beside the framework's module of a
// built page, so that it runs in either mode.
import { copyFileSync, existsSync } from "node:fs";
import path from "node:path";

const webui = path.resolve(import.meta.dirname, "..", "..");

/** Builds the flows page into `work`/flows; `pageDir` is the built page whose index2.js it borrows. */
export async function builtFlowsPage(work, pageDir) {
  const { build } = await import("vite");
  const outDir = path.join(work, "flows");
  const testEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({
      root: path.join(webui, "tests", "browser", "flows"),
      configFile: path.join(webui, "vite.config.js"),
      logLevel: "silent",
      build: { outDir, emptyOutDir: true },
    });
  } finally {
    process.env.NODE_ENV = testEnv;
  }
  const framework = path.join(pageDir, "index2.js");
  if (existsSync(framework)) copyFileSync(framework, path.join(outDir, "index2.js"));
  return outDir;
}
