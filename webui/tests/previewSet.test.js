import { describe, expect, it } from "vitest";
import { createPreviewSet, tracksWanted } from "../src/preview/previewSet.js";

const names = (set) => set.run("get_tracks", {}).tracks.map((t) => t.name);
const slotOne = (set, track) => set.run("get_clips", {}).tracks[track].clips.find((c) => c.index === 0);

describe("the preview set", () => {
  it.each([
    [undefined, 5],
    ["3", 5],
    ["7", 7],
    ["abc", 5],
    ["1e9", 1000],
  ])("tracks=%s gives %i tracks", (query, count) => {
    const set = createPreviewSet(tracksWanted(query));
    expect(names(set)).toHaveLength(count);
  });

  it("appends numbered MIDI tracks in the five colours", () => {
    const tracks = createPreviewSet(7).run("get_tracks", {}).tracks;
    expect(tracks.slice(5).map((t) => [t.index, t.name, t.type, t.colour, t.devices])).toEqual([
      [5, "Track 6", "midi", "#ff6b57", []],
      [6, "Track 7", "midi", "#f2d24f", []],
    ]);
  });

  it("starts with three playing clips in slot 1, eight scenes and a playing transport at 124 bpm", () => {
    const set = createPreviewSet();
    expect([0, 1, 2, 3, 4].map((t) => slotOne(set, t)?.name)).toEqual(["Four on the floor", "Bass idea", "Am F C G", undefined, undefined]);
    expect(slotOne(set, 2)).toMatchObject({ length: 16, playing: true, is_midi: true, colour: "#9be7ff", loop_end: 16 });
    expect(set.run("get_scenes").scenes.map((s) => s.name)).toEqual(["Intro", "Verse", "Build", "Drop", "Break", "Drop 2", "Outro", "8"]);
    expect(set.run("get_session_info", {})).toMatchObject({ tempo: 124, is_playing: true, live_version: "12.1 (preview)" });
    expect(set.run("get_clip_notes", { track_index: 0 }).notes[0]).toEqual({ pitch: 36, start: 0, duration: 0.25, velocity: 110, mute: false });
  });

  it("refuses to overwrite a clip without replace, and replaces with it", () => {
    const set = createPreviewSet();
    const write = (replace) => set.run("create_midi_clip", { track_index: 2, clip_index: 0, name: "New", replace, notes: [{ pitch: 60, mute: 1 }] });
    expect(() => write(undefined)).toThrow('Slot 1 on Pads already has "Am F C G"; set replace to overwrite');
    expect(() => write("yes")).toThrow("set replace to overwrite");
    expect(write(true)).toEqual({
      track: "Pads", track_id: expect.any(String), clip_index: 0, clip: "New", clip_id: expect.any(String), length: 4,
    });
    expect(set.run("get_clip_notes", { track_index: 2 }).notes).toEqual([{ pitch: 60, mute: true }]);
    expect(slotOne(set, 2).playing).toBe(false);
  });

  it("gives identities that stay with tracks, clips and devices, and refuses by them as the script does", () => {
    const set = createPreviewSet();
    const read = () => set.run("get_clips", {}).tracks;
    const [kick, bass] = read();
    const operator = set.run("get_tracks", {}).tracks[1].devices[0];
    expect(read().map((t) => t.id)).toEqual(set.run("get_tracks", {}).tracks.map((t) => t.id));
    expect(new Set(read().flatMap((t) => [t.id, ...t.clips.map((c) => c.id)])).size).toBe(8);
    const written = set.run("create_midi_clip", { track_id: kick.id, track_index: 4, clip_index: 2, name: "Fill" });
    expect([written.track, written.track_id]).toEqual(["Kick", kick.id]);
    set.run("set_clip_notes", { track_id: bass.id, clip_id: bass.clips[0].id, notes: [] });
    expect(read()[1].clips[0].id).toBe(bass.clips[0].id);
    const replaced = set.run("create_midi_clip", { track_id: bass.id, clip_id: bass.clips[0].id, replace: true, name: "New" });
    expect(replaced.clip_id).not.toBe(bass.clips[0].id);
    for (const [type, params, refusal] of [
      ["delete_clip", { track_id: bass.id, clip_id: bass.clips[0].id, name: "Bass idea" }, "Slot 0 on Bass now holds another clip, 'New'; nothing was deleted"],
      ["create_midi_clip", { track_id: kick.id, clip_index: 5, clip_id: kick.clips[0].id, replace: true }, "Slot 5 on Kick is empty now; nothing was written"],
      ["delete_clip", { track_id: "t0.gone", track_name: "Kick" }, "Kick was deleted in Live meanwhile; nothing was deleted"],
      ["set_device_parameter", { track_id: kick.id, device_id: operator.id, parameter: "Volume", value: 1 }, "The device is no longer on Kick; nothing was changed"],
      ["set_clip_envelope", { track_id: kick.id, clip_index: 0, device_id: operator.id, points: [] }, "The device is no longer on Kick; nothing was changed"],
    ]) {
      expect(() => set.run(type, params)).toThrow(refusal);
    }
  });

  it("fires one clip of a track at a time, and stops the track", () => {
    const set = createPreviewSet();
    set.run("create_midi_clip", { track_index: 1, clip_index: 3, name: "Other" });
    expect(set.run("fire_clip", { track_index: 1, clip_index: 3 })).toEqual({ track: "Bass", clip_index: 3, playing: true });
    const playing = () => set.run("get_clips").tracks[1].clips.map((c) => c.playing);
    expect(playing()).toEqual([false, true]);
    set.run("fire_clip", { track_index: 1, clip_index: 5, stop: true });
    expect(playing()).toEqual([false, false]);
  });

  it("stops a clip from looping, as an audition asks", () => {
    const set = createPreviewSet();
    const looping = () => set.run("get_clips").tracks[2].clips.map((c) => c.looping);
    expect(looping()).toEqual([true]);
    expect(set.run("set_clip_loop", { track_index: 2, clip_index: 0, looping: false })).toMatchObject({ looping: false });
    expect(looping()).toEqual([false]);
  });

  it.each([
    ["an unknown command", "delete_device", {}, "Preview has no delete_device"],
    ["a track that is not there", "delete_clip", { track_index: 5 }, "No track 5"],
    ["notes of an empty slot", "get_clip_notes", { track_index: 3, clip_index: 0 }, "Empty slot"],
    ["a slot past the track's eight", "create_midi_clip", { track_index: 3, clip_index: 8 }, "Clip slot 8 does not exist on Lead"],
    ["a delete of a clip by another name", "delete_clip", { track_index: 2, name: "Velorin audition" },
      "Slot 0 on Pads holds Am F C G, not Velorin audition; nothing was deleted"],
    ["a delete by name of an empty slot", "delete_clip", { track_index: 3, name: "Velorin audition" },
      "Slot 0 on Lead holds no clip, not Velorin audition; nothing was deleted"],
  ])("fails for %s", (_, type, params, message) => {
    expect(() => createPreviewSet().run(type, params)).toThrow(message);
  });

  it("answers the other commands", () => {
    const set = createPreviewSet();
    expect(set.run("delete_clip", { track_index: 3 })).toEqual({ track: "Lead", deleted: "" });
    expect(set.run("delete_clip", { track_index: 2, name: "Am F C G" })).toEqual({ track: "Pads", deleted: "Am F C G" });
    expect(set.run("load_device", { track_index: 3, name: "Auto Filter" })).toMatchObject({ loaded: "Auto Filter", device_index: 1 });
    expect(set.run("get_tracks").tracks[3].devices[1]).toEqual({
      index: 1, id: expect.any(String), name: "Auto Filter", class_name: "AutoFilter", active: true,
    });
    expect(set.run("stop_playback")).toEqual({ playing: false });
    expect(set.run("get_session_info").is_playing).toBe(false);
    expect(set.run("set_clip_envelope", { points: "x" })).toEqual({ points: 0 });
    expect(set.run("set_clip_envelope", {
      track_index: 1, clip_index: 0, device_index: 1, parameter: "Frequency", display_values: true, points: [{ time: 0, value: 200 }],
    })).toEqual({ points: 1 });
    expect(set.run("get_drum_pads").pads[1]).toEqual({ note: 38, name: "Snare Tight" });
    expect(set.run("get_locators").locators).toEqual([{ name: "Drop", time: 64 }, { name: "Break", time: 128 }]);
  });
});
