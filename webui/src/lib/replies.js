// The page's view of the native side's replies. Every field tolerates a value
// of the wrong type: the default stands instead.

export const text = (value, fallback) => (typeof value === "string" ? value : fallback);
export const finite = (value, fallback) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);
export const isObject = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

/** PluginInfo as the page keeps it; undefined when the reply is not an object. */
export function normaliseInfo(reply) {
  if (!isObject(reply)) return undefined;
  return {
    name: text(reply.name, ""),
    company: text(reply.company, ""),
    version: text(reply.version, ""),
    format: text(reply.format, ""),
    host: text(reply.host, ""),
  };
}

export const fallbackColour = "#888888";

/** One peer entry, or undefined when it is not an object with a text name. */
export function normalisePeer(entry) {
  if (!isObject(entry) || typeof entry.name !== "string") return undefined;
  return { id: finite(entry.id, 0), name: entry.name, colour: text(entry.colour, fallbackColour) };
}

/** PeersReply as the page keeps it; undefined when the reply is not an object. */
export function normalisePeers(reply) {
  if (!isObject(reply)) return undefined;
  const peers = Array.isArray(reply.peers) ? reply.peers.map(normalisePeer).filter(Boolean) : [];
  return {
    self: normalisePeer(reply.self) ?? { id: 0, name: "Velorin", colour: fallbackColour },
    peers,
    refPeer: text(reply.refPeer, ""),
  };
}
