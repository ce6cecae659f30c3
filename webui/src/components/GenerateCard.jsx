// The Generate card: arps, fills, breaks, risers and smooth joins for the
// target slot, previewed as they would be written.
import "./GenerateCard.css";
import { useMemo, useState } from "react";
import { useDrumKit } from "../hooks/useDrumKit.js";
import { ARP_MODES, ARP_RATES } from "../music/arpeggio.js";
import { GENERATE_KINDS, NO_DEVICE, generatePlan, initialGenerateState } from "../music/generatePlan.js";
import { beatsPerBarOf } from "../music/meter.js";
import { noteName } from "../music/notes.js";
import Card from "./Card.jsx";
import ClipPreview, { EnvelopePreview } from "./ClipPreview.jsx";
import Dropdown from "./Dropdown.jsx";
import HearWriteRow from "./HearWriteRow.jsx";
import RangeField, { percent } from "./RangeField.jsx";
import Segmented from "./Segmented.jsx";
import Toggle from "./Toggle.jsx";

/** A labelled choice among fixed values. */
function Choice({ label, labels, values, value, onChange }) {
  return (
    <span className="row row--center">
      {label ? <span className="section__label">{label}</span> : null}
      <Segmented options={labels} index={values.indexOf(value)} onChange={(i) => onChange(values[i])} />
    </span>
  );
}

const beats = (n) => `${n} beats`;
const twoDecimals = (n) => n.toFixed(2);
// Lengths such as a triplet arp's end read better cut to two decimals.
const beatsText = (n) => String(Math.round(n * 100) / 100);

function ArpSection({ arp, change, sourceNotes, sourceName, held }) {
  const hasSource = sourceNotes.length > 0;
  let note = "Pick a slot with a chord clip, or choose a progression in Harmony, and the arp will follow it.";
  if (hasSource) note = `Arpeggiating "${sourceName}" (${sourceNotes.length} notes); the arp follows its chord changes.`;
  else if (held.length > 0) note = `No clip in the slot, so the arp plays the Harmony card's chord (${held.length} notes).`;
  const slider = (name, key, min) => (
    <RangeField name={name} min={min} max={1} step={0.05} value={arp[key]} onChange={(v) => change({ [key]: v })} shown={percent(arp[key])} />
  );
  return (
    <div className="section">
      <p className="note">{note}</p>
      <div className="row row--center">
        <Dropdown
          value={arp.mode}
          options={ARP_MODES.map((m) => ({ value: m.id, label: m.label }))}
          onChange={(mode) => change({ mode })}
          ariaLabel="Arp mode"
          prefix="Mode"
        />
        <Choice labels={ARP_RATES.map((r) => r.label)} values={ARP_RATES.map((r) => r.rate)} value={arp.rate} onChange={(rate) => change({ rate })} />
        <Choice label="Octaves" labels={["0", "1", "2", "3"]} values={[0, 1, 2, 3]} value={arp.octaves} onChange={(octaves) => change({ octaves })} />
      </div>
      <div className="row row--center">
        {slider("Gate", "gate", 0.1)}
        {slider("Swing", "swing", 0)}
        {slider("Accent", "accent", 0)}
        {slider("Feel", "feel", 0)}
        {hasSource ? null : (
          <RangeField name="Bars" min={1} max={8} step={1} value={arp.bars} onChange={(bars) => change({ bars })} shown={String(arp.bars)} />
        )}
      </div>
    </div>
  );
}

function FillSection({ fill, change, track }) {
  return (
    <div className="section">
      <p className="note">
        {track?.drumRack
          ? `Using the pads of ${track.name}'s Drum Rack.`
          : "No Drum Rack on this track, so General MIDI drum notes (kick 36, snare 38)."}
      </p>
      <div className="row row--center">
        <Choice label="Length" labels={["¼ bar", "½ bar", "1 bar", "2 bars"]} values={[0.25, 0.5, 1, 2]} value={fill.bars} onChange={(bars) => change({ bars })} />
        <Choice label="Voice" labels={["Snare", "Toms", "Mixed", "Hats"]} values={["snare", "toms", "mixed", "hats"]} value={fill.voice} onChange={(voice) => change({ voice })} />
        <Toggle label="Crash out" value={fill.crashOut} onChange={(crashOut) => change({ crashOut })} />
      </div>
      <div className="row row--center">
        <RangeField name="Intensity" min={0.1} max={1} step={0.05} value={fill.intensity} onChange={(intensity) => change({ intensity })} shown={percent(fill.intensity)} />
        <button type="button" className="toggle" title="Another take of the same fill" onClick={() => change({ seed: fill.seed + 1 })}>
          Reroll
        </button>
      </div>
    </div>
  );
}

function BreakSection({ settings, change }) {
  return (
    <div className="section">
      <p className="note">The groove thins for a few bars, then a fill brings it back. Drop it in before a section change.</p>
      <div className="row row--center">
        <Choice label="Bars" labels={["1", "2", "4"]} values={[1, 2, 4]} value={settings.bars} onChange={(bars) => change({ bars })} />
        <Choice label="Keep" labels={["Hats", "Kick", "Silence"]} values={["hats", "kick", "silence"]} value={settings.keep} onChange={(keep) => change({ keep })} />
        <Choice
          label="Re-entry fill"
          labels={["None", "1 beat", "2 beats", "1 bar"]}
          values={[0, 1, 2, 4]}
          value={settings.reentryFill}
          onChange={(reentryFill) => change({ reentryFill })}
        />
      </div>
    </div>
  );
}

