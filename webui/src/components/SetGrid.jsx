// The Set card's grid of tracks and session slots, where the user picks the
// slot that the writers fill.
import "./SetGrid.css";
import { useState } from "react";
import { auditionClipName, defaultColumns, deviceNames, trackKind } from "../lib/setModel.js";
import Segmented from "./Segmented.jsx";

const columnChoices = [4, 8, 16];

function trackTitle(track) {
  const devices = track.devices.length > 0 ? `; ${deviceNames(track)}` : "";
  return `${track.name}: ${trackKind(track)}${devices}`;
}

function slotTitle(track, slot, clip) {
  if (clip) return `${clip.name} · ${clip.length} beats${clip.playing ? " · playing" : ""}`;
  return track.type === "midi" ? `Empty slot ${slot + 1} on ${track.name}` : "Audio track";
}

function Slot({ track, slot, clip, picked, onPick }) {
  const classes = ["set__slot"];
  if (clip) classes.push("set__slot--clip");
  if (picked) classes.push("set__slot--on");
  if (clip?.playing) classes.push("set__slot--playing");
  if (clip?.name === auditionClipName) classes.push("set__slot--scratch");
  return (
    <button
      type="button"
      role="gridcell"
      className={classes.join(" ")}
      style={clip ? { "--clip": clip.colour } : undefined}
      aria-pressed={picked}
      disabled={track.type !== "midi"}
      title={slotTitle(track, slot, clip)}
      onClick={() => onPick({ track: track.index, slot, ...(track.id !== undefined ? { trackId: track.id } : {}) })}
    >
      {clip ? <span className="set__clipname">{clip.name}</span> : <span className="set__empty" />}
    </button>
  );
}

function TrackRow({ track, columns, target, onPick }) {
  const midi = track.type === "midi";
  return (
    <div role="row" className="set__row">
      <div role="rowheader" className={midi ? "set__track" : "set__track set__track--audio"} title={trackTitle(track)}>
        <span className="set__swatch" style={{ background: track.colour }} />
        <span className="set__name">{track.name}</span>
        {track.drumRack ? <span className="set__tag">drums</span> : null}
        {midi ? null : <span className="set__tag">{track.type}</span>}
      </div>
      {Array.from({ length: columns }, (_, slot) => (
        <Slot
          key={slot}
          track={track}
          slot={slot}
          clip={track.clips.find((c) => c.slot === slot)}
          picked={target?.track === track.index && target?.slot === slot}
          onPick={onPick}
        />
      ))}
    </div>
  );
}

export default function SetGrid({ set, target, onTarget, refresh, reading, readError }) {
  const [chosen, setChosen] = useState(undefined);
  const columns = chosen ?? defaultColumns(set, target);
  const hasTracks = set.tracks.length > 0;
  const readout = set.tempo > 0
    ? `${set.tempo} bpm · ${set.sigNum}/${set.sigDen} · ${set.playing ? "playing" : "stopped"}`
    : "not connected";

  return (
    <>
      <div className="row row--center set__head">
        <span className="readout">{readout}</span>
        <span className="grow" />
        {hasTracks ? (
          <Segmented
            options={columnChoices.map(String)}
            index={columnChoices.indexOf(columns)}
            onChange={(i) => setChosen(columnChoices[i])}
          />
        ) : null}
        <button type="button" className="toggle toggle--small" title="Read the set again" disabled={reading} onClick={refresh}>
          {reading ? "Reading…" : "Refresh"}
        </button>
      </div>
      {readError ? <p className="note note--warn">{readError}</p> : null}
      {!hasTracks && !readError ? (
        <p className="note">Connect to Live (the pill in the app bar) and the tracks appear here.</p>
      ) : null}
      {hasTracks ? (
        <div className="card__body set__area">
          <div
            className="set__grid"
            role="grid"
            aria-label="Tracks and session slots"
            style={{ gridTemplateColumns: `minmax(112px, 1.4fr) repeat(${columns}, minmax(0, 1fr))` }}
          >
            <div role="row" className="set__row">
              <div role="columnheader" className="set__corner">
                Track
              </div>
              {Array.from({ length: columns }, (_, slot) => (
                <div
                  key={slot}
                  role="columnheader"
                  className="set__slothead"
                  title={set.scenes[slot] ? `Scene ${set.scenes[slot]}` : `Slot ${slot + 1}`}
                >
                  {slot + 1}
                </div>
              ))}
            </div>
            {set.tracks.map((track) => (
              <TrackRow key={track.index} track={track} columns={columns} target={target} onPick={onTarget} />
            ))}
          </div>
        </div>
      ) : null}
    </>
  );
}
