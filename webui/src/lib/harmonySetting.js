// The Harmony card's key and scale, kept in local storage. What is read back
// goes through the music module's reader, which takes only a whole key 0-11.
import { DEFAULT_HARMONY, HARMONY_STORAGE_KEY, harmonySettingFromStorage } from "../music/harmonySetting.js";

export function loadHarmony(storage) {
  try {
    return harmonySettingFromStorage(storage?.getItem(HARMONY_STORAGE_KEY) ?? "null");
  } catch {
    return { ...DEFAULT_HARMONY };
  }
}

export function storeHarmony(storage, harmony) {
  try {
    storage?.setItem(HARMONY_STORAGE_KEY, JSON.stringify(harmony));
  } catch {
    // Kept for this page only.
  }
}
