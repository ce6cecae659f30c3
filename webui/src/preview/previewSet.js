// The Live set of preview mode and the interpreter that answers Live's
// commands from it. Changes last until the page is loaded again. A track is
// {name, type, colour, devices: [[name, class name]], slots}, each slot null
// or a clip {name, length, notes, playing, looping}. Tracks, clips and
// devices carry identities as the script's do, and requests that name one
// are refused as the script refuses them.

const slotCount = 8;
const trackColours = ["#ff6b57", "#f2d24f", "#9be7ff", "#b98cff", "#8ce99a"];
// Enough for any screen; a larger query would only stall the page.
const mostTracks = 1000;

const note = (pitch, start, duration, velocity = 96) => ({ pitch, start, duration, velocity, mute: false });
const chord = (pitches, start) => pitches.map((p) => note(p, start, 4));

function slotsWith(clip) {
  const slots = new Array(slotCount).fill(null);
  if (clip) slots[0] = clip;
  return slots;
}

const clip = (name, length, notes, playing = true) => ({ name, length, notes, playing });

function cannedTracks() {
  return [
    {
      name: "Kick", type: "midi", colour: "#ff6b57", devices: [["Drum Rack", "DrumGroupDevice"]],
      slots: slotsWith(clip("Four on the floor", 4, [0, 1, 2, 3].map((b) => note(36, b, 0.25, 110)))),
    },
    {
      name: "Bass", type: "midi", colour: "#f2d24f", devices: [["Operator", "Operator"], ["Auto Filter", "AutoFilter"]],
      slots: slotsWith(clip("Bass idea", 8, [note(45, 0, 2), note(45, 2, 1), note(48, 3, 1), note(41, 4, 2), note(43, 6, 2)])),
    },
    {
      name: "Pads", type: "midi", colour: "#9be7ff", devices: [["Wavetable", "InstrumentVector"], ["Reverb", "Reverb"]],
      slots: slotsWith(clip("Am F C G", 16, [
        ...chord([57, 60, 64], 0), ...chord([53, 57, 60], 4), ...chord([55, 60, 64], 8), ...chord([55, 59, 62], 12),
      ])),
    },
    { name: "Lead", type: "midi", colour: "#b98cff", devices: [["Analog", "UltraAnalog"]], slots: slotsWith() },
    {
      name: "Vocal", type: "audio", colour: "#8ce99a", devices: [["EQ Eight", "Eq8"], ["Compressor", "Compressor2"]],
      slots: slotsWith(),
    },
  ];
}

const identities = new WeakMap();
let identitiesGiven = 0;

/**
 * The identity the script would report for a track ("t"), a clip ("c") or a
 * device ("d") of a preview set: it stays with the object wherever the object
 * moves, and is never given to another.
 */
export function identityOf(object, kind) {
  let identity = identities.get(object);
  if (identity === undefined) {
    identitiesGiven += 1;
    identity = `${kind}${identitiesGiven}.preview`;
    identities.set(object, identity);
  }
  return identity;
}

/**
 * The track a request's "track_id" names, wherever it is now, as the script
 * finds it; undefined when the request names none. Refused, as the script
 * refuses it, when that track has gone; `outcome` ends the refusal.
 */
export function trackNamedById(tracks, params, outcome) {
  if (params.track_id === undefined) return undefined;
  const track = tracks.find((t) => identityOf(t, "t") === String(params.track_id));
  if (track) return track;
  const name = typeof params.track_name === "string" ? params.track_name : "The track";
  throw new Error(`${name} was deleted in Live meanwhile; ${outcome}`);
}

/** Refuses, as the script does, a request whose "clip_id" is not the clip in slot `slot` of `track` now. */
export function checkClipSeen(track, slot, params, outcome) {
  if (params.clip_id === undefined) return;
  const now = track.slots[slot];
  if (!now) throw new Error(`Slot ${slot} on ${track.name} is empty now; ${outcome}`);
  if (identityOf(now, "c") !== String(params.clip_id)) {
    throw new Error(`Slot ${slot} on ${track.name} now holds another clip, '${now.name}'; ${outcome}`);
  }
}

/** How a refusal ends, by what the request would have done. */
export const nothingWritten = "nothing was written";
export const nothingDeleted = "nothing was deleted";
export const nothingChanged = "nothing was changed";

