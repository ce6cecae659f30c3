// The page's copy of the assistant settings: from any reply, from local
// storage in preview mode, from "velorinSettings" in plug-in mode.
import { describe, expect, it } from "vitest";
import {
  defaultAssistantSettings,
  loadAssistantSettings,
  modelLabel,
  normaliseAssistantSettings,
  saveAssistantSettings,
} from "../../src/assistant/settings.js";
import { settingsPath } from "../userFolders.js";

const defaults = { apiKey: "", model: "claude-sonnet-5", assistantName: "Syrra", path: "" };

/** Local storage over a Map; `broken` makes every access throw. */
function memoryStorage(entries = {}, { broken = false } = {}) {
  const map = new Map(Object.entries(entries));
  const check = () => {
    if (broken) throw new Error("storage unavailable");
  };
  return {
    map,
    getItem: (k) => (check(), map.has(k) ? map.get(k) : null),
    setItem: (k, v) => (check(), map.set(k, String(v))),
  };
}

/** A native client whose "velorinSettings" answers `reply(argument)`. */
function nativeClient(reply) {
  const calls = [];
  return { calls, call: async (name, argument) => (calls.push([name, argument]), reply(argument)) };
}

describe("normaliseAssistantSettings", () => {
  it.each([
    ["nothing", undefined, defaults],
    ["a list", ["sk"], defaults],
    ["empty model and name", { apiKey: "sk-1", model: "", assistantName: "", path: "/p" }, { apiKey: "sk-1", model: "claude-sonnet-5", assistantName: "Syrra", path: "/p" }],
    ["wrong types", { apiKey: 5, model: 7, assistantName: null, path: {} }, defaults],
    ["a model the page does not offer", { model: "claude-next" }, { ...defaults, model: "claude-next" }],
  ])("%s", (_, value, expected) => {
    expect(normaliseAssistantSettings(value)).toEqual(expected);
  });

  it.each([
    ["claude-opus-5", "Opus 5"],
    ["claude-haiku-4-5-20251001", "Haiku 4.5"],
    ["claude-next", "claude-next"],
  ])("labels %s as %s", (id, label) => {
    expect(modelLabel(id)).toBe(label);
  });
});

describe("in preview mode", () => {
  it.each([
    ["no entry", memoryStorage(), defaults],
    ["bad JSON", memoryStorage({ "velorin.settings": "{oops" }), defaults],
    ["unreadable storage", memoryStorage({}, { broken: true }), defaults],
    ["a stored key", memoryStorage({ "velorin.settings": '{"apiKey":"sk-9","assistantName":"Ada"}' }), { ...defaults, apiKey: "sk-9", assistantName: "Ada" }],
  ])("loads %s", async (_, storage, expected) => {
    expect(await loadAssistantSettings("preview", undefined, storage)).toEqual(expected);
  });

  it("merges a save into what is stored", async () => {
    const storage = memoryStorage({ "velorin.settings": '{"apiKey":"sk-9","assistantName":"Ada"}' });
    const saved = await saveAssistantSettings("preview", undefined, storage, { model: "claude-opus-5" });
    expect(saved).toEqual({ ...defaults, apiKey: "sk-9", assistantName: "Ada", model: "claude-opus-5" });
    expect(JSON.parse(storage.map.get("velorin.settings"))).toMatchObject({ apiKey: "sk-9", model: "claude-opus-5" });
  });

  it("answers a save that cannot be stored with the merged settings", async () => {
    const saved = await saveAssistantSettings("preview", undefined, memoryStorage({}, { broken: true }), { apiKey: "sk-1" });
    expect(saved).toEqual({ ...defaults, apiKey: "sk-1" });
    expect(defaultAssistantSettings.apiKey).toBe("");
  });
});

describe("in plug-in mode", () => {
  it("loads with the get action, and defaults when there is no reply", async () => {
    const client = nativeClient(() => ({ apiKey: "sk-2", model: "claude-opus-5", assistantName: "Syrra", path: settingsPath }));
    expect(await loadAssistantSettings("plugin", client)).toEqual({
      apiKey: "sk-2", model: "claude-opus-5", assistantName: "Syrra", path: settingsPath,
    });
    expect(client.calls).toEqual([["velorinSettings", { action: "get" }]]);
    expect(await loadAssistantSettings("plugin", nativeClient(() => undefined))).toEqual(defaults);
  });

  it("saves with the set action and answers the stored settings", async () => {
    const client = nativeClient((a) => ({ ...a, action: undefined, path: "/p" }));
    const saved = await saveAssistantSettings("plugin", client, undefined, { apiKey: "sk-3", model: "m", assistantName: "N" });
    expect(client.calls).toEqual([["velorinSettings", { action: "set", apiKey: "sk-3", model: "m", assistantName: "N" }]]);
    expect(saved).toEqual({ apiKey: "sk-3", model: "m", assistantName: "N", path: "/p" });
  });

  it.each([
    ["the native side's error", "Could not save /p/settings.json: Not a directory", "Could not save /p/settings.json: Not a directory"],
    ["a general sentence when the error is missing", undefined, "The settings were not saved."],
    ["a general sentence when the error is no text", 5, "The settings were not saved."],
  ])("rejects a reply that says the file was not written, with %s", async (_, error, message) => {
    // The reply still carries the values sent, as held in memory only.
    const client = nativeClient((a) => ({ apiKey: a.apiKey, model: "m", assistantName: "N", path: "/p/settings.json", ok: false, error }));
    await expect(saveAssistantSettings("plugin", client, undefined, { apiKey: "sk-3" })).rejects.toThrow(new Error(message));
  });

  it.each([undefined, null, "saved", ["sk-3"]])("takes a reply of %j as a failed save", async (reply) => {
    await expect(saveAssistantSettings("plugin", nativeClient(() => reply), undefined, { apiKey: "sk-3" })).rejects.toThrow(
      "The settings were not saved",
    );
  });
});
