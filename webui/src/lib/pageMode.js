// The page runs inside the editor's browser (plug-in mode) or in a plain
// browser (preview mode). The choice is made once, at load, before the
// framework's page module is imported: that module creates a stand-in backend
// when it finds none, and from then on every browser would look like the
// editor's. So nothing may import it statically.

/** "plugin" when the native integration has defined window.__JUCE__.backend, else "preview". */
export function decidePageMode(win) {
  const juce = win == null ? undefined : win.__JUCE__;
  const isObject = (value) => value !== null && typeof value === "object";
  return isObject(juce) && isObject(juce.backend) ? "plugin" : "preview";
}

/**
 * The address of the framework's module, "index2.js" beside the page script.
 * The script lies in assets/; the editor serves every path by its last
 * segment, so assets/index2.js reaches the module.
 */
export function frameworkModuleAddress(scriptUrl) {
  const address = String(scriptUrl).replace(/[?#].*$/, "");
  return address.slice(0, address.lastIndexOf("/") + 1) + "index2.js";
}
