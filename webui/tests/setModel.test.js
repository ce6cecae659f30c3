import { describe, expect, it } from "vitest";
import {
  defaultColumns, describeSet, emptySetModel, keptTarget, parseTarget, setModelFrom, targetOf, targetText,
} from "../src/lib/setModel.js";

const set = {
  ...emptySetModel,
  tracks: [
    { index: 0, name: "Kick", type: "midi", clips: [{ slot: 0, name: "Four on the floor" }] },
    { index: 3, name: "Pads", type: "midi", clips: [{ slot: 2, name: "Velorin audition" }] },
  ],
};

describe("the target", () => {
  it.each([
    ["a clip", { track: 0, slot: 0 }, 'Kick · slot 1 · "Four on the floor"'],
    ["an empty slot", { track: 0, slot: 4 }, "Kick · slot 5 · empty"],
    ["the audition clip, which is no target clip", { track: 3, slot: 2 }, "Pads · slot 3 · empty"],
    ["a track the set lacks", { track: 9, slot: 0 }, "no slot picked"],
    ["no target", undefined, "no slot picked"],
  ])("names %s", (_, target, text) => {
    const { track, clip } = targetOf(set, target);
    expect(targetText(track, target?.slot ?? 0, clip)).toBe(text);
  });

  it.each([
    ["a set without tracks keeps it", emptySetModel, { track: 9, slot: 0 }, { track: 9, slot: 0 }],
    ["a set with its track keeps it", set, { track: 3, slot: 1 }, { track: 3, slot: 1 }],
    ["a set with tracks but not its own clears it", set, { track: 9, slot: 0 }, undefined],
  ])("%s", (_, s, target, expected) => {
    expect(keptTarget(s, target)).toEqual(expected);
  });

  // Kick (t1) was picked at index 1; the producer then changed the set in Live.
  const withIds = (...tracks) => ({ ...emptySetModel, tracks: tracks.map(([id, name], index) => ({ index, id, name, clips: [] })) });
  const picked = { track: 1, slot: 2, trackId: "t1" };
  it.each([
    ["stays where nothing moved", withIds(["t0", "Intro"], ["t1", "Kick"]), picked],
    ["follows its track when one above is deleted", withIds(["t1", "Kick"], ["t2", "Bass"]), { ...picked, track: 0 }],
    ["follows its track when one is inserted above", withIds(["t0", "Intro"], ["t9", "New"], ["t1", "Kick"]), { ...picked, track: 2 }],
    ["goes with its track, never to the one now in its place", withIds(["t0", "Intro"], ["t2", "Bass"]), undefined],
    ["goes with its track though another has its name", withIds(["t0", "Intro"], ["t7", "Kick"]), undefined],
    ["keeps to the index in a set read without identities", { ...emptySetModel, tracks: [{ index: 0, name: "A", clips: [] }, { index: 1, name: "B", clips: [] }] }, picked],
  ])("a target picked on a track with an identity %s", (_, s, expected) => {
    expect(keptTarget(s, picked)).toEqual(expected);
  });

  it("a target names its own track by identity before keptTarget has moved its index", () => {
    const moved = withIds(["t1", "Kick"], ["t2", "Bass"]);
    expect(targetOf(moved, picked).track.name).toBe("Kick");
    expect(targetOf(withIds(["t0", "Intro"], ["t2", "Bass"]), picked).track).toBeUndefined();
  });

  it("a target whose track did not move is the same object, so the page does not render again", () => {
    expect(keptTarget(withIds(["t0", "Intro"], ["t1", "Kick"]), picked)).toBe(picked);
  });

  it.each([
    ["2:5", { track: 2, slot: 5 }],
    ["2", { track: 2, slot: 1 }],
    ["x:1", undefined],
    ["-1:0", undefined],
    ["", undefined],
    [undefined, undefined],
  ])("reads the starting target %s", (text, expected) => {
    expect(parseTarget(text)).toEqual(expected);
  });
});

