// What the placeholder page checks of the page contract when it runs in the
// editor: the native side registered what the page relies on and answers it.

export const nativeFunctionNames = [
  "velorinGetInfo", "velorinSetScope", "velorinSetAnalyser", "velorinGetPeers",
  "velorinSetReference", "velorinSnapshots", "velorinSnapshotCapture", "velorinSimSnapshots",
  "velorinSnapshotDelete", "velorinSnapshotRename", "velorinSetName", "velorinSettings",
  "velorinDebug", "velorinLive", "velorinResetStats", "velorinKeyCapture",
];

/** Parameter relays by kind: every parameter but "simulate" has one. */
export const relayCounts = { __juce__sliders: 11, __juce__toggles: 19, __juce__comboBoxes: 4 };

const listOf = (data, key) => (data != null && Array.isArray(data[key]) ? data[key] : []);

/**
 * The checks, in the order the page shows them: { label, ok }, ok being
 * undefined while an answer is still awaited.
 */
export function checkContract({ styleApplied, module, initialisationData, info, peers, navigation }) {
  const version = listOf(initialisationData, "velorinVersion")[0];
  const functions = listOf(initialisationData, "__juce__functions");
  const relayKinds = Object.entries(relayCounts);
  const pending = (value, test) => (value === undefined ? undefined : test(value));

  return [
    { label: "Style sheet applied", ok: styleApplied },
    { label: "Framework module imported", ok: pending(module, (m) => typeof m?.getNativeFunction === "function") },
    {
      label: "16 native functions registered",
      ok: functions.length === nativeFunctionNames.length && nativeFunctionNames.every((n) => functions.includes(n)),
    },
    {
      label: "34 parameter relays, none for simulate",
      ok: relayKinds.every(([key, count]) => listOf(initialisationData, key).length === count)
        && relayKinds.every(([key]) => !listOf(initialisationData, key).includes("simulate")),
    },
    { label: "Version passed as initialisation data", ok: typeof version === "string" && version.length > 0 },
    {
      label: "velorinGetInfo answered",
      ok: pending(info, (i) => i !== null && i.name === "Velorin" && i.version === version && i.format.length > 0),
    },
    {
      label: "velorinGetPeers answered",
      ok: pending(peers, (p) => p !== null && p.self.id > 0 && p.self.name.length > 0),
    },
    { label: "Navigation elsewhere refused", ok: navigation },
  ];
}

/** "ok" when every check passed, "failed" when one failed, else "pending". */
export function contractStatus(checks) {
  if (checks.some((c) => c.ok === false)) return "failed";
  return checks.every((c) => c.ok === true) ? "ok" : "pending";
}
