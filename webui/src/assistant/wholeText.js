// Text the page sends to the assistant service must be whole characters:
// JSON spells a lone half of a surrogate pair as an escape, and the service
// refuses a body that holds one.

const pairOrHalf = /[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g;

/** The text with every half of a surrogate pair that stands alone made U+FFFD. */
export const wholeText = (text) => text.replace(pairOrHalf, (found) => (found.length === 2 ? found : "\uFFFD"));

/** The first `limit` UTF-16 units of the text, one fewer when the cut would split a surrogate pair. */
export function cutText(text, limit) {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit);
}
