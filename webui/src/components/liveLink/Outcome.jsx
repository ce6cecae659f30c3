// The note under a step of the Live-link dialog that tells how its action
// went; its look follows the outcome's ok.

/** A step's outcome when the plug-in does not answer at all. */
export const noAnswer = "The plug-in did not answer.";

export default function Outcome({ ok, children }) {
  return <p className={`live__note ${ok ? "live__ok" : "live__err"}`}>{children}</p>;
}
