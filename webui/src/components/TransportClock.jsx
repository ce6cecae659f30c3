// The host's tempo and position, from the latest meter frame.
import "./TransportClock.css";
import { barBeat } from "../lib/barBeat.js";
import { useTransport } from "../lib/stores.js";

export function tempoText(bpm) {
  return Number.isInteger(bpm) ? String(bpm) : bpm.toFixed(1);
}

export default function TransportClock({ store }) {
  const transport = useTransport(store);
  if (!(transport.bpm > 0)) {
    return (
      <span className="transport transport--idle" title="No transport from the host">
        no clock
      </span>
    );
  }
  const { bar, beat, phase } = barBeat(transport);
  return (
    <span
      className={transport.playing ? "transport" : "transport transport--idle"}
      title={transport.playing ? "Host transport" : "Host transport stopped"}
    >
      <span className="transport__dot" style={{ opacity: transport.playing ? 1 - 0.8 * phase : 0.3 }} />
      {`${tempoText(transport.bpm)} · ${bar}.${beat}`}
    </span>
  );
}
