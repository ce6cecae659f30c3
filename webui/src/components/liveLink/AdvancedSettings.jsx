// The Live-link dialog's advanced part: the port the script listens on, and
// the link's last error while it is down.
import { useEffect, useState } from "react";

const defaultPort = 9879;

/** The port a field names: its leading integer, or undefined. */
function portFromField(textValue) {
  const port = Number.parseInt(textValue, 10);
  return Number.isInteger(port) && port >= 1024 && port <= 65535 ? port : undefined;
}

/** `setPort(port)` answers the status after the change; a fresh status follows with `refresh()`. */
export default function AdvancedSettings({ status, setPort, refresh }) {
  const [portText, setPortText] = useState(String(status?.port ?? defaultPort));

  // A port the status names wins over what was typed.
  const port = status?.port;
  useEffect(() => {
    if (port) setPortText(String(port));
  }, [port]);

  const onApply = async () => {
    const chosen = portFromField(portText);
    if (chosen === undefined) return;
    await setPort(chosen);
    refresh();
  };

  return (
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
      {status?.lastError && !status.connected ? <p className="live__note live__err">Last error: {status.lastError}</p> : null}
    </details>
  );
}
