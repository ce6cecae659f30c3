// The address's query keys that set the page's starting values, read once at load.

const keys = ["theme", "version", "format", "kind", "tracks", "target", "demo"];

/** Each known key's text, or undefined when the query lacks it. */
export function readPageQuery(search) {
  const params = new URLSearchParams(search ?? "");
  return Object.fromEntries(keys.map((k) => [k, params.get(k) ?? undefined]));
}
