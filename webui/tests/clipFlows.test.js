import { describe, expect, it, vi } from "vitest";
import { auditionFlows, auditionHold, deleteFlow, writeFlow } from "../src/lib/clipFlows.js";
import { deviceUpdateNeeded } from "../src/lib/liveCommands.js";

const filter = { index: 1, id: "d8", name: "Auto Filter" };
const track = { index: 2, id: "t3", name: "Pads", type: "midi", devices: [{ index: 0, id: "d7", name: "Wavetable" }, filter] };
const target = { track: 2, slot: 0 };
// What the requests name: the track read, by its identity.
const aim = { track: 2, slot: 0, trackId: "t3", trackName: "Pads" };
const clip = { slot: 0, id: "c5", name: "Am F C G" };
const note = { pitch: 57, start: 0, duration: 4, velocity: 96, mute: false };
const ramp = { device: 1, ramp: { parameter: "Frequency", points: [[0, 0], [4, 1]] } };

/** Collaborators that log what they were asked, in order. */
function collaborators({ confirm = true, outcome = { ok: true, text: "Wrote it." }, fail } = {}) {
  const log = [];
  const command = (name, answer) => async (...args) => {
    log.push([name, ...args]);
    if (fail === name) throw new Error(`${name} failed`);
    return answer;
  };
  const io = {
    confirm: (question) => (log.push(["confirm", question]), confirm),
    commands: {
      writeClip: command("writeClip", outcome),
      writeEnvelope: command("writeEnvelope"),
      fireClip: command("fireClip"),
      deleteClip: command("deleteClip"),
      stopAudition: command("stopAudition"),
    },
    setWriting: (v) => log.push(["writing", v]),
    setAudition: () => {},
    showToast: (t) => log.push(["toast", t]),
    traceLine: (line) => log.push(["trace", line]),
    readSet: () => log.push(["read"]),
    stopAuditionIn: async () => false,
  };
  return { io, log, names: () => log.map((e) => e[0]) };
}

describe("writeFlow", () => {
  it("asks before replacing a clip, writes, traces, plays and reads the set", async () => {
    const c = collaborators();
    await writeFlow({ name: "Chords", length: 16, notes: [note], ramps: [] }, true, { target, track, clip }, c.io);
    expect(c.log).toEqual([
      ["writing", true],
      ["confirm", 'Slot 1 on Pads already has "Am F C G". Replace it?'],
      ["writeClip", aim, "Chords", 16, [note], clip],
      ["toast", { ok: true, text: "Wrote it." }],
      ["trace", "write Chords -> track 2 slot 0: Wrote it."],
      ["fireClip", aim],
      ["writing", false],
      ["read"],
    ]);
  });

  it.each([
    ["a refusal ends it, still reading the set", { confirm: false }, { notes: [note], ramps: [] }, clip,
      ["writing", "confirm", "writing", "read"]],
    ["a failed write ends it", { outcome: { ok: false, text: "Slot taken" } }, { notes: [note], ramps: [] }, undefined,
      ["writing", "writeClip", "toast", "trace", "writing", "read"]],
    ["an envelope on an empty slot warns and writes nothing", {}, { notes: [], ramps: [ramp] }, undefined,
      ["writing", "toast", "writing", "read"]],
    ["an envelope on a clip writes without asking", {}, { notes: [], ramps: [ramp] }, clip,
      ["writing", "writeEnvelope", "toast", "writing", "read"]],
    ["neither notes nor ramps writes an empty clip", {}, { notes: [], ramps: [] }, undefined,
      ["writing", "writeClip", "toast", "trace", "writing", "read"]],
    ["a failing envelope becomes a warning", { fail: "writeEnvelope" }, { notes: [note], ramps: [ramp] }, undefined,
      ["writing", "writeClip", "toast", "trace", "writeEnvelope", "toast", "writing", "read"]],
  ])("%s", async (_, options, plan, slotClip, steps) => {
    const c = collaborators(options);
    await writeFlow({ name: "P", length: 4, ...plan }, false, { target, track, clip: slotClip }, c.io);
    expect(c.names()).toEqual(steps);
  });

  it.each([
    ["a device not on the track as read", { ...ramp, device: 5 }, {},
      "The device chosen for the envelope is not on Pads as last read, so nothing was written; choose it again."],
    ["a device read without its identity", ramp, { devices: [track.devices[0], { index: 1, name: "Auto Filter" }] },
      deviceUpdateNeeded],
  ])("writes nothing for %s", async (_, chosen, trackChange, text) => {
    const c = collaborators();
    await writeFlow({ name: "Riser", length: 4, notes: [note], ramps: [chosen] }, true, { target, track: { ...track, ...trackChange } }, c.io);
    expect(c.log).toEqual([["writing", true], ["toast", { ok: false, text }], ["writing", false], ["read"]]);
  });

  it("says the clip was written when Live refuses its envelope afterwards", async () => {
    const c = collaborators({ fail: "writeEnvelope" });
    await writeFlow({ name: "Riser", length: 4, notes: [note], ramps: [ramp] }, true, { target, track }, c.io);
    expect(c.log.filter(([name]) => name === "toast").at(-1)).toEqual(["toast", {
      ok: false, text: 'writeEnvelope failed; "Riser" was written to slot 1 of Pads without its Frequency envelope.' }]);
    expect(c.names()).not.toContain("fireClip");
  });

  it("says what it wrote for an envelope, and warns for an empty slot", async () => {
    const onClip = collaborators();
    await writeFlow({ name: "Join", length: 8, notes: [], ramps: [ramp] }, false, { target, track, clip }, onClip.io);
    expect(onClip.log).toContainEqual(["writeEnvelope", { ...aim, clipId: "c5" }, filter, { parameter: "Frequency", points: [[0, 0], [4, 1]] }]);
    expect(onClip.log).toContainEqual(["toast", { ok: true, text: "Wrote the Frequency envelope on slot 1 of Pads." }]);

    const empty = collaborators();
    await writeFlow({ name: "Join", length: 8, notes: [], ramps: [ramp] }, false, { target, track }, empty.io);
    expect(empty.log).toContainEqual(["toast", { ok: false, text: "The envelope needs a clip in the selected slot; write one first." }]);
  });

  it.each([
    ["no target", { track, clip }],
    ["an audio track", { target, track: { ...track, type: "audio" } }],
  ])("does nothing with %s", async (_, at) => {
    const c = collaborators();
    await writeFlow({ name: "P", length: 4, notes: [note], ramps: [] }, true, at, c.io);
    expect(c.log).toEqual([]);
  });
});

