// The page of tests/browser/flows built beside the framework's module of a
// built page, so that it runs in either mode, and both pages served.
import { copyFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { builtPage, servePage } from "./harness.js";

const webui = path.resolve(import.meta.dirname, "..", "..");

/** Builds the flows page into `work`/flows; `pageDir` is the built page whose index2.js it borrows. */
async function builtFlowsPage(work, pageDir) {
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

/** The built page and the flows page, each on its own loopback server; close() ends both. */
export async function servePageAndFlows() {
  const work = mkdtempSync(path.join(os.tmpdir(), "velorin-flows-"));
  const pageDir = await builtPage(work);
  const page = await servePage(pageDir);
  const flows = await servePage(await builtFlowsPage(work, pageDir));
  return {
    page,
    flows,
    close() {
      page.close();
      flows.close();
      rmSync(work, { recursive: true, force: true });
    },
  };
}
