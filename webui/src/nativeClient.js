// The page's road to the native side: the native functions of the framework's
// page module, loaded only in plug-in mode. Every call that fails or cannot be
// made yields undefined, so callers keep what they had.
import { frameworkModuleAddress } from "./pageMode.js";

/** Resolves to the framework's module in plug-in mode, to null otherwise or when it fails to load. */
export function loadFrameworkModule(mode, scriptUrl) {
  if (mode !== "plugin") return Promise.resolve(null);
  return import(/* @vite-ignore */ frameworkModuleAddress(scriptUrl)).catch((error) => {
    console.error("The framework's page module did not load:", error);
    return null;
  });
}

export function createNativeClient(modulePromise, win) {
  return {
    module: modulePromise,

    /** The reply of a native function, or undefined when there is none. */
    async call(name, argument = {}) {
      const module = await modulePromise;
      if (module === null) return undefined;
      try {
        return await module.getNativeFunction(name)(argument);
      } catch (error) {
        console.error(`${name} failed:`, error);
        return undefined;
      }
    },

    /** The first value the native side put under `key` in its initialisation data. */
    initialisationValue(key) {
      const data = win?.__JUCE__?.initialisationData;
      const list = data == null ? undefined : data[key];
      return Array.isArray(list) && list.length > 0 ? list[0] : undefined;
    },
  };
}