describe("setModelFrom", () => {
  const tracksReply = {
    tracks: [
      { index: 0, name: "Kick", type: "midi", colour: "#ff6b57", devices: [{ index: 0, name: "Kit", class_name: "DrumGroupDevice" }] },
      { index: 1, type: "group", devices: [{ index: 0, name: "My DRUM RACK copy", className: "X" }, { index: 1, name: "Glue" }] },
      { index: 2, name: "Vox", type: "audio", colour: "#8ce99a" },
      "not a track",
    ],
    returns: [{ index: 0, kind: "return", name: "A Reverb" }],
    master: { index: -1, kind: "master", name: "Main" },
  };
  const clipsReply = {
    tracks: [
      { index: 0, name: "Kick", slots: 12, clips: [{ index: 3, name: "Beat", length: 4, is_midi: 1, playing: true, colour: "#123456" }, 5] },
      { index: 2, slots: 8, clips: [{ index: 0 }] },
    ],
  };

  it("merges the four replies by track index; a track without a clips entry has 8 slots and no clips", () => {
    const set = setModelFrom(
      { tempo: 124, signature_numerator: 7, signature_denominator: 8, is_playing: 1, live_version: "12.1.5" },
      tracksReply, clipsReply, { scenes: [{ name: "Intro" }, {}, "x"] }, 1234,
    );
    expect(set).toMatchObject({ tempo: 124, sigNum: 7, sigDen: 8, playing: true, liveVersion: "12.1.5", scenes: ["Intro", "", ""], fetchedAt: 1234 });
    expect(set.tracks.map((t) => [t.index, t.name, t.type, t.colour, t.slots, t.drumRack?.name])).toEqual([
      [0, "Kick", "midi", "#ff6b57", 12, "Kit"],
      [1, "Track 2", "group", "#888888", 8, "My DRUM RACK copy"],
      [2, "Vox", "audio", "#8ce99a", 8, undefined],
    ]);
    expect(set.tracks[0].clips).toEqual([{ slot: 3, name: "Beat", length: 4, isMidi: true, playing: true, colour: "#123456" }]);
    expect(set.tracks[1].devices[0]).toEqual({ index: 0, name: "My DRUM RACK copy", className: "X" });
    expect(set.tracks[2].clips).toEqual([{ slot: 0, name: "", length: 0, isMidi: false, playing: false, colour: "#8ce99a" }]);
  });

  it("keeps the identities the script gives, and pairs clips with their track by identity when a track came between the reads", () => {
    const tracks = { tracks: [{ index: 0, id: "t1", name: "Kick", devices: [{ index: 0, id: "d4", name: "Kit" }] }, { index: 1, id: "t2", name: "Bass" }] };
    // get_clips answered after the producer inserted a track at the top.
    const clips = {
      tracks: [
        { index: 0, id: "t9", slots: 8, clips: [] },
        { index: 1, id: "t1", slots: 8, clips: [{ index: 0, id: "c7", name: "Beat" }] },
        { index: 2, id: "t2", slots: 8, clips: [{ index: 2, id: "c8", name: "Line" }] },
      ],
    };
    const set = setModelFrom({}, tracks, clips, {}, 0);
    expect(set.tracks.map((t) => [t.index, t.id, t.name, t.clips.map((c) => [c.slot, c.id, c.name])])).toEqual([
      [0, "t1", "Kick", [[0, "c7", "Beat"]]],
      [1, "t2", "Bass", [[2, "c8", "Line"]]],
    ]);
    expect(set.tracks[0].devices[0].id).toBe("d4");
  });

  it("reads replies that are not objects as empty ones", () => {
    expect(setModelFrom(null, "x", [], undefined, 5)).toEqual({ ...emptySetModel, fetchedAt: 5 });
  });
});

describe("describeSet", () => {
  const described = {
    ...emptySetModel,
    tempo: 124, liveVersion: "12.1", playing: true,
    tracks: [
      {
        index: 0, name: "Kick", type: "midi", devices: [{ name: "Drum Rack" }, { name: "Velorin" }], drumRack: { name: "Drum Rack" },
        clips: [{ slot: 0, name: "Four on the floor", length: 4, playing: true }, { slot: 2, name: "Fill", length: 1, playing: false }],
      },
      { index: 1, name: "Vox", type: "audio", devices: [], clips: [] },
    ],
  };
  const head = "Live 12.1, 124 bpm, 4/4, playing. Tracks (indices are what the tools take; slots are shown 1-based, tools take 0-based clip_index):";
  const lines = [
    '- track 0 "Kick" (midi, Drum Rack; devices: Drum Rack, Velorin): slot 1 "Four on the floor" 4b playing, slot 3 "Fill" 1b',
    '- track 1 "Vox" (audio): no clips',
  ];

  it.each([
    ["no tracks", emptySetModel, { track: 0, slot: 0 }, "Live is not connected yet; say so if asked to write anything."],
    ["no target", described, undefined, [head, ...lines, ""].join("\n")],
    ["a target past the tracks", described, { track: 2, slot: 0 }, [head, ...lines, ""].join("\n")],
    [
      "a target",
      described,
      { track: 1, slot: 3 },
      [head, ...lines, 'The user has selected track 1 "Vox", slot 4; write there unless the user names another place.'].join("\n"),
    ],
  ])("%s", (_, set, target, expected) => {
    expect(describeSet(set, target)).toBe(expected);
  });
});

describe("defaultColumns", () => {
  const withClipAt = (slot) => ({ ...emptySetModel, tracks: [{ index: 0, clips: slot === undefined ? [] : [{ slot }] }] });
  it.each([
    ["no clips and no target", withClipAt(), undefined, 4],
    ["clips at slots 0 and 1", { ...emptySetModel, tracks: [{ index: 0, clips: [{ slot: 0 }, { slot: 1 }] }] }, undefined, 4],
    ["a clip at slot 2", withClipAt(2), undefined, 8],
    ["a target at slot 5", withClipAt(0), { track: 0, slot: 5 }, 8],
    ["a clip at slot 6", withClipAt(6), undefined, 16],
  ])("%s: %i", (_, set, target, columns) => {
    expect(defaultColumns(set, target)).toBe(columns);
  });
});