/** A track's devices as get_tracks lists them. */
export const deviceEntries = (track) =>
  track.devices.map((device, index) => ({
    index, id: identityOf(device, "d"), name: device[0], class_name: device[1], active: true,
  }));

/** The clip in slot `slot` of `track` as get_clips lists it; a clip loops unless it was told not to. */
export const clipEntry = (c, slot, track) => ({
  index: slot, id: identityOf(c, "c"), name: c.name, length: c.length, is_midi: track.type === "midi", playing: c.playing,
  looping: c.looping !== false, loop_start: 0, loop_end: c.length, colour: track.colour,
});

/** The track at `index` as get_clips lists it: its slot count and its clips. */
export const clipsEntry = (track, index) => ({
  index, id: identityOf(track, "t"), name: track.name, slots: track.slots.length,
  clips: track.slots.flatMap((c, slot) => (c ? [clipEntry(c, slot, track)] : [])),
});

/** The scenes of these names as get_scenes lists them. */
export const sceneEntries = (names) => names.map((name, index) => ({ index, name, tempo: -1 }));

/** How many tracks the query "tracks" asks for; 0 when it is not a number. */
export function tracksWanted(query) {
  const wanted = Number(query ?? 0);
  return Number.isFinite(wanted) ? Math.min(wanted, mostTracks) : 0;
}

const scenes = ["Intro", "Verse", "Build", "Drop", "Break", "Drop 2", "Outro", "8"];
const locators = [{ name: "Drop", time: 64 }, { name: "Break", time: 128 }];
const pads = [[36, "808 Kick"], [38, "Snare Tight"], [42, "HH Closed"], [46, "HH Open"], [49, "Crash"]];

