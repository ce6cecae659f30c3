// A button that opens a list of options (a listbox). Open, the list holds the
// focus: the arrow keys, Home and End move the active item, Enter or Space
// choose it, Tab leaves without a choice; Escape anywhere or a press outside
// closes it.
import "./Dropdown.css";
import { useEffect, useId, useRef, useState } from "react";

function Chevron() {
  return (
    <svg className="dd__chevron" width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
      <path d="M2 3.5 L5 6.5 L8 3.5" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export default function Dropdown({ value, options, onChange, ariaLabel, prefix, align = "left" }) {
  const id = useId();
  const listId = `${id}-list`;
  const itemId = (i) => `${id}-opt-${i}`;
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const wrapper = useRef(null);
  const list = useRef(null);
  const button = useRef(null);

  const currentIndex = options.findIndex((o) => o.value === value);
  const current = options[currentIndex] ?? options[0];

  const openList = () => {
    setActive(Math.max(0, currentIndex));
    setOpen(true);
  };
  const close = (refocus) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  const choose = (i) => {
    close(true);
    if (options[i] !== undefined) onChange(options[i].value);
  };

  useEffect(() => {
    if (!open) return undefined;
    list.current?.focus();
    const onPointerDown = (event) => {
      if (!wrapper.current?.contains(event.target)) close(false);
    };
    const onKeyDown = (event) => {
      if (event.key === "Escape") close(true);
    };
    document.addEventListener("pointerdown", onPointerDown);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  const onButtonKeyDown = (event) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    if (!open) openList();
  };

  const onListKeyDown = (event) => {
    const last = options.length - 1;
    const moves = {
      ArrowDown: () => setActive((a) => Math.min(last, a + 1)),
      ArrowUp: () => setActive((a) => Math.max(0, a - 1)),
      Home: () => setActive(0),
      End: () => setActive(last),
      Enter: () => choose(active),
      " ": () => choose(active),
    };
    if (event.key === "Tab") {
      close(false);
      return;
    }
    if (!(event.key in moves)) return;
    event.preventDefault();
    moves[event.key]();
  };

  return (
    <div className={open ? "dd dd--open" : "dd"} ref={wrapper}>
      <button
        ref={button}
        type="button"
        className="dd__button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={ariaLabel}
        aria-controls={listId}
        onClick={() => (open ? close(false) : openList())}
        onKeyDown={onButtonKeyDown}
      >
        {prefix ? <span className="dd__prefix">{prefix}</span> : null}
        <span className="dd__label">{current?.label}</span>
        <Chevron />
      </button>
      {open ? (
        <ul
          ref={list}
          id={listId}
          className={align === "right" ? "dd__menu dd__menu--right" : "dd__menu"}
          role="listbox"
          tabIndex={-1}
          aria-activedescendant={itemId(active)}
          onKeyDown={onListKeyDown}
        >
          {options.map((o, i) => (
            <li
              key={o.value}
              id={itemId(i)}
              role="option"
              aria-selected={o.value === value}
              className={["dd__item", i === active ? "dd__item--active" : "", o.value === value ? "dd__item--selected" : ""]
                .filter(Boolean)
                .join(" ")}
              onPointerEnter={() => setActive(i)}
              onClick={() => choose(i)}
            >
              <span>{o.label}</span>
              {o.hint ? <span className="dd__hint">{o.hint}</span> : null}
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
