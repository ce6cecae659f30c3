// Step 3 of the Live-link dialog: test the link, which lists Live's tracks
// to name this instance after one, and find this instance's track by ear.
import { useState } from "react";
import LiveTracksTable from "./LiveTracksTable.jsx";
import Outcome, { noAnswer } from "./Outcome.jsx";

const failedTest = {
  ok: false, rttMs: 0, error: noAnswer, liveVersion: "", tempo: 0, sigNum: 4, sigDen: 4, playing: false,
  tracks: [], returns: [], master: undefined,
};
const failedFind = { ok: false, best: "", confident: false, samples: 0, candidates: [], error: noAnswer };

function testText(result) {
  if (!result.ok) return result.error;
  const count = result.tracks.length;
  return `Live ${result.liveVersion} answered in ${result.rttMs === 0 ? "under 1" : result.rttMs} ms. `
    + `${result.tempo.toFixed(1)} BPM, ${result.sigNum}/${result.sigDen}, ${count} track${count === 1 ? "" : "s"}, `
    + `${result.playing ? "playing" : "stopped"}.`;
}

function findText(result) {
  if (!result.ok) return result.error;
  const verdict = result.confident ? `This is ${result.best}; named it.` : `Not sure. Closest: ${result.best}.`;
  const candidates = result.candidates.length > 1
    ? `${result.candidates.map((c) => `${c.name} ${c.score.toFixed(2)}`).join(", ")}.`
    : "";
  return `${verdict} ${candidates}`;
}

/**
 * `test()` and `findTrack()` answer their results or undefined; a test asks
 * for a fresh status with `refresh()`. A confident find names the instance
 * with `name(track)`; `adopt(track)` is the table's choice.
 */
export default function TestStep({ test, findTrack, refresh, name, adopt, selfName }) {
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState(undefined);
  const [finding, setFinding] = useState(false);
  const [findResult, setFindResult] = useState(undefined);

  const onTest = async () => {
    setTesting(true);
    const reply = await test();
    setTesting(false);
    setTestResult(reply ?? failedTest);
    refresh();
  };

  const onFind = async () => {
    setFinding(true);
    const reply = await findTrack();
    setFinding(false);
    const result = reply ?? failedFind;
    if (result.ok && result.confident && result.best !== "") name(result.best);
    setFindResult(result);
  };

  const tableTracks = testResult?.ok
    ? [...testResult.tracks, ...testResult.returns, ...(testResult.master ? [testResult.master] : [])]
    : [];

  return (
    <li className="live__step">
      <h3>Test</h3>
      <div className="row row--center">
        <button type="button" className="toggle toggle--on" disabled={testing} onClick={onTest}>
          {testing ? "Asking Live…" : "Test the link"}
        </button>
        {testResult ? <Outcome ok={testResult.ok}>{testText(testResult)}</Outcome> : null}
      </div>
      <div className="row row--center">
        <button
          type="button"
          className="toggle"
          disabled={finding}
          title="Play the set. For a few seconds Velorin compares its own level with every Live track that carries it, and names this instance after the closest match."
          onClick={onFind}
        >
          {finding ? "Listening…" : "Find my track"}
        </button>
        {findResult ? <Outcome ok={findResult.ok}>{findText(findResult)}</Outcome> : null}
      </div>
      {testResult?.ok ? <LiveTracksTable tracks={tableTracks} selfName={selfName} onAdopt={adopt} /> : null}
    </li>
  );
}
