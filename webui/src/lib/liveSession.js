// The Live link and the page's Live commands over it for the page's mode:
// the native side's in plug-in mode, the preview set's otherwise.
import { createPreviewSet, tracksWanted } from "../preview/previewSet.js";
import { createLiveCommands } from "./liveCommands.js";
import { createPluginLink, createPreviewLink } from "./liveLink.js";

export function createLiveSession(mode, client, query) {
  const link = mode === "plugin"
    ? createPluginLink(client.call)
    : createPreviewLink(createPreviewSet(tracksWanted(query.tracks)).run);
  return { link, commands: createLiveCommands(link) };
}
