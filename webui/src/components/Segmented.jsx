// A radio group drawn as one strip of buttons. Only the selected button is
// in the tab order; the arrow keys, Home and End move the choice and the focus.
import "./Segmented.css";
import { useRef } from "react";

export default function Segmented({ options, index, onChange, classes = [] }) {
  const buttons = useRef([]);
  const focusable = index >= 0 && index < options.length ? index : 0;

  const select = (next) => {
    onChange(next);
    buttons.current[next]?.focus();
  };

  const onKeyDown = (event, at) => {
    const last = options.length - 1;
    const moves = {
      ArrowRight: at === last ? 0 : at + 1,
      ArrowDown: at === last ? 0 : at + 1,
      ArrowLeft: at === 0 ? last : at - 1,
      ArrowUp: at === 0 ? last : at - 1,
      Home: 0,
      End: last,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    select(moves[event.key]);
  };

  return (
    <div className="segmented" role="radiogroup">
      {options.map((label, i) => (
        <button
          key={i}
          ref={(node) => {
            buttons.current[i] = node;
          }}
          type="button"
          role="radio"
          aria-checked={i === index}
          tabIndex={i === focusable ? 0 : -1}
          className={["segmented__option", i === index ? "is-active" : "", classes[i] ?? ""].filter(Boolean).join(" ")}
          onClick={() => onChange(i)}
          onKeyDown={(event) => onKeyDown(event, i)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
