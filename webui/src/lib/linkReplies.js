// The Live link's replies as the page keeps them: the link status, the
// tracks and devices of a test, find my track and one Live command. A field
// of the wrong type takes its default.
import { fallbackColour, finite, isObject, text } from "./replies.js";

const objectOr = (value) => (isObject(value) ? value : {});
const listOf = (value, normalise) => (Array.isArray(value) ? value.map(normalise).filter(Boolean) : []);

/** LinkStatus; undefined when the reply is not an object. */
export function normaliseLinkStatus(reply) {
  if (!isObject(reply)) return undefined;
  const status = {
    connected: Boolean(reply.connected),
    status: reply.status ?? "disconnected",
    liveVersion: text(reply.liveVersion, ""),
    remoteVersion: text(reply.remoteVersion, ""),
    bundledVersion: text(reply.bundledVersion, ""),
    installedVersion: text(reply.installedVersion, ""),
    installed: Boolean(reply.installed),
    scriptDir: text(reply.scriptDir, ""),
    defaultScriptDir: text(reply.defaultScriptDir, ""),
    port: finite(reply.port, 9879),
    lastError: text(reply.lastError, ""),
    platform: reply.platform === "macos" ? "macos" : "windows",
  };
  if (typeof reply.installOk === "boolean") status.installOk = reply.installOk;
  if (typeof reply.installError === "string") status.installError = reply.installError;
  return status;
}

/** LinkDevice; undefined for a value that is not an object. */
export function normaliseLinkDevice(device) {
  if (!isObject(device)) return undefined;
  return {
    index: finite(device.index, 0),
    name: text(device.name, ""),
    className: text(device.class_name, ""),
    active: device.active !== false,
    velorin: Boolean(device.velorin),
  };
}

/** LinkTrack; undefined for a value that is not an object. */
export function normaliseLinkTrack(track) {
  if (!isObject(track)) return undefined;
  const kept = {
    index: finite(track.index, 0),
    kind: text(track.kind, "track"),
    name: text(track.name, ""),
    colour: text(track.colour, fallbackColour),
    muted: Boolean(track.muted),
    soloed: Boolean(track.soloed),
    volume: finite(track.volume, 0),
    pan: finite(track.pan, 0),
    devices: listOf(track.devices, normaliseLinkDevice),
  };
  if (typeof track.type === "string") kept.type = track.type;
  return kept;
}

/** LinkTestResult from a test reply or a failed command reply; undefined for no reply. */
export function normaliseTestResult(reply) {
  if (!isObject(reply)) return undefined;
  const session = objectOr(reply.session);
  const hello = objectOr(reply.hello);
  const tracks = objectOr(reply.tracks);
  return {
    ok: Boolean(reply.ok),
    rttMs: finite(reply.rttMs, 0),
    error: text(reply.error, ""),
    liveVersion: text(session.live_version, text(hello.live_version, "")),
    tempo: finite(session.tempo, 0),
    sigNum: finite(session.signature_numerator, 4),
    sigDen: finite(session.signature_denominator, 4),
    playing: Boolean(session.is_playing),
    tracks: listOf(tracks.tracks, normaliseLinkTrack),
    returns: listOf(tracks.returns, normaliseLinkTrack),
    master: normaliseLinkTrack(tracks.master),
  };
}

/** FindTrackResult; undefined for no reply. */
export function normaliseFindResult(reply) {
  if (!isObject(reply)) return undefined;
  return {
    ok: Boolean(reply.ok),
    best: text(reply.best, ""),
    confident: Boolean(reply.confident),
    samples: finite(reply.samples, 0),
    candidates: listOf(reply.candidates, (c) =>
      isObject(c) ? { name: text(c.name, ""), score: finite(c.score, 0) } : undefined,
    ),
    error: text(reply.error, ""),
  };
}

/** One Live command's reply {ok, rttMs, error, result}; undefined for no reply. */
export function normaliseCommandReply(reply) {
  if (!isObject(reply)) return undefined;
  return { ok: Boolean(reply.ok), rttMs: finite(reply.rttMs, 0), error: text(reply.error, ""), result: reply.result };
}
