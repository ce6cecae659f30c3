// The Harmony card's key and scale, kept in local storage.

export const harmonyStorageKey = "velorin.harmony";
export const defaultHarmony = Object.freeze({ key: 9, scaleId: "minor" });

export function loadHarmony(storage) {
  try {
    const value = JSON.parse(storage?.getItem(harmonyStorageKey) ?? "null");
    const ok = value !== null && typeof value === "object" && typeof value.key === "number" && typeof value.scaleId === "string";
    return ok ? { key: value.key, scaleId: value.scaleId } : defaultHarmony;
  } catch {
    return defaultHarmony;
  }
}

export function storeHarmony(storage, harmony) {
  try {
    storage?.setItem(harmonyStorageKey, JSON.stringify(harmony));
  } catch {
    // Kept for this page only.
  }
}
