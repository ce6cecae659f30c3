// The page's road to the native side: the native functions of the framework's
// page module, loaded only in plug-in mode, the initialisation data and the
// two events. A call that cannot be made yields undefined; `call` also turns
// a failed call into undefined, so its callers keep what they had.
import { frameworkModuleAddress } from "./pageMode.js";

/** Resolves to the framework's module in plug-in mode, to null otherwise or when it fails to load. */
export function loadFrameworkModule(mode, scriptUrl) {
  if (mode !== "plugin") return Promise.resolve(null);
  return import(/* @vite-ignore */ frameworkModuleAddress(scriptUrl)).catch((error) => {
    console.error("The framework's page module did not load:", error);
    return null;
  });
}

const backendOf = (win) => {
  const backend = win?.__JUCE__?.backend;
  return backend !== null && typeof backend === "object" ? backend : undefined;
};

/**
 * The native client over a module promise (from loadFrameworkModule) and the
 * window whose __JUCE__ the native integration defined.
 */
export function createNativeClient(modulePromise, win) {
  /** The reply of a native function; undefined without the module; rejects when the call fails. */
  async function callNative(name, argument = {}) {
    const module = await modulePromise;
    if (module == null) return undefined;
    return module.getNativeFunction(name)(argument);
  }

  /** The reply of a native function, or undefined when there is none or the call failed. */
  async function call(name, argument = {}) {
    try {
      return await callNative(name, argument);
    } catch (error) {
      console.error(`${name} failed:`, error);
      return undefined;
    }
  }

  return {
    module: modulePromise,
    callNative,
    call,

    /** The first value the native side put under `key` in its initialisation data. */
    initialisationValue(key) {
      const data = win?.__JUCE__?.initialisationData;
      const list = data == null ? undefined : data[key];
      return Array.isArray(list) && list.length > 0 ? list[0] : undefined;
    },

    /**
     * Listens to a native event; returns the removal (a no-op without a
     * backend). The removal also silences the handler itself: the framework's
     * backend does not always take a listener back.
     */
    subscribe(eventName, handler) {
      const backend = backendOf(win);
      if (backend === undefined || typeof backend.addEventListener !== "function") return () => {};
      let listening = true;
      const token = backend.addEventListener(eventName, (payload) => {
        if (listening) handler(payload);
      });
      return () => {
        listening = false;
        backend.removeEventListener?.(token);
      };
    },

    /** One line for the editor's trace; nobody waits for it. */
    traceLine(line) {
      call("velorinDebug", { action: "trace", line: String(line) });
    },
  };
}
