// A stand-in of the native function "velorinLive" with a Live set behind it,
// for the browser tests in plug-in mode. It answers as the editor, the
// bridge and the control-surface script do, with their texts; `live.up`
// says whether Live answers at all. Its set has the preview set's form, and
// its replies list devices, clips and scenes with the preview interpreter's
// entries. The rest is written here, since the script answers otherwise than
// the preview does: its error texts, its refusals (a clip on an audio track,
// a delete in an empty slot), get_clips of one track, the fired flag, the
// Velorin tag on devices and the session's own facts.

import {
  checkClipSeen, clipEntry, clipsEntry, deviceEntries, identityOf, nothingChanged, nothingDeleted, nothingWritten,
  sceneEntries, trackNamedById,
} from "../../src/preview/previewSet.js";
import { remoteScriptsDir } from "../userFolders.js";

const notAnswering = (port) =>
  `Live is not answering on port ${port}. Is Live open with VelorinLive selected as a Control Surface?`;

const slotCount = 8;

function startingSet() {
  const empty = () => new Array(slotCount).fill(null);
  const withClip = (name, length) => {
    const slots = empty();
    slots[0] = { name, length, notes: [{ pitch: 60, start: 0, duration: 1, velocity: 100, mute: false }], playing: false, looping: true };
    return slots;
  };
  return [
    { name: "Drums <b>1</b>", type: "midi", colour: "#e05a47", devices: [["Drum Rack", "DrumGroupDevice"], ["Velorin", "PluginDevice"]], slots: withClip("Beat", 4) },
    { name: "Keys", type: "midi", colour: "#4fb0e0", devices: [["Electric", "LoungeLizard"]], slots: withClip("Chords", 8) },
    { name: "Voice", type: "audio", colour: "#8fd18f", devices: [], slots: empty() },
  ];
}

