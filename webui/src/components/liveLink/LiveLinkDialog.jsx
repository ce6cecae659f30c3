// The Live-link dialog: the link's state, then its steps (install the
// script, switch it on in Live, test the link and find this instance's
// track) and the port. It stays mounted, so the steps' outcomes survive
// closing and opening it again.
import "./LiveLinkDialog.css";
import { useEffect, useEffectEvent, useRef } from "react";
import AdvancedSettings from "./AdvancedSettings.jsx";
import InstallStep from "./InstallStep.jsx";
import { scriptUpdate } from "../../lib/scriptVersion.js";
import SwitchOnStep from "./SwitchOnStep.jsx";
import TestStep from "./TestStep.jsx";

function stateText(status) {
  if (status?.connected) {
    const connected = `Connected to Live ${status.liveVersion} (script ${status.remoteVersion || "?"}) on port ${status.port}.`;
    return scriptUpdate(status) === "restart"
      ? `${connected} Restart Live to load the script ${status.installedVersion} that is installed.`
      : connected;
  }
  if (status?.installed) return `Script installed, Live is not answering on port ${status.port}.`;
  return "Not set up yet. Three steps, about a minute.";
}

/**
 * `status` is the link's last; `refresh()` asks for a fresh one, which each
 * opening does. The steps' actions (install, test, findTrack, setPort, name,
 * adopt) are the page's.
 */
export default function LiveLinkDialog({
  open, onClose, status, selfName, refresh, install, test, setPort, adopt, findTrack, name,
}) {
  const dialog = useRef(null);

  const onOpened = useEffectEvent(() => refresh());
  useEffect(() => {
    const element = dialog.current;
    if (open && !element.open) {
      element.showModal();
      onOpened();
    } else if (!open && element.open) {
      element.close();
    }
  }, [open]);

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
          <InstallStep status={status} install={install} />
          <SwitchOnStep platform={status?.platform} />
          <TestStep test={test} findTrack={findTrack} refresh={refresh} name={name} adopt={adopt} selfName={selfName} />
        </ol>

        <AdvancedSettings status={status} setPort={setPort} refresh={refresh} />
      </div>
    </dialog>
  );
}
