// The page's copy of the assistant settings: the native side's settings file
// in plug-in mode, the browser's local storage in preview mode.
import { isObject, text } from "../lib/replies.js";
import { defaultModel } from "./runAssistant.js";
import { defaultAssistantName } from "./systemPrompt.js";

export const settingsStorageKey = "velorin.settings";

export const defaultAssistantSettings = Object.freeze({
  apiKey: "",
  model: defaultModel,
  assistantName: defaultAssistantName,
  path: "",
});

export const assistantModels = [
  { id: "claude-sonnet-5", label: "Sonnet 5", hint: "Quick and capable; the default" },
  { id: "claude-opus-5", label: "Opus 5", hint: "Slower, for long or subtle asks" },
  { id: "claude-haiku-4-5-20251001", label: "Haiku 4.5", hint: "Fastest and cheapest" },
];

/** The label of a model id; an id the page does not offer shows as it is. */
export const modelLabel = (id) => assistantModels.find((m) => m.id === id)?.label ?? id;

/** Settings from any value: texts kept, the rest defaulted; an empty model or name takes the default. */
export function normaliseAssistantSettings(value) {
  const v = isObject(value) ? value : {};
  return {
    apiKey: text(v.apiKey, ""),
    model: text(v.model, "") || defaultModel,
    assistantName: text(v.assistantName, "") || defaultAssistantName,
    path: text(v.path, ""),
  };
}

function storedSettings(storage) {
  try {
    return normaliseAssistantSettings(JSON.parse(storage?.getItem(settingsStorageKey) ?? "{}"));
  } catch {
    return { ...defaultAssistantSettings };
  }
}

/** The settings as stored; `client` is the native client, `storage` local storage (preview mode). */
export async function loadAssistantSettings(mode, client, storage) {
  if (mode !== "plugin") return storedSettings(storage);
  return normaliseAssistantSettings(await client.call("velorinSettings", { action: "get" }));
}

/**
 * Stores `changes` ({apiKey, model, assistantName}) and resolves to the
 * settings now in force. In plug-in mode a reply that is not a settings
 * object, or one that says the file was not written ("ok": false), is a
 * failed save: it rejects with the reply's error, so nothing shown changes.
 * Such a reply still carries the values sent, but they would be gone at the
 * next start.
 */
export async function saveAssistantSettings(mode, client, storage, changes) {
  if (mode !== "plugin") {
    const merged = normaliseAssistantSettings({ ...storedSettings(storage), ...changes });
    try {
      storage?.setItem(settingsStorageKey, JSON.stringify(merged));
    } catch {
      // Kept for this page only.
    }
    return merged;
  }
  const reply = await client.call("velorinSettings", { action: "set", ...changes });
  if (!isObject(reply)) throw new Error("The settings were not saved: the plug-in did not answer.");
  if (reply.ok === false) throw new Error(text(reply.error, "") || "The settings were not saved.");
  return normaliseAssistantSettings(reply);
}