/** A fresh preview set with at least `wanted` tracks; its `run(type, params)` answers or throws. */
export function createPreviewSet(wanted = 0) {
  const tracks = cannedTracks();
  for (let k = tracks.length + 1; tracks.length < wanted; k += 1) {
    tracks.push({ name: `Track ${k}`, type: "midi", colour: trackColours[(k - 1) % 5], devices: [], slots: slotsWith() });
  }
  let playing = true;

  function trackAt(params, outcome = nothingChanged) {
    const named = trackNamedById(tracks, params, outcome);
    if (named) return named;
    const index = params.track_index ?? 0;
    const track = Number.isInteger(index) ? tracks[index] : undefined;
    if (!track) throw new Error(`No track ${index}`);
    return track;
  }

  function slotAt(params, outcome = nothingChanged) {
    const track = trackAt(params, outcome);
    const slot = params.clip_index ?? 0;
    if (!Number.isInteger(slot) || slot < 0 || slot >= track.slots.length) {
      throw new Error(`Clip slot ${slot} does not exist on ${track.name}`);
    }
    checkClipSeen(track, slot, params, outcome);
    return { track, slot, clip: track.slots[slot] };
  }

  /**
   * The device of the track a request names: by "device_id" wherever it is
   * in the chain now (refused, as the script refuses it, when it has gone
   * from the track), else at "device_index".
   */
  function deviceAt(params, outcome = nothingChanged) {
    const track = trackAt(params, outcome);
    if (params.device_id === undefined) return { track, device: track.devices[params.device_index ?? 0] };
    const device = track.devices.find((d) => identityOf(d, "d") === String(params.device_id));
    if (!device) throw new Error(`The device is no longer on ${track.name}; ${outcome}`);
    return { track, device };
  }

  function clipAt(params, outcome) {
    const at = slotAt(params, outcome);
    if (!at.clip) throw new Error("Empty slot");
    return at;
  }

  const commands = {
    get_session_info: () => ({
      tempo: 124, signature_numerator: 4, signature_denominator: 4, is_playing: playing,
      current_song_time: 32, live_version: "12.1 (preview)",
    }),
    get_tracks: () => ({
      tracks: tracks.map((t, index) => ({
        index, id: identityOf(t, "t"), kind: "track", name: t.name, colour: t.colour, type: t.type,
        muted: false, soloed: false, volume: 0.85, pan: 0, devices: deviceEntries(t),
      })),
      returns: [],
      master: { index: 0, kind: "master", name: "Main", colour: "#888888", devices: [] },
    }),
    get_clips(params) {
      const named = trackNamedById(tracks, params, nothingChanged);
      const listed = named ? [clipsEntry(named, tracks.indexOf(named))] : tracks.map(clipsEntry);
      return { tracks: listed, scene_count: scenes.length };
    },
    get_scenes: () => ({ scenes: sceneEntries(scenes) }),
    get_locators: () => ({ locators: locators.map((l) => ({ ...l })) }),
    get_drum_pads: () => ({ pads: pads.map(([n, name]) => ({ note: n, name })) }),
    get_clip_notes(params) {
      const { track, clip: c } = clipAt(params);
      return { track: track.name, clip: c.name, length: c.length, notes: c.notes.map((n) => ({ ...n })) };
    },
    create_midi_clip(params) {
      const { track, slot, clip: old } = slotAt(params, nothingWritten);
      if (old && params.replace !== true) {
        throw new Error(`Slot ${slot + 1} on ${track.name} already has "${old.name}"; set replace to overwrite`);
      }
      const notes = Array.isArray(params.notes) ? params.notes.map((n) => ({ ...n, mute: Boolean(n.mute) })) : [];
      const made = clip(params.name ?? "Velorin", params.length ?? 4, notes, false);
      track.slots[slot] = made;
      return {
        track: track.name, track_id: identityOf(track, "t"), clip_index: slot, clip: made.name,
        clip_id: identityOf(made, "c"), length: made.length,
      };
    },
    set_clip_notes(params) {
      const { track, clip: c } = clipAt(params, nothingWritten);
      c.notes = Array.isArray(params.notes) ? params.notes.map((n) => ({ ...n, mute: Boolean(n.mute) })) : [];
      return { track: track.name, clip: c.name, notes: c.notes.length };
    },
    delete_clip(params) {
      const { track, slot, clip: old } = slotAt(params, nothingDeleted);
      if (params.track_id === undefined && typeof params.track_name === "string" && track.name !== params.track_name) {
        throw new Error(`The track addressed is ${track.name}, not ${params.track_name}; nothing was deleted`);
      }
      // With a name, as the script does: only a clip of that name goes.
      if (params.clip_id === undefined && typeof params.name === "string" && old?.name !== params.name) {
        throw new Error(`Slot ${slot} on ${track.name} holds ${old ? old.name : "no clip"}, not ${params.name}; nothing was deleted`);
      }
      track.slots[slot] = null;
      return { track: track.name, deleted: old ? old.name : "" };
    },
    set_clip_loop(params) {
      const { track, clip: c } = clipAt(params, nothingWritten);
      if (typeof params.looping === "boolean") c.looping = params.looping;
      return { track: track.name, clip: c.name, looping: c.looping !== false };
    },
    fire_clip(params) {
      const { track, slot, clip: c } = slotAt(params);
      for (const other of track.slots) if (other) other.playing = false;
      if (params.stop !== true && c) c.playing = true;
      return { track: track.name, clip_index: slot, playing: params.stop !== true };
    },
    set_clip_envelope(params) {
      if (params.track_id !== undefined || params.clip_id !== undefined) slotAt(params, nothingWritten);
      deviceAt(params);
      return { points: Array.isArray(params.points) ? params.points.length : 0 };
    },
    set_device_parameter(params) {
      deviceAt(params);
      return { set: params.parameter, value: params.value };
    },
    load_device(params) {
      const track = trackAt(params);
      const name = String(params.name);
      track.devices.push([name, name.replace(/\s/g, "")]);
      return { loaded: name, device_index: track.devices.length - 1, devices: deviceEntries(track) };
    },
    start_playback: () => ((playing = true), { playing: true }),
    stop_playback: () => ((playing = false), { playing: false }),
    set_song_time: (params) => ({ beats: params.beats }),
    ping: () => ({ bridge: "VelorinLive", version: "preview" }),
    hello: () => ({ bridge: "VelorinLive", version: "preview" }),
  };

  return {
    run(type, params) {
      const command = Object.hasOwn(commands, type) ? commands[type] : undefined;
      if (!command) throw new Error(`Preview has no ${type}`);
      return command(params !== null && typeof params === "object" ? params : {});
    },
  };
}
