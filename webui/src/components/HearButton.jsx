// The button of the Harmony and Generate cards that hears notes once through
// the target track, or stops what is being heard.
export const CANNOT_WRITE_NOTE = "Pick a slot on a MIDI track in the Set to hear or write.";

export default function HearButton({ hearing, canWrite, title, onHear, onStop }) {
  return (
    <button
      type="button"
      className={hearing ? "toggle toggle--on toggle--warn" : "toggle"}
      disabled={!canWrite}
      title={title}
      onClick={hearing ? onStop : onHear}
    >
      {hearing ? "Stop" : "Hear"}
    </button>
  );
}
