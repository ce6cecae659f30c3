// The page: the header, the five cards, the toast and the debug note, and the
// state they share. Event frames never pass through here: the widgets that
// show them read the stores themselves.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import Card from "./components/Card.jsx";
import GenerateCard from "./components/GenerateCard.jsx";
import HarmonyCard from "./components/HarmonyCard.jsx";
import Header from "./components/Header.jsx";
import KeyCard from "./components/KeyCard.jsx";
import Toast from "./components/Toast.jsx";
import { useLinkPolling } from "./hooks/useLinkPolling.js";
import { useSetReading } from "./hooks/useSetReading.js";
import { useSourceClip } from "./hooks/useSourceClip.js";
import { useTimedValue } from "./hooks/useTimedValue.js";
import { auditionFlows, deleteFlow, writeFlow } from "./lib/clipFlows.js";
import { debugNoteFor, saveDebugDump } from "./lib/debugDump.js";
import { detectedKey } from "./lib/detectedKey.js";
import { meterFrameFrom, spectrumFrameFrom } from "./lib/frames.js";
import { loadHarmony, storeHarmony } from "./lib/harmonySetting.js";
import { headerMetaText } from "./lib/headerMeta.js";
import { normaliseInfo, normalisePeers } from "./lib/replies.js";
import { keptTarget, parseTarget, targetOf, targetText } from "./lib/setModel.js";
import { useHeardKey } from "./lib/stores.js";
import { applyTheme, loadTheme } from "./lib/themes.js";
import { heldChordPitches } from "./music/harmonySetting.js";
import { startPreviewFrames } from "./preview/synthFrames.js";

export const toastLifetimeMs = 8000;
export const debugNoteLifetimeMs = 12000;

function CardBody() {
  return <div className="card__body" />;
}

