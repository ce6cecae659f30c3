// The Harmony card: a key and scale, the chords of the key, suggested
// progressions and one of the user's own, heard or written as a chord clip.
import "./HarmonyCard.css";
import { useMemo, useState } from "react";
import { PITCH_CLASS_NAMES } from "../music/notes.js";
import { SCALES, parseRoman, scaleById } from "../music/harmony.js";
import { BEATS_PER_CHORD_CHOICES, INITIAL_HARMONY_CARD, chordAudition, harmonyPlan } from "../music/harmonyPlan.js";
import { PROGRESSION_STYLES } from "../music/progressions.js";
import Card from "./Card.jsx";
import ClipPreview from "./ClipPreview.jsx";
import Dropdown from "./Dropdown.jsx";
import HearWriteRow from "./HearWriteRow.jsx";
import RangeField, { percent } from "./RangeField.jsx";
import Segmented from "./Segmented.jsx";
import Toggle from "./Toggle.jsx";

const KEY_OPTIONS = PITCH_CLASS_NAMES.map((name, key) => ({ value: String(key), label: name }));
const SCALE_OPTIONS = SCALES.map((s) => ({ value: s.id, label: s.name }));
const STYLE_OPTIONS = [{ value: "all", label: "Every style" }, ...PROGRESSION_STYLES.map((s) => ({ value: s, label: s }))];

/** A progression's chord as shown: the name its symbol parses to, else the symbol. */
function chordText(entry, key, scale) {
  const symbol = String(entry).split(":")[0];
  return parseRoman(symbol, key, scale)?.name ?? symbol;
}

function KeyRow({ harmony, onHarmony, detected, sevenths, onSevenths }) {
  const differs = detected && (detected.key !== harmony.key || detected.scaleId !== harmony.scaleId);
  return (
    <div className="row row--center">
      <Dropdown
        value={String(harmony.key)}
        options={KEY_OPTIONS}
        onChange={(value) => onHarmony({ ...harmony, key: Number(value) })}
        ariaLabel="Key"
        prefix="Key"
      />
      <Dropdown
        value={harmony.scaleId}
        options={SCALE_OPTIONS}
        onChange={(scaleId) => onHarmony({ ...harmony, scaleId })}
        ariaLabel="Scale"
      />
      {differs ? (
        <button
          type="button"
          className="toggle toggle--small"
          title={`Use the key ${detected.source}`}
          onClick={() => onHarmony({ key: detected.key, scaleId: detected.scaleId })}
        >
          {`Use ${PITCH_CLASS_NAMES[detected.key]} ${scaleById(detected.scaleId).name.toLowerCase()} (${detected.source})`}
        </button>
      ) : null}
      <span className="grow" />
      <Toggle label="7ths" value={sevenths} onChange={onSevenths} />
    </div>
  );
}

function ChordGrid({ grid, canWrite, onHear, onAdd }) {
  return (
    <div className={grid.length === 5 ? "chord-grid chord-grid--five" : "chord-grid"} role="group" aria-label="Chords in the key">
      {grid.map((chord) => (
        <div className="chord" key={chord.degree}>
          <button
            type="button"
            className="chord__hear"
            disabled={!canWrite}
            title={canWrite ? `Hear ${chord.name} on the target track` : "Pick a slot on a MIDI track to hear chords"}
            onClick={() => onHear(chord)}
          >
            <span className="chord__roman">{chord.roman}</span>
            <span className="chord__name">{chord.name}</span>
          </button>
          <button
            type="button"
            className="chord__add"
            title={`Add ${chord.name} (${chord.roman}) to your progression`}
            aria-label={`Add ${chord.name}`}
            onClick={() => onAdd(chord.roman)}
          >
            +
          </button>
        </div>
      ))}
    </div>
  );
}

