// The header's pill that shows the Live link's state and opens its dialog.
import "./LivePill.css";
import { scriptUpdate } from "../lib/scriptVersion.js";

const updateTitles = {
  install: "The script in Live is older than this Velorin's. Click to update it.",
  restart: "Live still runs an older script than the one installed. Restart Live to load it.",
};

function pillLook(status) {
  const look = linkLook(status);
  const update = scriptUpdate(status);
  if (!update) return look;
  return { ...look, label: `${look.label} · update`, title: `${look.title} ${updateTitles[update]}` };
}

function linkLook(status) {
  if (status?.connected) {
    return {
      modifier: " pill--on",
      label: status.liveVersion ? `Live ${status.liveVersion}` : "Live",
      title: "Connected to Ableton Live. Click for details.",
    };
  }
  if (status?.installed) {
    return { modifier: " pill--waiting", label: "Live", title: "Script installed; Live is not answering. Click to test." };
  }
  return { modifier: "", label: "Live", title: "Ableton Live link: set up" };
}

export default function LivePill({ status, onClick }) {
  const { modifier, label, title } = pillLook(status);
  return (
    <button type="button" className={`pill live-pill${modifier}`} title={title} aria-haspopup="dialog" onClick={onClick}>
      <span className="live-pill__dot" />
      {label}
    </button>
  );
}
