// Float arrays come from the native side as Base64 of their 32-bit IEEE bytes
// in memory order (little-endian).

/** The floats in `text`, or undefined for a value that is not text, empty text or bad Base64. */
export function decodeFloat32Base64(text) {
  if (typeof text !== "string" || text.length === 0) return undefined;
  let binary;
  try {
    binary = atob(text);
  } catch {
    return undefined;
  }
  const count = Math.floor(binary.length / 4);
  const bytes = new Uint8Array(count * 4);
  for (let i = 0; i < bytes.length; i += 1) bytes[i] = binary.charCodeAt(i);
  const view = new DataView(bytes.buffer);
  return Float32Array.from({ length: count }, (_, i) => view.getFloat32(i * 4, true));
}

/** Whether decodeFloat32Base64 would give floats for `text`, without making them. */
export function isFloat32Base64(text) {
  if (typeof text !== "string" || text.length === 0) return false;
  try {
    atob(text);
    return true;
  } catch {
    return false;
  }
}