/** A fresh stand-in; `handler` answers velorinLive, the rest lets the test steer and look. */
export function createLiveStandIn({ tempo = 240 } = {}) {
  const live = {
    up: true,
    installed: true,
    port: 9879,
    scriptDir: remoteScriptsDir,
    lastError: "",
    installs: [],
    found: { ok: true, best: "Keys", confident: true, samples: 30, candidates: [{ index: 1, name: "Keys", score: 0.93 }], error: "" },
    tracks: startingSet(),
    commands: [],
  };
  const defaultDir = live.scriptDir;

  const status = () => ({
    connected: live.up, status: live.up ? "connected" : "disconnected", liveVersion: live.up ? "12.1.5" : "",
    remoteVersion: live.up ? "0.1.0" : "", bundledVersion: "0.1.0", installedVersion: live.installed ? "0.1.0" : "",
    installed: live.installed, scriptDir: live.scriptDir, defaultScriptDir: defaultDir, port: live.port,
    lastError: live.up ? "" : live.lastError, platform: "windows",
  });

  function trackAt(params, outcome = nothingChanged) {
    const named = trackNamedById(live.tracks, params, outcome);
    if (named) return named;
    const index = params.track_index ?? 0;
    const track = live.tracks[index];
    if (!track) throw new Error(`Track ${index} does not exist`);
    return track;
  }

  function slotAt(params, outcome = nothingChanged) {
    const track = trackAt(params, outcome);
    const slot = params.clip_index ?? 0;
    if (slot < 0 || slot >= track.slots.length) throw new Error(`Clip slot ${slot} does not exist on ${track.name}`);
    checkClipSeen(track, slot, params, outcome);
    return { track, slot };
  }

  function clipAt(params, outcome) {
    const { track, slot } = slotAt(params, outcome);
    const clip = track.slots[slot];
    if (!clip) throw new Error(`Slot ${slot} on ${track.name} has no clip`);
    return { track, slot, clip };
  }

  const script = {
    get_session_info: () => ({
      live_version: "12.1.5", tempo, signature_numerator: 4, signature_denominator: 4, is_playing: true,
      current_song_time: 0, track_count: live.tracks.length, scene_count: slotCount,
    }),
    get_tracks: () => ({
      tracks: live.tracks.map((t, index) => ({
        index, id: identityOf(t, "t"), kind: "track", name: t.name, colour: t.colour, muted: false, soloed: false, volume: 0.85, pan: 0,
        devices: deviceEntries(t).map((d) => ({ ...d, velorin: d.name.toLowerCase().includes("velorin") })),
        type: t.type,
      })),
      returns: [],
      master: { index: -1, kind: "master", name: "Main", colour: "#888888", muted: false, soloed: false, volume: 0.85, pan: 0, devices: [] },
    }),
    get_clips: (params) => {
      const named = trackNamedById(live.tracks, params, nothingChanged);
      const listed = named ? [[named, live.tracks.indexOf(named)]]
        : params.track_index === undefined ? live.tracks.map((t, i) => [t, i]) : [[trackAt(params), params.track_index]];
      return { tracks: listed.map(([t, index]) => clipsEntry(t, index)), scene_count: slotCount };
    },
    get_scenes: () => ({ scenes: sceneEntries(["Verse", "", "Chorus"]) }),
    get_locators: () => ({ locators: [{ name: "Drop", time: 32 }] }),
    get_clip_notes: (params) => {
      const { track, clip } = clipAt(params);
      return { track: track.name, clip: clip.name, length: clip.length, notes: clip.notes };
    },
    create_midi_clip: (params) => {
      const { track, slot } = slotAt(params, nothingWritten);
      if (track.type !== "midi") throw new Error(`${track.name} is not a MIDI track`);
      const old = track.slots[slot];
      if (old && params.replace !== true) throw new Error(`Slot ${slot} on ${track.name} already holds '${old.name}'`);
      track.slots[slot] = { name: params.name || "", length: params.length ?? 4, notes: params.notes ?? [], playing: false, looping: true };
      const made = track.slots[slot];
      return {
        track: track.name, track_id: identityOf(track, "t"), clip_index: slot, clip: made.name,
        clip_id: identityOf(made, "c"), length: made.length,
      };
    },
    delete_clip: (params) => {
      const { track, slot, clip } = clipAt(params, nothingDeleted);
      if (!("track_id" in params) && "track_name" in params && String(params.track_name) !== track.name) {
        throw new Error(`The track addressed is ${track.name}, not ${params.track_name}; nothing was deleted`);
      }
      if (!("clip_id" in params) && "name" in params && String(params.name) !== clip.name) {
        throw new Error(`Slot ${slot} on ${track.name} holds ${clip.name}, not ${params.name}; nothing was deleted`);
      }
      track.slots[slot] = null;
      return { track: track.name, deleted: clip.name };
    },
    // An empty slot stops the track, as the stop of any slot does; nothing records.
    fire_clip: (params) => {
      const { track, slot } = slotAt(params);
      const fired = params.stop !== true && Boolean(track.slots[slot]);
      for (const c of track.slots) if (c) c.playing = false;
      if (fired) track.slots[slot].playing = true;
      return { track: track.name, clip_index: slot, fired };
    },
    set_clip_loop: (params) => {
      const { track, slot, clip } = clipAt(params, nothingWritten);
      if ("looping" in params) clip.looping = Boolean(params.looping);
      return clipEntry(clip, slot, track);
    },
  };

  function command(type, params) {
    live.commands.push([type, params]);
    if (!live.up) return { ok: false, rttMs: 0, error: notAnswering(live.port), result: null };
    const run = script[type];
    if (!run) return { ok: false, rttMs: 2, error: `Unknown command: ${type}`, result: null };
    try {
      return { ok: true, rttMs: 2, error: "", result: run(params ?? {}) };
    } catch (error) {
      return { ok: false, rttMs: 2, error: error.message, result: null };
    }
  }

  function handler(argument) {
    const a = argument ?? {};
    switch (a.action) {
      case "status":
      case "ping":
        if (!live.up) live.lastError = notAnswering(live.port);
        return status();
      case "install": {
        live.installs.push(a.dir);
        live.scriptDir = a.dir ? a.dir.trim() : defaultDir;
        const ok = !live.scriptDir.startsWith("/readonly");
        if (ok) live.installed = true;
        return { ...status(), installOk: ok, installError: ok ? "" : `Could not write ${live.scriptDir}/VelorinLive: Permission denied` };
      }
      case "setPort":
        live.port = Math.min(65535, Math.max(1024, Number(a.port) | 0));
        return status();
      case "test": {
        if (!live.up) return { ok: false, rttMs: 1501, error: notAnswering(live.port), result: null };
        return {
          ok: true, rttMs: 0, error: "", hello: { bridge: "VelorinLive", version: "0.1.0", live_version: "12.1.5" },
          session: script.get_session_info(), tracks: script.get_tracks(),
        };
      }
      case "findTrack":
        return live.found;
      case "command":
        return command(String(a.type ?? ""), a.params);
      default:
        return `Unknown action: ${a.action ?? ""}`;
    }
  }

  return { live, handler };
}
