// A stand-in for the editor's side of the web view. Its init script defines
// window.__JUCE__ as the framework's native integration does (postMessage,
// the backend with its event listeners, the initialisation data), and routes
// what the page posts to Node: native-function calls are answered from a
// table of handlers, and the test pushes the events.

import { settingsPath } from "../userFolders.js";

/** The call a handler returns to leave a call unanswered for ever. */
export const noReply = Symbol("no reply");

function initScript(initialisationData) {
  return `(() => {
    window.__JUCE__ = { postMessage: (message) => window.__velorinNative(message) };
    class Backend {
      constructor() { this.listeners = new Map(); this.next = 0; }
      addEventListener(eventId, fn) {
        if (!this.listeners.has(eventId)) this.listeners.set(eventId, new Map());
        const id = this.next++;
        this.listeners.get(eventId).set(id, fn);
        return [eventId, id];
      }
      removeEventListener([eventId, id]) { this.listeners.get(eventId)?.delete(id); }
      emitEvent(eventId, object) { window.__JUCE__.postMessage(JSON.stringify({ eventId, payload: object })); }
      emitByBackend(eventId, object) {
        for (const fn of [...(this.listeners.get(eventId)?.values() ?? [])]) fn(JSON.parse(object));
      }
    }
    window.__JUCE__.backend = new Backend();
    window.__JUCE__.initialisationData = ${JSON.stringify(initialisationData)};
  })();`;
}

export const standInInfo = { name: "Velorin", company: "Ombrafex", version: "0.1.0", format: "VST3", host: "Unknown" };

const notAvailable = () => ({ ok: false, error: "This function is not available yet." });

const settingsDefaults = { apiKey: "", model: "claude-sonnet-5", assistantName: "Syrra" };

/**
 * "velorinSettings" over a settings file held in memory: "set" replaces the
 * keys the argument holds, anything else only reads; the reply carries the
 * three values (defaults for keys never stored) and the file's path.
 */
export function createSettingsStandIn(path = settingsPath) {
  const stored = {};
  function handler(argument) {
    const a = argument !== null && typeof argument === "object" ? argument : {};
    for (const key of Object.keys(settingsDefaults)) if (a.action === "set" && Object.hasOwn(a, key)) stored[key] = a[key];
    const values = Object.keys(settingsDefaults).map((key) => [key, Object.hasOwn(stored, key) ? stored[key] : settingsDefaults[key]]);
    return { ...Object.fromEntries(values), path };
  }
  return { stored, handler };
}

/**
 * Installs the stand-in on a browser context. `handlers` maps function names
 * to (argument) => reply (a value, a promise or noReply); the rest answer as
 * not available ("velorinSettings" keeps its values in memory unless a
 * handler is given). Returns the calls seen, the settings stand-in and the
 * means to push events.
 */
export async function installNativeStandIn(context, { handlers = {}, version = "0.1.0" } = {}) {
  const calls = [];
  const settings = createSettingsStandIn();
  const answers = {
    velorinGetInfo: () => standInInfo,
    velorinSettings: settings.handler,
    velorinGetPeers: () => ({ peers: [], refPeer: "", self: { id: 1, name: "Velorin 1", colour: "#FF9A3C" } }),
    ...handlers,
  };
  const functions = ["velorinGetInfo", "velorinGetPeers", "velorinSetName", "velorinKeyCapture", "velorinSettings",
    "velorinLive", "velorinDebug", ...Object.keys(handlers)];

  await context.exposeBinding("__velorinNative", async ({ page }, message) => {
    const { eventId, payload } = JSON.parse(message);
    if (eventId !== "__juce__invoke") return;
    const argument = payload.params[0];
    calls.push({ name: payload.name, argument });
    const result = await (answers[payload.name] ?? notAvailable)(argument);
    if (result === noReply) return;
    await page.evaluate(
      ([promiseId, reply]) => window.__JUCE__.backend.emitByBackend("__juce__complete", JSON.stringify({ promiseId, result: reply })),
      [payload.resultId, result ?? null],
    );
  });
  await context.addInitScript(initScript({
    __juce__platform: ["linux"],
    __juce__functions: [...new Set(functions)],
    __juce__registeredGlobalEventIds: [],
    __juce__sliders: [],
    __juce__toggles: [],
    __juce__comboBoxes: [],
    velorinVersion: [version],
  }));

  return {
    calls,
    settings,
    /** Pushes one event to the page, as the editor's emitEventIfBrowserIsVisible does. */
    emit(page, eventId, payload) {
      return page.evaluate(
        ([id, json]) => window.__JUCE__.backend.emitByBackend(id, json),
        [eventId, JSON.stringify(payload)],
      );
    },
  };
}
