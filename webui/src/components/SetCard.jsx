// The Set card: Live's tracks and slots, where the user picks the target
// slot, with play, stop and delete for the clip in it.
import Card from "./Card.jsx";
import SetGrid from "./SetGrid.jsx";

/** `slot` from useTarget, `actions` from useClipActions; the rest as SetGrid takes them. */
export default function SetCard({ set, slot, actions, refresh, reading, readError }) {
  const subtitle = set.tracks.length > 0 ? `${set.tracks.length} tracks · ${set.scenes.length} scenes` : "Live's tracks and slots";
  return (
    <Card name="set" title="Set" subtitle={subtitle} actions={actions.hasClip ? <SlotButtons actions={actions} /> : null}>
      <SetGrid set={set} target={slot.target} onTarget={slot.setTarget} refresh={refresh} reading={reading} readError={readError} />
    </Card>
  );
}

function SlotButtons({ actions }) {
  return (
    <>
      <button type="button" className="toggle toggle--small" title="Play the clip in the selected slot" onClick={() => actions.fire(false)}>
        Play
      </button>
      <button type="button" className="toggle toggle--small" title="Stop the track" onClick={() => actions.fire(true)}>
        Stop
      </button>
      <button
        type="button"
        className="toggle toggle--small toggle--danger"
        title="Delete the clip in the selected slot"
        onClick={actions.remove}
      >
        Delete
      </button>
    </>
  );
}
