// A small piano roll of a clip's notes, and the line of an envelope. Both are
// drawn 600 units wide and stretched to their box.
import "./ClipPreview.css";
import { cloneElement, memo, useMemo, useState } from "react";
import { noteName } from "../music/notes.js";

const WIDTH = 600;
const BLACK_KEYS = new Set([1, 3, 6, 8, 10]);
// More grid lines than this cannot be told apart at this width; the bound
// keeps an absurd clip length from stalling the page.
const MAX_GRID_LINES = 2048;

function pitchRange(notes) {
  if (notes.length === 0) return { low: 48, high: 72, lowest: 48, highest: 72 };
  let lowest = Infinity;
  let highest = -Infinity;
  for (const n of notes) {
    lowest = Math.min(lowest, n.pitch);
    highest = Math.max(highest, n.pitch);
  }
  const low = Math.max(0, lowest - 1);
  return { low, high: Math.min(127, Math.max(highest + 1, low + 7)), lowest, highest };
}

const fixed2 = (value) => value.toFixed(2);

function ClipPreview({ notes, length, beatsPerBar = 4, height = 96, names = false, label }) {
  const { low, high, lowest, highest } = pitchRange(notes);
  const rowHeight = height / (high - low + 1);
  const span = Math.max(1e-6, length);
  const xOf = (beat) => (beat / span) * WIDTH;
  const bar = beatsPerBar > 0 ? beatsPerBar : 4;

  const rows = [];
  for (let pitch = high; pitch >= low; pitch--) {
    const black = BLACK_KEYS.has(pitch % 12);
    rows.push(
      <rect
        key={pitch}
        className={black ? "clip-preview__row clip-preview__row--black" : "clip-preview__row"}
        x={0}
        y={(high - pitch) * rowHeight}
        width={WIDTH}
        height={rowHeight}
      />,
    );
  }

  const lines = [];
  const lastBeat = Math.ceil(length / bar) * bar;
  for (let beat = 0; beat <= lastBeat && lines.length < MAX_GRID_LINES; beat++) {
    const x = xOf(beat);
    const onBar = Math.abs(beat / bar - Math.round(beat / bar)) < 1e-9;
    lines.push(<line key={beat} className={onBar ? "clip-preview__bar" : "clip-preview__beat"} x1={x} x2={x} y1={0} y2={height} />);
  }

  // A note's tooltip is made when the pointer reaches it: a title element
  // for each of a thousand notes would double what a draw has to build.
  const [pointed, setPointed] = useState(-1);
  const rects = useMemo(
    () =>
      notes.map((n, i) => (
        <rect
          key={i}
          data-note={i}
          className={n.mute ? "clip-preview__note clip-preview__note--mute" : "clip-preview__note"}
          x={xOf(n.start) + 0.5}
          y={(high - n.pitch) * rowHeight + 0.75}
          width={Math.max(2, xOf(n.duration) - 1)}
          height={Math.max(1.5, rowHeight - 1.5)}
          rx={1.5}
          opacity={0.45 + (0.55 * n.velocity) / 127}
        />
      )),
    [notes, span, high, rowHeight],
  );
  const at = notes[pointed];
  const tooltip = at && `${noteName(at.pitch)} at ${fixed2(at.start)} for ${fixed2(at.duration)} beats, velocity ${at.velocity}`;
  const drawn = at ? rects.map((rect, i) => (i === pointed ? cloneElement(rect, undefined, <title>{tooltip}</title>) : rect)) : rects;
  const point = (event) => {
    const index = event.target.dataset?.note;
    if (index !== undefined) setPointed(Number(index));
  };

  const drawing = (
    <svg
      className="clip-preview"
      viewBox={`0 0 ${WIDTH} ${height}`}
      preserveAspectRatio="none"
      role="img"
      aria-label={label ?? "Clip preview"}
      onPointerOver={point}
    >
      {rows}
      {lines}
      {drawn}
    </svg>
  );
  if (!names || notes.length === 0) return drawing;
  return (
    <div className="clip-preview__frame">
      {drawing}
      <span className="clip-preview__range clip-preview__range--high">{noteName(highest)}</span>
      <span className="clip-preview__range clip-preview__range--low">{noteName(lowest)}</span>
    </div>
  );
}

export default memo(ClipPreview);

/** The first ramp's points as a line over the plan's length. */
export function EnvelopePreview({ ramp, length }) {
  const values = ramp.points.map(([, value]) => value);
  const lowest = Math.min(...values);
  const highest = Math.max(...values);
  const points = ramp.points
    .map(([time, value]) => {
      const x = (time / Math.max(1e-6, length)) * WIDTH;
      const y = 60 - ((value - lowest) / Math.max(1e-9, highest - lowest)) * 56;
      return `${x},${y}`;
    })
    .join(" ");
  return (
    <svg className="clip-preview" viewBox={`0 0 ${WIDTH} 64`} preserveAspectRatio="none" role="img" aria-label="Envelope preview">
      <polyline className="clip-preview__ramp" points={points} />
    </svg>
  );
}
