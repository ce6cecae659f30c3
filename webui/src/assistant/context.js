// The text the model gets about the page at the moment a message is sent:
// the set, the Harmony card's key and scale, and the detected key.
import { normaliseKey, scaleById } from "../music/harmony.js";
import { PITCH_CLASS_NAMES } from "../music/notes.js";
import { describeSet } from "../lib/setModel.js";

const keyName = (key) => PITCH_CLASS_NAMES[normaliseKey(key)];

/** `harmony` is {key, scaleId}; `detected` is {key, scaleId, source} or undefined. */
export function assistantContext(set, target, harmony, detected) {
  const key = normaliseKey(harmony.key);
  const scale = scaleById(harmony.scaleId);
  const card = `The Harmony card is set to ${keyName(key)} ${scale.name.toLowerCase()} (key ${key}, scale "${scale.id}")`;
  const heard = detected ? `; the key detector says ${keyName(detected.key)} ${detected.scaleId} (${detected.source})` : "";
  return `${describeSet(set, target)}\n${card}${heard}.`;
}
