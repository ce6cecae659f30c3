// The page's music: pure functions of their settings, shared by the cards
// and the assistant's tools. No React, no I/O.
export * from "./notes.js";
export * from "./meter.js";
export * from "./harmony.js";
export * from "./progressions.js";
export * from "./voicing.js";
export * from "./harmonySetting.js";
export * from "./harmonyPlan.js";
export * from "./keys.js";
export * from "./arpeggio.js";
export * from "./drums.js";
export * from "./ramps.js";
export * from "./generatePlan.js";
