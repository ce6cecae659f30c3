// What the Live link answers in preview mode, as the native side would send it.

const remoteScripts = "C:\\Users\\you\\Documents\\Ableton\\User Library\\Remote Scripts";

export const cannedStatusReply = Object.freeze({
  connected: true,
  status: "connected",
  liveVersion: "12.1",
  remoteVersion: "0.8.0",
  bundledVersion: "0.8.0",
  installedVersion: "0.8.0",
  installed: true,
  scriptDir: remoteScripts,
  defaultScriptDir: remoteScripts,
  port: 9879,
  lastError: "",
  platform: "windows",
});

const device = (name, index) =>
  name === "Velorin"
    ? { index, name, class_name: "PluginDevice", active: true, velorin: true }
    : { index, name, class_name: "Eq8", active: true, velorin: false };

const track = (index, name, colour, type, devices, kind = "track") => ({
  index, kind, name, colour, muted: false, soloed: false, volume: 0.85, pan: 0,
  devices: devices.map(device), ...(type ? { type } : {}),
});

export const cannedTestReply = Object.freeze({
  ok: true,
  rttMs: 7,
  error: "",
  hello: { bridge: "VelorinLive", version: "0.8.0", port: 9879, live_version: "12.1.5" },
  session: { live_version: "12.1.5", tempo: 124, signature_numerator: 4, signature_denominator: 4, is_playing: true },
  tracks: {
    tracks: [
      track(0, "Kick", "#ff6b35", "midi", ["Drum Rack", "Velorin"]),
      track(1, "Bass", "#7c9bff", "midi", ["Operator", "EQ Eight", "Velorin"]),
      track(2, "Pads", "#c86dd7", "midi", ["Wavetable"]),
      track(3, "Vocal", "#ffd166", "audio", ["Compressor", "Reverb"]),
    ],
    returns: [track(0, "A Reverb", "#888888", undefined, ["Hybrid Reverb"], "return")],
    master: track(-1, "Main", "#888888", undefined, ["Velorin", "Limiter"], "master"),
  },
});

export const cannedFindReply = Object.freeze({
  ok: true,
  best: "Bass",
  confident: true,
  samples: 32,
  candidates: [
    { index: 1, name: "Bass", score: 0.91 },
    { index: -1, name: "Main", score: 0.41 },
    { index: 0, name: "Kick", score: 0.12 },
  ],
  error: "",
});
