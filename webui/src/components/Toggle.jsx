// An on/off pill.
export default function Toggle({ label, value, onChange, warn = false }) {
  const classes = ["toggle", value ? "toggle--on" : "", warn ? "toggle--warn" : ""].filter(Boolean).join(" ");
  return (
    <button type="button" className={classes} aria-pressed={value} onClick={() => onChange(!value)}>
      {label}
    </button>
  );
}
