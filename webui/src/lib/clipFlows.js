// What the page does when a card writes, deletes or hears a clip in the
// target slot. Each flow takes its collaborators: the Live commands, the
// browser's confirmation, the toast, the trace and the set read. What the
// producer agreed to replace or delete is named by the identities read with
// the set: Live refuses when the track or the clip there is another by now.
import { deviceUpdateNeeded } from "./liveCommands.js";
import { aimAt } from "./setModel.js";

const messageOf = (error) => (error instanceof Error ? error.message : String(error));
const warn = (error) => ({ ok: false, text: messageOf(error) });

/**
 * Writes a ClipPlan {name, length, notes, ramps} into the target slot and
 * plays it when asked. `at` is {target, track, clip} of the target; `io`
 * holds confirm, commands {writeClip, writeEnvelope, fireClip}, setWriting,
 * showToast, traceLine, readSet and stopAuditionIn (auditionFlows' stopIn).
 * `at` may also hold slotClip, the clip in the slot whatever its name.
 */
export async function writeFlow(plan, play, at, io) {
  const { target, track, clip } = at;
  if (!target || track?.type !== "midi") return;
  const notes = plan.notes ?? [];
  const ramps = plan.ramps ?? [];
  const slotText = target.slot + 1;
  // The devices the envelopes go to, as read with the set: checked before
  // anything is written, so that a write never stops halfway for want of one.
  const devices = ramps.map(({ device }) => track.devices.find((d) => d.index === device));
  io.setWriting(true);
  try {
    if (devices.includes(undefined)) {
      io.showToast({ ok: false, text: `The device chosen for the envelope is not on ${track.name} as last read, so nothing was written; choose it again.` });
      return;
    }
    if (devices.some((d) => typeof d.id !== "string")) {
      io.showToast({ ok: false, text: deviceUpdateNeeded });
      return;
    }
    // An audition playing in this slot would otherwise take the new clip away when its time is up.
    const auditionStopped = await io.stopAuditionIn(target);
    // Any clip in the slot makes Live refuse a write without replace, a
    // leftover scratch clip too; the one of an audition just stopped is gone.
    const occupant = auditionStopped ? clip : (at.slotClip ?? clip);
    const notesDue = notes.length > 0 || ramps.length === 0;
    const aim = aimAt(target, track);
    let over;
    if (notesDue && occupant) {
      if (!io.confirm(`Slot ${slotText} on ${track.name} already has "${occupant.name}". Replace it?`)) return;
      over = occupant;
    }
    // The clip the envelopes and the play go to: the one written, else the one read there.
    let written = typeof clip?.id === "string" ? { ...aim, clipId: clip.id } : aim;
    if (notesDue) {
      const outcome = await io.commands.writeClip(aim, plan.name, plan.length, notes, over);
      io.showToast({ ok: outcome.ok, text: outcome.text });
      io.traceLine(`write ${plan.name} -> track ${target.track} slot ${target.slot}: ${outcome.text}`);
      if (!outcome.ok) return;
      written = outcome.written ?? aim;
    } else if (!clip) {
      io.showToast({ ok: false, text: "The envelope needs a clip in the selected slot; write one first." });
      return;
    }
    for (const [n, { ramp }] of ramps.entries()) {
      // Live finds the device on the track wherever it is in the chain now,
      // and refuses it once it has gone.
      try {
        await io.commands.writeEnvelope(written, devices[n], ramp);
      } catch (error) {
        if (!notesDue) throw error;
        io.showToast({ ok: false, text: `${messageOf(error)}; "${plan.name}" was written to slot ${slotText} of ${track.name} without its ${ramp.parameter} envelope.` });
        return;
      }
    }
    if (ramps.length > 0 && notes.length === 0) {
      io.showToast({ ok: true, text: `Wrote the ${ramps[0].ramp.parameter} envelope on slot ${slotText} of ${track.name}.` });
    }
    if (play) await io.commands.fireClip(written);
  } catch (error) {
    io.showToast(warn(error));
  } finally {
    io.setWriting(false);
    io.readSet();
  }
}

/**
 * Deletes the target clip after the user agreed, only while the slot still
 * holds that very clip on the track read; `io` as for writeFlow, with
 * commands.deleteClip.
 */
export async function deleteFlow(at, io) {
  const { target, track, clip } = at;
  if (!target || !clip) return;
  if (!io.confirm(`Delete "${clip.name}" from ${track.name}, slot ${target.slot + 1}?`)) return;
  try {
    await io.stopAuditionIn(target);
    await io.commands.deleteClip(aimAt(target, track), clip);
    io.showToast({ ok: true, text: `Deleted "${clip.name}".` });
  } catch (error) {
    io.showToast(warn(error));
  }
  io.readSet();
}

/** What auditionFlows keeps across renders: the audition held, the last start or stop in line, and how many were asked for. */
export const auditionHold = () => ({ current: undefined, turn: Promise.resolve(), asked: 0 });

/**
 * Hearing: one audition at a time, held in `held` (from auditionHold) so that
 * the audition's own timer stops only the one still held. Starts and stops
 * take turns: Live takes a few ticks to start one, and a Hear meanwhile
 * waits for it and then replaces it; of several Hears waiting, only the last
 * starts. `io` holds commands {startAudition, stopAudition}, setAudition,
 * showToast, traceLine and readSet.
 */
export function auditionFlows(held, io) {
  const inTurn = (step) => {
    const turn = held.turn.then(step);
    held.turn = turn.catch(() => {});
    return turn;
  };

  async function stopHeld() {
    const handle = held.current;
    held.current = undefined;
    io.setAudition(undefined);
    if (handle === undefined) return;
    await io.commands.stopAudition(handle);
    io.readSet();
  }

  /** Stops the audition, and one still starting once it has started. */
  function stop() {
    held.asked += 1;
    return inTurn(stopHeld);
  }

  function hear(notes, length, at, tempo) {
    const { target, track } = at;
    if (!target || track?.type !== "midi" || notes.length === 0) return Promise.resolve();
    held.asked += 1;
    const asked = held.asked;
    return inTurn(async () => {
      // A later Hear or a Stop came while this one waited.
      if (asked !== held.asked) return;
      await stopHeld();
      let handle;
      try {
        // The end action of an audition that was stopped already finds another one held, or none.
        const isHeld = () => handle !== undefined && held.current === handle;
        const onEnd = () => (isHeld() ? inTurn(() => isHeld() && stopHeld()) : undefined);
        handle = await io.commands.startAudition(track, target.slot, notes, length, tempo, onEnd);
        held.current = handle;
        io.setAudition(handle);
        io.traceLine(`audition ${notes.length} notes on track ${target.track} slot ${target.slot}`);
      } catch (error) {
        io.showToast(warn(error));
        // A start that failed half-way may have left its clip in the slot.
        io.readSet();
      }
    });
  }

  /** Stops the held audition when it plays in the target's slot; true when it did. */
  function stopIn(target) {
    return inTurn(async () => {
      const handle = held.current;
      if (handle === undefined || handle.track !== target.track || handle.slot !== target.slot) return false;
      await stopHeld();
      return true;
    });
  }

  return { hear, stop, stopIn };
}
