// The row under the Harmony and Generate cards' previews: hear the plan once
// through the target track (Stop while it plays), write it and play it, or
// only write it. An envelope plan has one button, which needs a ramp.

export const CANNOT_WRITE_NOTE = "Pick a slot on a MIDI track in the Set to hear or write.";

/**
 * `actions` from useClipActions, `plan` a ClipPlan {name, length, notes,
 * ramps}; `children` go between the buttons and the note (a readout).
 */
export default function HearWriteRow({ actions, plan, hearTitle, offerHear = true, writeTitle, envelope = false, children }) {
  const { canWrite, busy, hearing, hear, stop, write } = actions;
  const blocked = !canWrite || busy;
  return (
    <div className="row row--center">
      {offerHear ? (
        <button
          type="button"
          className={hearing ? "toggle toggle--on toggle--warn" : "toggle"}
          disabled={!canWrite}
          title={hearTitle}
          onClick={hearing ? stop : () => hear(plan.notes, plan.length)}
        >
          {hearing ? "Stop" : "Hear"}
        </button>
      ) : null}
      <button
        type="button"
        className="toggle toggle--on"
        disabled={blocked || (envelope && plan.ramps.length === 0)}
        title={writeTitle}
        onClick={() => write(plan, true)}
      >
        {envelope ? "Write envelope" : "Write & play"}
      </button>
      {envelope ? null : (
        <button type="button" className="toggle" disabled={blocked} onClick={() => write(plan, false)}>
          Write
        </button>
      )}
      {children}
      {canWrite ? null : <span className="note">{CANNOT_WRITE_NOTE}</span>}
    </div>
  );
}