describe("deleteFlow", () => {
  it.each([
    ["deletes after a yes", {}, ["confirm", "deleteClip", "toast", "read"], { ok: true, text: 'Deleted "Am F C G".' }],
    ["warns when Live fails", { fail: "deleteClip" }, ["confirm", "deleteClip", "toast", "read"], { ok: false, text: "deleteClip failed" }],
    ["does nothing after a no", { confirm: false }, ["confirm"], undefined],
  ])("%s", async (_, options, steps, toast) => {
    const c = collaborators(options);
    await deleteFlow({ target, track, clip }, c.io);
    expect(c.names()).toEqual(steps);
    expect(c.log[0]).toEqual(["confirm", 'Delete "Am F C G" from Pads, slot 1?']);
    expect(c.log.find((e) => e[0] === "toast")?.[1]).toEqual(toast);
    // The clip read, by its identity, so a slot that holds another clip by then keeps it.
    if (steps.includes("deleteClip")) expect(c.log[1]).toEqual(["deleteClip", aim, clip]);
  });
});

describe("auditionFlows", () => {
  it("stops the running audition before the next starts, and its timer stops only the one held", async () => {
    const c = collaborators();
    const ends = [];
    let started = 0;
    c.io.commands.startAudition = async (...args) => {
      ends.push(args[5]);
      c.log.push(["startAudition", args[1], args[3], args[4]]);
      started += 1;
      return { track: 2, slot: 7, id: started };
    };
    const held = auditionHold();
    const flows = auditionFlows(held, c.io);

    await flows.hear([note], 16, { target, track }, 124);
    await flows.hear([note, note], 8, { target, track }, 124);
    expect(c.log.filter((e) => e[0] !== "trace")).toEqual([
      ["startAudition", 0, 16, 124],
      ["stopAudition", { track: 2, slot: 7, id: 1 }],
      ["read"],
      ["startAudition", 0, 8, 124],
    ]);
    expect(c.log.filter((e) => e[0] === "trace").map((e) => e[1])).toEqual([
      "audition 1 notes on track 2 slot 0",
      "audition 2 notes on track 2 slot 0",
    ]);
    expect(held.current.id).toBe(2);

    await ends[1]();
    expect(held.current).toBeUndefined();
    c.log.length = 0;
    await ends[0]();
    await flows.stop();
    expect(c.log).toEqual([]);
  });

  it("warns when it cannot start, and ignores a track that is not MIDI or no notes", async () => {
    const c = collaborators();
    c.io.commands.startAudition = vi.fn(async () => {
      throw new Error("No empty slot on Pads to audition in.");
    });
    const flows = auditionFlows(auditionHold(), c.io);
    await flows.hear([], 4, { target, track }, 120);
    await flows.hear([note], 4, { target, track: { ...track, type: "audio" } }, 120);
    expect(c.io.commands.startAudition).not.toHaveBeenCalled();
    await flows.hear([note], 4, { target, track }, 120);
    // The set is read again: a start that failed half-way may have left its clip.
    expect(c.log).toEqual([["toast", { ok: false, text: "No empty slot on Pads to audition in." }], ["read"]]);
  });

  /** Collaborators whose auditions start only when the test says: `starts[n]()` lets the n-th one start. */
  function slowStarts() {
    const c = collaborators();
    const starts = [];
    c.io.commands.startAudition = (...args) => {
      c.log.push(["startAudition", args[3]]);
      const id = starts.length + 1;
      return new Promise((resolve) => starts.push(() => resolve({ track: 2, slot: 7, id })));
    };
    c.io.setAudition = (handle) => c.log.push(["audition", handle?.id]);
    const held = auditionHold();
    return { ...c, starts, held, flows: auditionFlows(held, c.io) };
  }

  const replaced = [["stopAudition", { track: 2, slot: 7, id: 1 }], ["read"]];
  it.each([
    ["a second Hear waits for it, then replaces it", (f) => [f.hear([note], 8, { target, track }, 120)],
      [...replaced, ["startAudition", 8], ["audition", 2]], 2],
    ["of the Hears waiting, only the last starts", (f) => [8, 16].map((length) => f.hear([note], length, { target, track }, 120)),
      [...replaced, ["startAudition", 16], ["audition", 2]], 2],
    ["a Stop stops it once it has started", (f) => [f.stop()], replaced, undefined],
  ])("while an audition is starting, %s, with no refusal shown", async (_, meanwhile, steps, heldId) => {
    const f = slowStarts();
    const first = f.flows.hear([note], 4, { target, track }, 120);
    await vi.waitFor(() => expect(f.starts).toHaveLength(1));
    const later = meanwhile(f.flows);
    f.starts[0]();
    await first;
    if (heldId === 2) {
      await vi.waitFor(() => expect(f.starts).toHaveLength(2));
      f.starts[1]();
    }
    await Promise.all(later);
    expect(f.log.filter((e) => e[0] !== "trace")).toEqual([
      ["audition", undefined], ["startAudition", 4], ["audition", 1], ["audition", undefined], ...steps,
    ]);
    expect(f.held.current?.id).toBe(heldId);
  });
});