export default function App({ mode, client, query, storage, meterStore, spectrumStore, live }) {
  const preview = mode !== "plugin";
  const [theme, setTheme] = useState(() => loadTheme(query.theme, storage));
  const [info, setInfo] = useState(undefined);
  const [, setPeers] = useState(undefined);
  const [linkStatus, setLinkStatus] = useState(undefined);
  const [dialogOpen] = useState(false);
  const [target, setTarget] = useState(() => (preview ? parseTarget(query.target) : undefined));
  const [keySeconds, setKeySeconds] = useState(10);
  const [harmony, setHarmony] = useState(() => loadHarmony(storage));
  const [toast, setToast] = useTimedValue(toastLifetimeMs);
  const [writing, setWriting] = useState(false);
  const [audition, setAudition] = useState(undefined);
  const auditionRef = useRef(undefined);
  const [debugNote, setDebugNote] = useTimedValue(debugNoteLifetimeMs);
  const pageReadySent = useRef(false);

  const linkConnected = Boolean(linkStatus?.connected);
  const liveConnected = linkConnected || preview;
  useLinkPolling(live?.link, dialogOpen, setLinkStatus);
  const { set, read: readSet } = useSetReading(live?.readSet, liveConnected);
  const { track: targetTrack, clip: targetClip } = targetOf(set, target);
  const at = { target, track: targetTrack, clip: targetClip };

  // The flows' collaborators; the Live commands come with the Set model.
  const commands = live?.commands;
  const io = {
    confirm: (question) => window.confirm(question),
    commands,
    setWriting,
    setAudition,
    showToast: setToast,
    traceLine: client.traceLine,
    readSet,
  };
  const auditions = auditionFlows(auditionRef, io);
  const auditionsRef = useRef(auditions);
  auditionsRef.current = auditions;
  useEffect(() => () => auditionsRef.current.stop(), []);

  // What the Harmony and Generate cards start from.
  const canWrite = targetTrack?.type === "midi";
  const sourceClip = useSourceClip(commands?.readClipNotes, target, targetClip);
  const heardKey = useHeardKey(spectrumStore);
  const detected = useMemo(() => detectedKey(heardKey, sourceClip), [heardKey, sourceClip]);
  const held = useMemo(() => heldChordPitches(harmony), [harmony]);
  const write = (plan, play) => writeFlow(plan, play, at, io);
  const hear = (notes, length) => auditions.hear(notes, length, at, set.tempo);
  const fire = (stop) => commands?.fireClip(target, stop).catch(() => {}).then(readSet);

  useEffect(() => applyTheme(document.documentElement, theme, storage), [theme, storage]);
  useEffect(() => storeHarmony(storage, harmony), [storage, harmony]);
  useEffect(() => setTarget((t) => keptTarget(set, t)), [set, target]);

  useEffect(() => {
    if (preview) return startPreviewFrames(meterStore, spectrumStore);
    const stopMeters = client.subscribe("velorinMeters", (payload) => {
      const frame = meterFrameFrom(payload);
      if (frame) meterStore.set(frame);
    });
    const stopSpectrum = client.subscribe("velorinSpectrum", (payload) => {
      const frame = spectrumFrameFrom(payload);
      if (frame) spectrumStore.set(frame);
    });
    return () => {
      stopMeters();
      stopSpectrum();
    };
  }, [preview, client, meterStore, spectrumStore]);

  useEffect(() => {
    let mounted = true;
    client.call("velorinGetInfo").then((reply) => {
      const next = normaliseInfo(reply);
      if (mounted && next) setInfo(next);
    });
    client.call("velorinGetPeers").then((reply) => {
      const next = normalisePeers(reply);
      if (mounted && next) setPeers(next);
    });
    if (!pageReadySent.current) {
      pageReadySent.current = true;
      client.traceLine("page ready");
    }
    return () => {
      mounted = false;
    };
  }, [client]);

  const dump = useCallback(async () => {
    const page = {
      theme,
      target: target ?? null,
      harmony,
      liveConnected: linkConnected,
      tracks: set.tracks.length,
      assistant: false,
    };
    setDebugNote(debugNoteFor(await saveDebugDump(mode, client, page)));
  }, [mode, client, theme, target, harmony, linkConnected, set, setDebugNote]);

  const dumpRef = useRef(dump);
  dumpRef.current = dump;
  useEffect(() => {
    const onKeyDown = (event) => {
      if (event.ctrlKey && event.shiftKey && event.key.toLowerCase() === "d") {
        event.preventDefault();
        dumpRef.current();
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  const meta = headerMetaText({ info, initialVersion: client.initialisationValue("velorinVersion"), query, preview });
  const setSubtitle =
    set.tracks.length > 0 ? `${set.tracks.length} tracks · ${set.scenes.length} scenes` : "Live's tracks and slots";

  return (
    <div className="app app--velorin">
      <Header
        meta={meta}
        targetText={targetText(targetTrack, target?.slot ?? 0, targetClip)}
        theme={theme}
        onTheme={setTheme}
        onDebug={dump}
        meterStore={meterStore}
        debugNote={debugNote}
        onOpenFolder={(dir) => client.call("velorinDebug", { action: "open", dir })}
      />
      <main className="main main--velorin">
        <div className="column">
          <Card
            name="set"
            title="Set"
            subtitle={setSubtitle}
            actions={
              targetClip && commands ? (
                <>
                  <button type="button" className="toggle toggle--small" title="Play the clip in the selected slot" onClick={() => fire(false)}>
                    Play
                  </button>
                  <button type="button" className="toggle toggle--small" title="Stop the track" onClick={() => fire(true)}>
                    Stop
                  </button>
                  <button
                    type="button"
                    className="toggle toggle--small toggle--danger"
                    title="Delete the clip in the selected slot"
                    onClick={() => deleteFlow(at, io)}
                  >
                    Delete
                  </button>
                </>
              ) : null
            }
          >
            <CardBody />
          </Card>
          <KeyCard
            spectrumStore={spectrumStore}
            seconds={keySeconds}
            onSeconds={setKeySeconds}
            onDetect={() => client.call("velorinKeyCapture", { seconds: keySeconds })}
          />
        </div>
        <div className="column">
          <HarmonyCard
            harmony={harmony}
            onHarmony={setHarmony}
            detected={detected}
            canWrite={canWrite}
            busy={writing}
            hearing={audition !== undefined}
            hear={hear}
            stop={auditions.stop}
            write={(name, length, notes, play) => write({ name, length, notes, ramps: [] }, play)}
          />
          <GenerateCard
            initialKind={query.kind}
            set={set}
            target={target}
            sourceNotes={sourceClip.notes}
            sourceName={sourceClip.name}
            held={held}
            canWrite={canWrite}
            busy={writing}
            write={write}
            hearing={audition !== undefined}
            hear={hear}
            stop={auditions.stop}
            linkCommand={live?.link?.linkCommand}
          />
        </div>
        <Card name="assistant" title="Assistant" subtitle="Claude, with the set in front of it">
          <CardBody />
        </Card>
      </main>
      {toast ? <Toast outcome={toast} /> : null}
    </div>
  );
}
