// A tool result cut at its length limit is no longer JSON, but the model
// still read everything before the cut: what it holds up to its last closing
// bracket is what the model saw whole.

/**
 * The value of a JSON text cut short, as far as it goes: the text up to its
 * last closing bracket outside a string, with the brackets still open there
 * closed; undefined when not even one bracket closes.
 */
export function parseCutJson(text) {
  const open = [];
  let inString = false;
  let escaped = false;
  let end = -1;
  let closers = "";
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c === "\\") escaped = true;
      else if (c === "\"") inString = false;
    } else if (c === "\"") {
      inString = true;
    } else if (c === "{" || c === "[") {
      open.push(c === "{" ? "}" : "]");
    } else if (c === "}" || c === "]") {
      open.pop();
      end = i;
      closers = [...open].reverse().join("");
    }
  }
  if (end < 0) return undefined;
  try {
    return JSON.parse(text.slice(0, end + 1) + closers);
  } catch {
    return undefined;
  }
}