function Progressions({ plan, card, change }) {
  const { key, scale, offer, current } = plan;
  const { custom } = card;
  return (
    <div className="section">
      <div className="row row--center">
        <span className="section__label">Progressions</span>
        <Dropdown value={card.style} options={STYLE_OPTIONS} onChange={(style) => change({ style })} ariaLabel="Style" />
        <span className="grow" />
        {custom.length > 0 ? (
          <button type="button" className="toggle toggle--small" title="Back to the suggestions" onClick={() => change({ custom: [] })}>
            Clear yours
          </button>
        ) : null}
      </div>
      {custom.length > 0 ? (
        <div className="prog prog--on prog--custom">
          <span className="prog__name">Your progression</span>
          <span className="prog__chords">
            {custom.map((symbol, i) => (
              <button
                type="button"
                key={i}
                className="prog__chord"
                title="Remove this chord"
                onClick={() => change({ custom: custom.filter((_, j) => j !== i) })}
              >
                {chordText(symbol, key, scale)}
              </button>
            ))}
          </span>
          <span className="prog__hint">Click a chord above to add; click one here to remove.</span>
        </div>
      ) : (
        <div className="progs" role="listbox" aria-label="Suggested progressions">
          {offer.map((p) => (
            <button
              type="button"
              key={p.id}
              role="option"
              aria-selected={p === current}
              className={p === current ? "prog prog--on" : "prog"}
              onClick={() => change({ chosenId: p.id })}
            >
              <span className="prog__name">
                {p.name} <small>{p.style}</small>
              </span>
              <span className="prog__chords">{p.chords.map((c) => chordText(c, key, scale)).join("  ·  ")}</span>
              <span className="prog__hint">{p.hint}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function ClipSection({ plan, card, change, actions }) {
  const { clip, current } = plan;
  const clipPlan = { name: current.name, length: clip.length, notes: clip.notes, ramps: [] };
  return (
    <div className="section">
      <div className="row row--center">
        <span className="section__label">Beats per chord</span>
        <Segmented
          options={BEATS_PER_CHORD_CHOICES.map(String)}
          index={BEATS_PER_CHORD_CHOICES.indexOf(card.beatsPerChord)}
          onChange={(i) => change({ beatsPerChord: BEATS_PER_CHORD_CHOICES[i] })}
        />
        <Toggle label="Bass" value={card.bass} onChange={(bass) => change({ bass })} />
        <RangeField
          name="Feel"
          title="How much the velocities follow the beat and vary"
          min={0}
          max={1}
          step={0.05}
          value={card.feel}
          onChange={(feel) => change({ feel })}
          shown={percent(card.feel)}
        />
        <span className="grow" />
        <span className="readout">{`${clip.chords.map((c) => c.name).join(" – ")} · ${clip.length} beats`}</span>
      </div>
      <ClipPreview notes={clip.notes} length={clip.length} height={88} />
      <HearWriteRow
        actions={actions}
        plan={clipPlan}
        hearTitle="Play the progression once through the target track, without writing it"
        writeTitle="Write the chord clip into the selected slot and play it"
      />
    </div>
  );
}

/** `actions` from useClipActions: the card hears and writes through them. */
export default function HarmonyCard({ harmony, onHarmony, detected, actions }) {
  const [card, setCard] = useState(INITIAL_HARMONY_CARD);
  const change = (changes) => setCard((c) => ({ ...c, ...changes }));
  // Everything derived waits for a change of key, scale or the card's own settings.
  const plan = useMemo(() => harmonyPlan(harmony, card), [harmony, card]);
  // The key and scale as the card reads them: an unknown scale id is taken as major.
  const shownHarmony = { key: plan.key, scaleId: plan.scale.id };

  return (
    <Card name="harmony" title="Harmony" subtitle="Key, chords and progressions, written as a chord clip">
      <div className="harmony">
        <KeyRow
          harmony={shownHarmony}
          onHarmony={onHarmony}
          detected={detected}
          sevenths={card.sevenths}
          onSevenths={(sevenths) => change({ sevenths })}
        />
        <ChordGrid
          grid={plan.grid}
          canWrite={actions.canWrite}
          onHear={(chord) => {
            const { notes, length } = chordAudition(chord);
            actions.hear(notes, length);
          }}
          onAdd={(roman) => change({ custom: [...card.custom, roman] })}
        />
        <Progressions plan={plan} card={card} change={change} />
        {plan.clip ? <ClipSection plan={plan} card={card} change={change} actions={actions} /> : null}
      </div>
    </Card>
  );
}
