// The page as main.jsx mounts it, plus the write and hear flows within the
// tests' reach: the cards whose buttons run them are not part of this page
// yet. The flows work on the same Live link as the page, so the Set grid
// shows what they did after a read.
import "../../../src/styles.css";
import "../../../src/liveAndSet.css";
import { createRoot } from "react-dom/client";
import App from "../../../src/App.jsx";
import { auditionFlows, writeFlow } from "../../../src/lib/clipFlows.js";
import { createLiveSession } from "../../../src/lib/liveSession.js";
import { createNativeClient, loadFrameworkModule } from "../../../src/lib/nativeClient.js";
import { decidePageMode } from "../../../src/lib/pageMode.js";
import { readPageQuery } from "../../../src/lib/pageQuery.js";
import { targetOf } from "../../../src/lib/setModel.js";
import { meterStore, spectrumStore } from "../../../src/lib/stores.js";

const mode = decidePageMode(window);
const client = createNativeClient(loadFrameworkModule(mode, import.meta.url), window);
const query = readPageQuery(window.location.search);
const live = createLiveSession(mode, client, query);

const toasts = [];
const held = { current: undefined };
const io = {
  confirm: (question) => window.confirm(question),
  commands: live.commands,
  setWriting() {},
  setAudition() {},
  showToast: (outcome) => toasts.push(outcome),
  traceLine: client.traceLine,
  readSet() {},
};
const auditions = auditionFlows(held, io);
io.stopAuditionIn = auditions.stopIn;

async function at(target) {
  const set = await live.commands.readSet();
  return { set, at: { target, ...targetOf(set, target) } };
}

window.velorinFlows = {
  toasts,
  held,
  async write(target, plan) {
    await writeFlow(plan, false, (await at(target)).at, io);
  },
  async hear(target, notes, length) {
    const { set, at: where } = await at(target);
    await auditions.hear(notes, length, where, set.tempo);
  },
};

createRoot(document.getElementById("root")).render(
  <App mode={mode} client={client} query={query} storage={undefined} meterStore={meterStore} spectrumStore={spectrumStore} live={live} />,
);
