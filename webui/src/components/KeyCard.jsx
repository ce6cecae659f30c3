// The Key card: what the spectrum frames say about the key of this track.
// It reads the live chroma and the key state itself, so frames re-render this
// card and not the page.
import "./KeyCard.css";
import { chromaHeights, wholePercent } from "../lib/chromaHeights.js";
import { useKeyState, useLiveChromaHeights } from "../lib/stores.js";
import { CHROMA_LABELS, camelotCode, keyConfidence, keyName, relativeKey } from "../music/keys.js";
import Card from "./Card.jsx";
import Segmented from "./Segmented.jsx";

export const CAPTURE_SECONDS = [5, 10, 20];

export default function KeyCard({ spectrumStore, seconds, onSeconds, onDetect }) {
  const key = useKeyState(spectrumStore);
  const liveHeights = useLiveChromaHeights(spectrumStore);
  const shown = key.valid && !key.capturing;
  const progress = wholePercent(key.progress);
  const heights = shown && key.chroma.length === 12 ? chromaHeights(key.chroma) : liveHeights;
  const tonic = shown ? ((key.index % 12) + 12) % 12 : -1;
  const relative = relativeKey(key.index);

  return (
    <Card name="key" title="Key" subtitle="Listens to the audio on this track">
      <div className="key">
        <div className="row row--center">
          <button
            type="button"
            className={key.capturing ? "toggle toggle--on" : "toggle"}
            disabled={key.capturing}
            onClick={onDetect}
          >
            {key.capturing ? `Listening… ${progress}%` : "Detect key"}
          </button>
          <Segmented
            options={CAPTURE_SECONDS.map((s) => `${s}s`)}
            index={CAPTURE_SECONDS.indexOf(seconds)}
            onChange={(i) => onSeconds(CAPTURE_SECONDS[i])}
          />
          <span className="grow" />
          {shown ? (
            <div className="key__result">
              <b>{keyName(key.index)}</b>
              <span className="key__camelot">{camelotCode(key.index)}</span>
            </div>
          ) : null}
        </div>
        {key.capturing ? (
          <div className="key__progress">
            <div className="key__progress-fill" style={{ transform: `scaleX(${progress / 100})` }} />
          </div>
        ) : null}
        {shown ? (
          <div className="readout">
            {`${keyConfidence(key.margin)} · relative ${keyName(relative)} (${camelotCode(relative)}) · runner-up ${keyName(key.runnerUp)} · r=${key.correlation.toFixed(2)}`}
          </div>
        ) : null}
        <div className="chroma">
          {heights.map((height, pc) => (
            <div className="chroma__col" key={pc}>
              <div className="chroma__bar">
                <div
                  className={pc === tonic ? "chroma__fill chroma__fill--tonic" : "chroma__fill"}
                  style={{ height: `${height}%` }}
                />
              </div>
              <span className="chroma__label">{CHROMA_LABELS[pc]}</span>
            </div>
          ))}
        </div>
      </div>
    </Card>
  );
}