describe("an audition in the target's slot", () => {
  it.each([
    ["a write", (io) => writeFlow({ name: "P", length: 4, notes: [note], ramps: [] }, false, { target, track, clip, slotClip: clip }, io),
      ["writing", "stopAuditionIn", "confirm", "writeClip", "toast", "trace", "writing", "read"]],
    ["a delete", (io) => deleteFlow({ target, track, clip }, io), ["confirm", "stopAuditionIn", "deleteClip", "toast", "read"]],
  ])("is stopped before %s", async (_, run, steps) => {
    const c = collaborators();
    c.io.stopAuditionIn = async (t) => (c.log.push(["stopAuditionIn", t]), false);
    await run(c.io);
    expect(c.names()).toEqual(steps);
    expect(c.log.find((e) => e[0] === "stopAuditionIn")[1]).toBe(target);
  });

  it("counts a scratch clip left in the slot as occupying it, but not the one of an audition just stopped", async () => {
    const scratch = { slot: 0, name: "Velorin audition" };
    const left = collaborators();
    await writeFlow({ name: "P", length: 4, notes: [note], ramps: [] }, false, { target, track, slotClip: scratch }, left.io);
    expect(left.log[1]).toEqual(["confirm", 'Slot 1 on Pads already has "Velorin audition". Replace it?']);
    expect(left.log[2]).toEqual(["writeClip", aim, "P", 4, [note], scratch]);

    const stopped = collaborators();
    stopped.io.stopAuditionIn = async () => true;
    await writeFlow({ name: "P", length: 4, notes: [note], ramps: [] }, false, { target, track, slotClip: scratch }, stopped.io);
    expect(stopped.log[1]).toEqual(["writeClip", aim, "P", 4, [note], undefined]);
  });
});
