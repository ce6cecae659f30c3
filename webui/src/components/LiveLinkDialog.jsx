// The Live-link dialog: installing the script, switching it on in Live,
// testing the link and finding this instance's track, and the port. It stays
// mounted, so its outcomes survive closing and opening it again.
import { useEffect, useRef, useState } from "react";
import LiveTracksTable from "./LiveTracksTable.jsx";

const noAnswer = "The plug-in did not answer.";
const defaultPort = 9879;

const failedTest = {
  ok: false, rttMs: 0, error: noAnswer, liveVersion: "", tempo: 0, sigNum: 4, sigDen: 4, playing: false,
  tracks: [], returns: [], master: undefined,
};
const failedFind = { ok: false, best: "", confident: false, samples: 0, candidates: [], error: noAnswer };

function stateText(status) {
  if (status?.connected) {
    return `Connected to Live ${status.liveVersion} (script ${status.remoteVersion || "?"}) on port ${status.port}.`;
  }
  if (status?.installed) return `Script installed, Live is not answering on port ${status.port}.`;
  return "Not set up yet. Three steps, about a minute.";
}

function installState(status) {
  if (!status) return "Checking…";
  if (!status.installed) return "Not installed.";
  if (status.installedVersion === status.bundledVersion) return `Installed, version ${status.installedVersion}.`;
  return `Installed version ${status.installedVersion}; this build ships ${status.bundledVersion}. Install again to update.`;
}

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

/** A note whose look follows the outcome's ok. */
function Outcome({ ok, children }) {
  return <p className={`live__note ${ok ? "live__ok" : "live__err"}`}>{children}</p>;
}

/** The port a field names: its leading integer, or undefined. */
function portFromField(textValue) {
  const port = Number.parseInt(textValue, 10);
  return Number.isInteger(port) && port >= 1024 && port <= 65535 ? port : undefined;
}

export default function LiveLinkDialog({
  open, onClose, status, selfName, refresh, install, test, setPort, adopt, findTrack, name,
}) {
  const dialog = useRef(null);
  const [finding, setFinding] = useState(false);
  const [findResult, setFindResult] = useState(undefined);
  const [folder, setFolder] = useState(status?.scriptDir ?? "");
  const [folderEdited, setFolderEdited] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [installOutcome, setInstallOutcome] = useState(undefined);
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState(undefined);
  const [portText, setPortText] = useState(String(status?.port ?? defaultPort));

  const scriptDir = status?.scriptDir;
  useEffect(() => {
    if (!folderEdited) setFolder(scriptDir ?? "");
  }, [scriptDir, folderEdited]);

  const port = status?.port;
  useEffect(() => {
    if (port) setPortText(String(port));
  }, [port]);

  const refreshRef = useRef(refresh);
  refreshRef.current = refresh;
  useEffect(() => {
    const element = dialog.current;
    if (open && !element.open) {
      element.showModal();
      refreshRef.current();
    } else if (!open && element.open) {
      element.close();
    }
  }, [open]);

  const onInstall = async () => {
    setInstallOutcome(undefined);
    setInstalling(true);
    const trimmed = folder.trim();
    const reply = await install(trimmed === status?.defaultScriptDir ? "" : trimmed);
    setInstalling(false);
    if (!reply) setInstallOutcome({ ok: false, text: noAnswer });
    else if (reply.installOk === true) {
      setInstallOutcome({ ok: true, text: `Installed version ${reply.installedVersion}. Restart Live, then do step 2.` });
    } else setInstallOutcome({ ok: false, text: reply.installError || "Install failed." });
  };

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

  const onApply = async () => {
    const chosen = portFromField(portText);
    if (chosen === undefined) return;
    await setPort(chosen);
    refresh();
  };

  const customFolder = !installOutcome && status && status.defaultScriptDir !== folder.trim();
  const menu = status?.platform === "macos" ? "Settings" : "Preferences";
  const tableTracks = testResult?.ok
    ? [...testResult.tracks, ...testResult.returns, ...(testResult.master ? [testResult.master] : [])]
    : [];

  return (
    <dialog
      ref={dialog}
      className="live"
      aria-labelledby="live-title"
      onClose={onClose}
      onClick={(event) => {
        if (event.target === dialog.current) onClose();
      }}
    >
      <div className="live__body">
        <div className="live__head">
          <div>
            <h2 id="live-title">Ableton Live link</h2>
            <p>
              Velorin can read your Live set: track names, the devices on each track, meters and the transport. It talks
              to a small script that runs inside Live on this computer. Nothing leaves the machine.
            </p>
          </div>
          <button type="button" className="toggle live__close" onClick={onClose}>
            Close
          </button>
        </div>

        <p className={status?.connected ? "live__state live__state--on" : "live__state"} role="status">
          <span className="live__dot" />
          {stateText(status)}
        </p>

        <ol className="live__steps">
          <li className="live__step">
            <h3>Install the script</h3>
            <p>It goes into Live's User Library, under Remote Scripts, as a folder called VelorinLive.</p>
            <div className="row row--center">
              <label className="field live__folder">
                <span className="field__label">Remote Scripts folder</span>
                <input
                  type="text"
                  spellCheck={false}
                  value={folder}
                  onChange={(event) => {
                    setFolder(event.target.value);
                    setFolderEdited(true);
                  }}
                />
              </label>
              <button type="button" className="toggle toggle--on" disabled={installing} onClick={onInstall}>
                {installing ? "Installing…" : status?.installed ? "Install again" : "Install"}
              </button>
            </div>
            {installOutcome ? (
              <Outcome ok={installOutcome.ok}>{installOutcome.text}</Outcome>
            ) : (
              <p className="live__note">
                {installState(status)}
                {customFolder ? " Custom folder; if Live's User Library moved, point this at its Remote Scripts folder." : null}
              </p>
            )}
          </li>
          <li className="live__step">
            <h3>Switch it on in Live</h3>
            <p>
              {"Restart Live after installing. Open "}
              <b>{menu}</b>
              {", then "}
              <b>Tempo &amp; MIDI</b>
              {" ("}
              <b>Link, Tempo &amp; MIDI</b>
              {" on Live 11). In an empty "}
              <b>Control Surface</b>
              {" row choose "}
              <b>VelorinLive</b>
              {", and set its "}
              <b>Input</b>
              {" and "}
              <b>Output</b>
              {" to "}
              <b>None</b>
              {". Leave your controllers' rows as they are."}
            </p>
          </li>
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
        </ol>

        <details className="live__advanced">
          <summary>Advanced</summary>
          <div className="row row--center">
            <label htmlFor="live-port">Port</label>
            <input id="live-port" type="text" inputMode="numeric" value={portText} onChange={(e) => setPortText(e.target.value)} />
            <button type="button" className="toggle" onClick={onApply}>
              Apply
            </button>
            <p className="live__note">Default 9879. Set VELORIN_LIVE_PORT in Live's environment to match if you change it.</p>
          </div>
          {status?.lastError && !status.connected ? (
            <p className="live__note live__err">Last error: {status.lastError}</p>
          ) : null}
        </details>
      </div>
    </dialog>
  );
}