function RiserSection({ settings, change, devices }) {
  return (
    <div className="section">
      <p className="note">
        One held note for the whole run-up. Choose a device and the clip also opens its Frequency over the span, so an Auto Filter
        sweeps into the drop.
      </p>
      <div className="row row--center">
        <Choice label="Bars" labels={["1", "2", "4", "8"]} values={[1, 2, 4, 8]} value={settings.bars} onChange={(bars) => change({ bars })} />
        <RangeField name="Pitch" min={36} max={84} step={1} value={settings.pitch} onChange={(pitch) => change({ pitch })} shown={noteName(settings.pitch)} />
        <Dropdown value={settings.device} options={devices} onChange={(device) => change({ device })} ariaLabel="Device to sweep" prefix="Sweep" />
      </div>
    </div>
  );
}

function SmoothSection({ settings, change, devices }) {
  const amount = (name, key) => (
    <RangeField name={name} min={0} max={1} step={0.01} value={settings[key]} onChange={(v) => change({ [key]: v })} shown={twoDecimals(settings[key])} />
  );
  const span = (name, key) => (
    <RangeField name={name} min={0} max={16} step={1} value={settings[key]} onChange={(v) => change({ [key]: v })} shown={beats(settings[key])} />
  );
  return (
    <div className="section">
      <p className="note">
        An S-curve on one device parameter across a join, written as a clip envelope on the selected clip: flat, then the move, then
        flat again.
      </p>
      <div className="row row--center">
        <Dropdown value={settings.device} options={devices} onChange={(device) => change({ device })} ariaLabel="Device" prefix="Device" />
        <label className="field">
          <span className="field__label">Parameter</span>
          <input type="text" aria-label="Parameter name" value={settings.parameter} onChange={(e) => change({ parameter: e.target.value })} />
        </label>
      </div>
      <div className="row row--center">
        {amount("From", "from")}
        {amount("To", "to")}
        {span("Before", "before")}
        {span("After", "after")}
      </div>
    </div>
  );
}

// One empty list, so that a missing prop does not count as a change.
const NONE = [];

/** `actions` from useClipActions: the card hears, writes and reads the target track's Drum Rack through them. */
export default function GenerateCard({ initialKind, set, target, sourceNotes = NONE, sourceName = "", held = NONE, actions }) {
  const [state, setState] = useState(() => initialGenerateState(initialKind));
  const change = (kind) => (changes) => setState((s) => ({ ...s, [kind]: { ...s[kind], ...changes } }));

  const track = target ? set.tracks[target.track] : undefined;
  const kit = useDrumKit(actions.readDrumPads, track?.index, track?.drumRack?.index);
  const beatsPerBar = beatsPerBarOf(set.sigNum, set.sigDen);
  const devices = useMemo(
    () => [{ value: NO_DEVICE, label: "No device" }, ...(track?.devices ?? []).map((d) => ({ value: d.index, label: d.name }))],
    [track],
  );
  // Recomputed only when a setting or what the plan is made from changes.
  const plan = useMemo(
    () => generatePlan(state, { beatsPerBar, sourceNotes, held, kit }),
    [state, beatsPerBar, sourceNotes, held, kit],
  );
  const { kind } = state;
  const hasNotes = plan.notes.length > 0;
  const smooth = kind === "smooth";

  let preview = <p className="note note--warn">Choose a device for the envelope to land on.</p>;
  if (hasNotes) preview = <ClipPreview notes={plan.notes} length={plan.length} beatsPerBar={beatsPerBar} height={80} />;
  else if (plan.ramps.length > 0) preview = <EnvelopePreview ramp={plan.ramps[0].ramp} length={plan.length} />;

  return (
    <Card name="generate" title="Generate" subtitle="Arps, fills, breaks, risers and smooth joins">
      <div className="generate">
        <Segmented
          options={GENERATE_KINDS.map((k) => k.label)}
          index={GENERATE_KINDS.findIndex((k) => k.id === kind)}
          onChange={(i) => setState((s) => ({ ...s, kind: GENERATE_KINDS[i].id }))}
        />
        {kind === "arp" ? <ArpSection arp={state.arp} change={change("arp")} sourceNotes={sourceNotes} sourceName={sourceName} held={held} /> : null}
        {kind === "fill" ? <FillSection fill={state.fill} change={change("fill")} track={track} /> : null}
        {kind === "break" ? <BreakSection settings={state.break} change={change("break")} /> : null}
        {kind === "riser" ? <RiserSection settings={state.riser} change={change("riser")} devices={devices} /> : null}
        {smooth ? <SmoothSection settings={state.smooth} change={change("smooth")} devices={devices} /> : null}
        {preview}
        <HearWriteRow
          actions={actions}
          plan={plan}
          offerHear={hasNotes}
          hearTitle="Play it once through the target track, without writing it"
          envelope={smooth}
        >
          <span className="readout">
            {`${plan.notes.length} notes · ${beatsText(plan.length)} beats`}
            {plan.ramps.length > 0 ? ` · ${plan.ramps.length} envelope` : ""}
          </span>
        </HearWriteRow>
      </div>
    </Card>
  );
}
