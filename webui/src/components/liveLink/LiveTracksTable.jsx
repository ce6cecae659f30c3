// The tracks of a link test, with the button that names this instance after one.
import "./LiveTracksTable.css";

function TrackRow({ track, selfName, onAdopt }) {
  const isVelorin = track.devices.some((d) => d.velorin);
  const mine = track.name === selfName;
  return (
    <tr>
      <td>
        <span className="swatch" style={{ background: track.colour }} /> {track.name}
        {track.muted ? <span className="live__tag live__tag--dim">muted</span> : null}
        {isVelorin ? <span className="live__tag">Velorin</span> : null}
      </td>
      <td className="live__dim">{track.kind === "track" ? track.type : track.kind}</td>
      <td className="live__dim">{track.devices.length === 0 ? "none" : track.devices.map((d) => d.name).join(", ")}</td>
      <td>
        {mine ? (
          <button type="button" className="toggle toggle--on" disabled>
            This is me
          </button>
        ) : (
          <button type="button" className="toggle" onClick={() => onAdopt(track.name)}>
            I'm on this
          </button>
        )}
      </td>
    </tr>
  );
}

export default function LiveTracksTable({ tracks, selfName, onAdopt }) {
  return (
    <div className="live__tablewrap">
      <table className="live__tracks">
        <caption>
          Tracks in the set. A Velorin tag marks tracks that have this plug-in. Pick the track this instance sits on to
          name it after the track.
        </caption>
        <thead>
          <tr>
            <th>Track</th>
            <th>Type</th>
            <th>Devices</th>
            <th className="sr-only">Name this instance</th>
          </tr>
        </thead>
        <tbody>
          {tracks.map((track) => (
            <TrackRow key={`${track.kind}-${track.index}`} track={track} selfName={selfName} onAdopt={onAdopt} />
          ))}
        </tbody>
      </table>
    </div>
  );
}
