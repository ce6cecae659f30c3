// Step 2 of the Live-link dialog: what to choose in Live's preferences.
// macOS calls the menu Settings.
export default function SwitchOnStep({ platform }) {
  const menu = platform === "macos" ? "Settings" : "Preferences";
  return (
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
  );
}
