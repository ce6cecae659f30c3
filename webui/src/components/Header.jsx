// The page's top row: who we are, the host's clock, the target slot, the
// colour theme, the version line with the debug dump and its note.
import "./Header.css";
import { themes } from "../lib/themes.js";
import DebugNote from "./DebugNote.jsx";
import Dropdown from "./Dropdown.jsx";
import LivePill from "./LivePill.jsx";
import TransportClock from "./TransportClock.jsx";

const themeOptions = themes.map((t) => ({ value: t.id, label: t.label }));

export default function Header({
  meta, targetText, theme, onTheme, onDebug, meterStore, debugNote, onOpenFolder, linkStatus, onOpenLive,
}) {
  return (
    <header className="header">
      <img className="header__icon" src="./pemmo-head.png" alt="Ombrafex" draggable={false} />
      <div className="header__titles">
        <div className="header__product">Velorin</div>
        <div className="header__brand">Ombrafex</div>
      </div>
      <TransportClock store={meterStore} />
      <span className="header__target" title="Where the writers put their clips: pick a slot in the Set">
        <span className="header__targetlabel">Target</span> {targetText}
      </span>
      <span className="grow" />
      <LivePill status={linkStatus} onClick={onOpenLive} />
      <Dropdown value={theme} options={themeOptions} onChange={onTheme} ariaLabel="Colour theme" align="right" />
      <span className="header__meta">
        {meta}
        {" · "}
        <button
          type="button"
          className="header__debug"
          title="Save a screenshot, the state and the recent event trace to a folder (Ctrl+Shift+D)"
          onClick={onDebug}
        >
          debug
        </button>
      </span>
      {debugNote ? <DebugNote note={debugNote} onOpenFolder={onOpenFolder} /> : null}
    </header>
  );
}
