// The page's client of the Live link: one function per action of the native
// function "velorinLive", each answering the normalised reply or undefined.
// In preview mode nothing is called and the canned answers stand in.
import { cannedFindReply, cannedStatusReply, cannedTestReply } from "../preview/cannedLink.js";
import {
  normaliseCommandReply,
  normaliseFindResult,
  normaliseLinkStatus,
  normaliseTestResult,
} from "./linkReplies.js";

export const previewCommandDelayMs = 40;
export const previewFindDelayMs = 1200;

const after = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The client in plug-in mode; `call` is the native client's call (undefined on any failure). */
export function createPluginLink(call) {
  const live = (argument) => call("velorinLive", argument);
  return {
    linkStatus: async () => normaliseLinkStatus(await live({ action: "status" })),
    linkPing: async () => normaliseLinkStatus(await live({ action: "ping" })),
    linkInstall: async (folder) => normaliseLinkStatus(await live({ action: "install", dir: folder })),
    linkSetPort: async (port) => normaliseLinkStatus(await live({ action: "setPort", port })),
    linkTest: async () => normaliseTestResult(await live({ action: "test" })),
    linkCommand: async (type, params = {}) => normaliseCommandReply(await live({ action: "command", type, params })),
    linkFindTrack: async () => normaliseFindResult(await live({ action: "findTrack" })),
  };
}

/** The client in preview mode; `interpret(type, params)` answers a Live command or throws. */
export function createPreviewLink(interpret) {
  const status = (extra = {}) => normaliseLinkStatus({ ...cannedStatusReply, ...extra });
  return {
    linkStatus: async () => status(),
    linkPing: async () => status(),
    linkInstall: async () => status({ installOk: true, installError: "" }),
    linkSetPort: async (port) => status({ port }),
    linkTest: async () => normaliseTestResult(cannedTestReply),
    async linkCommand(type, params = {}) {
      await after(previewCommandDelayMs);
      try {
        return { ok: true, rttMs: previewCommandDelayMs, error: "", result: interpret(type, params) };
      } catch (error) {
        return { ok: false, rttMs: previewCommandDelayMs, error: error instanceof Error ? error.message : String(error), result: undefined };
      }
    },
    async linkFindTrack() {
      await after(previewFindDelayMs);
      return normaliseFindResult(cannedFindReply);
    },
  };
}
