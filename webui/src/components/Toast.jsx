// The outcome of the last write, delete or audition.
import "./Toast.css";

export default function Toast({ outcome }) {
  return (
    <div className={outcome.ok ? "toast" : "toast toast--warn"} role="status">
      {outcome.text}
    </div>
  );
}
