// Step 1 of the Live-link dialog: install the script into a Remote Scripts
// folder, Live's default one unless the user types another.
import { useEffect, useState } from "react";
import Outcome, { noAnswer } from "./Outcome.jsx";

function installState(status) {
  if (!status) return "Checking…";
  if (!status.installed) return "Not installed.";
  if (status.installedVersion === status.bundledVersion) return `Installed, version ${status.installedVersion}.`;
  return `Installed version ${status.installedVersion}; this build ships ${status.bundledVersion}. Install again to update.`;
}

/** `install(folder)` answers the status after the install, or undefined; an empty folder means the default one. */
export default function InstallStep({ status, install }) {
  const [folder, setFolder] = useState(status?.scriptDir ?? "");
  const [folderEdited, setFolderEdited] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [outcome, setOutcome] = useState(undefined);

  // The folder the status names, until the user types one.
  const scriptDir = status?.scriptDir;
  useEffect(() => {
    if (!folderEdited) setFolder(scriptDir ?? "");
  }, [scriptDir, folderEdited]);

  const onInstall = async () => {
    setOutcome(undefined);
    setInstalling(true);
    const trimmed = folder.trim();
    const reply = await install(trimmed === status?.defaultScriptDir ? "" : trimmed);
    setInstalling(false);
    if (!reply) setOutcome({ ok: false, text: noAnswer });
    else if (reply.installOk === true) {
      setOutcome({ ok: true, text: `Installed version ${reply.installedVersion}. Restart Live, then do step 2.` });
    } else setOutcome({ ok: false, text: reply.installError || "Install failed." });
  };

  const customFolder = !outcome && status && status.defaultScriptDir !== folder.trim();

  return (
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
      {outcome ? (
        <Outcome ok={outcome.ok}>{outcome.text}</Outcome>
      ) : (
        <p className="live__note">
          {installState(status)}
          {customFolder ? " Custom folder; if Live's User Library moved, point this at its Remote Scripts folder." : null}
        </p>
      )}
    </li>
  );
}
