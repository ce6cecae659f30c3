// A named slider: the name, a range input that the name labels, and the value
// as the card shows it.
export default function RangeField({ name, value, min, max, step, onChange, shown, title }) {
  return (
    <label className="field" title={title}>
      <span className="field__label">{name}</span>
      <input
        type="range"
        aria-label={name}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <span className="field__value">{shown}</span>
    </label>
  );
}

/** A share 0..1 as the sliders show it: "35%". */
export const percent = (value) => `${Math.round(value * 100)}%`;
