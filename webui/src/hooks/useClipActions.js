// What the page does with the target slot, as one object for the cards:
// write a plan, hear notes once and stop them, play or stop the slot's
// clip, delete it, and read a Drum Rack's pads. The cards reach Live only
// through it. The flows are lib/clipFlows.js; this keeps their state (a
// write under way, the audition held) and hands them the collaborators.
import { useEffect, useEffectEvent, useMemo, useState } from "react";
import { auditionFlows, auditionHold, deleteFlow, writeFlow } from "../lib/clipFlows.js";
import { aimAt } from "../lib/setModel.js";

/**
 * `commands` are the Live commands (lib/liveCommands.js; none without
 * Live), `slot` the target with its track, clip and slotClip (useTarget),
 * `tempo` the set's; `readSet`, `showToast` and `traceLine` are the page's.
 * Answers {canWrite, busy, hearing, hasClip, write(plan, play),
 * hear(notes, length), stop(), fire(stop), remove(), readDrumPads(track,
 * device)}; a plan is a ClipPlan {name, length, notes, ramps}.
 * readDrumPads is the same function for as long as the commands are, and
 * undefined without Live.
 */
export function useClipActions(commands, slot, tempo, { readSet, showToast, traceLine }) {
  const [writing, setWriting] = useState(false);
  const [audition, setAudition] = useState(undefined);
  const [held] = useState(auditionHold);

  const { io, auditions } = useMemo(() => {
    const flowsIo = { confirm: (question) => window.confirm(question), commands, setWriting, setAudition, showToast, traceLine, readSet };
    const flows = auditionFlows(held, flowsIo);
    flowsIo.stopAuditionIn = flows.stopIn;
    return { io: flowsIo, auditions: flows };
  }, [commands, held, showToast, traceLine, readSet]);

  // An audition never outlives the page.
  const stopOnLeaving = useEffectEvent(() => auditions.stop());
  useEffect(() => () => stopOnLeaving(), []);

  const { target, track, clip, slotClip } = slot;
  return useMemo(() => {
    const at = { target, track, clip, slotClip };
    return {
      canWrite: track?.type === "midi",
      busy: writing,
      hearing: audition !== undefined,
      hasClip: Boolean(clip && commands),
      write: (plan, play) => writeFlow(plan, play, at, io),
      hear: (notes, length) => auditions.hear(notes, length, at, tempo),
      stop: auditions.stop,
      // Plays only the clip read in the slot, never one the producer put there since.
      fire: (stop) => commands?.fireClip(target && { ...aimAt(target, track), ...(!stop && typeof clip?.id === "string" ? { clipId: clip.id } : {}) }, stop)
        .catch((error) => showToast({ ok: false, text: error instanceof Error ? error.message : String(error) })).then(readSet),
      remove: () => deleteFlow(at, io),
      readDrumPads: commands?.getDrumPads,
    };
  }, [target, track, clip, slotClip, tempo, writing, audition, commands, io, auditions, readSet, showToast]);
}
