// The Key card: what the spectrum frames say about the key of this track.
// It reads the live chroma and the key state itself, so frames re-render this
// card and not the page. Its body comes with its controls.
import { useKeyState, useLiveChroma } from "../lib/stores.js";
import Card from "./Card.jsx";

export default function KeyCard({ spectrumStore }) {
  const keyState = useKeyState(spectrumStore);
  const chroma = useLiveChroma(spectrumStore);
  return (
    <Card name="key" title="Key" subtitle="Listens to the audio on this track">
      <div className="card__body" data-key-valid={keyState.valid} data-chroma-size={chroma.length} />
    </Card>
  );
}
