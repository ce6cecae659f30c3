// The page: the header, the five cards, the toast and the debug note, and the
// state they share. Event frames never pass through here: the widgets that
// show them read the stores themselves.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { assistantContext } from "./assistant/context.js";
import { runAssistant } from "./assistant/runAssistant.js";
import { loadAssistantSettings, saveAssistantSettings } from "./assistant/settings.js";
import { assistantTools } from "./assistant/tools.js";
import Card from "./components/Card.jsx";
import ChatCard from "./components/ChatCard.jsx";
import GenerateCard from "./components/GenerateCard.jsx";
import HarmonyCard from "./components/HarmonyCard.jsx";
import Header from "./components/Header.jsx";
import KeyCard from "./components/KeyCard.jsx";
import LiveLinkDialog from "./components/liveLink/LiveLinkDialog.jsx";
import SetGrid from "./components/SetGrid.jsx";
import Toast from "./components/Toast.jsx";
import { useLinkPolling } from "./hooks/useLinkPolling.js";
import { useSetReading } from "./hooks/useSetReading.js";
import { useSourceClip } from "./hooks/useSourceClip.js";
import { useTimedValue } from "./hooks/useTimedValue.js";
import { auditionFlows, auditionHold, deleteFlow, writeFlow } from "./lib/clipFlows.js";
import { debugNoteFor, saveDebugDump } from "./lib/debugDump.js";
import { detectedKey } from "./lib/detectedKey.js";
import { meterFrameFrom, spectrumFrameFrom } from "./lib/frames.js";
import { loadHarmony, storeHarmony } from "./lib/harmonySetting.js";
import { headerMetaText } from "./lib/headerMeta.js";
import { ObservableValue } from "./lib/observableValue.js";
import { normaliseInfo, normalisePeers } from "./lib/replies.js";
import { keptTarget, parseTarget, targetOf, targetText } from "./lib/setModel.js";
import { useHeardKey } from "./lib/stores.js";
import { applyTheme, loadTheme } from "./lib/themes.js";
import { heldChordPitches } from "./music/harmonySetting.js";
import { startPreviewFrames } from "./preview/synthFrames.js";

export const toastLifetimeMs = 8000;
export const debugNoteLifetimeMs = 12000;

/** Resolves once the browser has drawn what was just rendered (at once without frames, as in jsdom). */
function nextPaint() {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}

export default function App({ mode, client, query, storage, meterStore, spectrumStore, live }) {
  const preview = mode !== "plugin";
  const [theme, setTheme] = useState(() => loadTheme(query.theme, storage));
  const [info, setInfo] = useState(undefined);
  const [peers, setPeers] = useState(undefined);
  const [linkStatus, setLinkStatus] = useState(undefined);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [target, setTarget] = useState(() => (preview ? parseTarget(query.target) : undefined));
  const [keySeconds, setKeySeconds] = useState(10);
  const [harmony, setHarmony] = useState(() => loadHarmony(storage));
  const [toast, setToast] = useTimedValue(toastLifetimeMs);
  const [writing, setWriting] = useState(false);
  const [audition, setAudition] = useState(undefined);
  const [auditionHeld] = useState(auditionHold);
  const [debugNote, setDebugNote] = useTimedValue(debugNoteLifetimeMs);
  const [assistantSettings, setAssistantSettings] = useState(undefined);
  // Set before a debug dump, whose screenshot must not show the key in clear.
  const keyCover = useMemo(() => new ObservableValue(0), []);
  const pageReadySent = useRef(false);

  const linkConnected = Boolean(linkStatus?.connected);
  const liveConnected = linkConnected || preview;
  useLinkPolling(live?.link, dialogOpen, setLinkStatus);
  const { set, reading, readError, read: readSet } = useSetReading(live?.readSet, liveConnected);
  const { track: targetTrack, clip: targetClip, slotClip } = targetOf(set, target);
  const at = { target, track: targetTrack, clip: targetClip, slotClip };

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
  const auditions = auditionFlows(auditionHeld, io);
  io.stopAuditionIn = auditions.stopIn;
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
    loadAssistantSettings(mode, client, storage).then((settings) => {
      if (mounted) setAssistantSettings(settings);
    });
    if (!pageReadySent.current) {
      pageReadySent.current = true;
      client.traceLine("page ready");
    }
    return () => {
      mounted = false;
    };
  }, [mode, client, storage]);

  const dump = useCallback(async () => {
    const page = {
      theme,
      target: target ?? null,
      harmony,
      liveConnected: linkConnected,
      tracks: set.tracks.length,
      assistant: Boolean(assistantSettings?.apiKey),
    };
    flushSync(() => keyCover.set(keyCover.get() + 1));
    await nextPaint();
    setDebugNote(debugNoteFor(await saveDebugDump(mode, client, page)));
  }, [mode, client, theme, target, harmony, linkConnected, set, assistantSettings, keyCover, setDebugNote]);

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

  const link = live?.link;
  const takeStatus = (status) => {
    if (status) setLinkStatus(status);
    return status;
  };
  const rename = async (name) => {
    const next = normalisePeers(await client.call("velorinSetName", { name }));
    if (next) setPeers(next);
  };

  const meta = headerMetaText({ info, initialVersion: client.initialisationValue("velorinVersion"), query, preview });
  const setSubtitle =
    set.tracks.length > 0 ? `${set.tracks.length} tracks · ${set.scenes.length} scenes` : "Live's tracks and slots";

  return (
    <div className="app app--velorin">
      <LiveLinkDialog
        open={dialogOpen}
        onClose={() => setDialogOpen(false)}
        status={linkStatus}
        selfName={peers?.self.name ?? ""}
        refresh={() => link?.linkPing().then(takeStatus)}
        install={async (folder) => takeStatus(await link?.linkInstall(folder))}
        setPort={async (port) => takeStatus(await link?.linkSetPort(port))}
        test={async () => link?.linkTest()}
        findTrack={async () => link?.linkFindTrack()}
        adopt={(name) => {
          rename(name);
          setDialogOpen(false);
        }}
        name={rename}
      />
      <Header
        linkStatus={linkStatus}
        onOpenLive={() => setDialogOpen(true)}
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
            <SetGrid set={set} target={target} onTarget={setTarget} refresh={readSet} reading={reading} readError={readError} />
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
          <ChatCard
            settings={assistantSettings}
            onSettings={setAssistantSettings}
            context={() => assistantContext(set, target, harmony, detected)}
            onWrote={readSet}
            demo={preview && query.demo === "chat"}
            exchange={(settings, history, text, contextText, onEntry, signal) =>
              runAssistant(settings, history, text, contextText, onEntry, {
                // Unbound, the browser's fetch refuses to run.
                fetch: (input, init) => window.fetch(input, init),
                tools: () => assistantTools(live?.link),
                traceLine: client.traceLine,
                signal,
              })
            }
            save={(changes) => saveAssistantSettings(mode, client, storage, changes)}
            keyCover={keyCover}
          />
        </Card>
      </main>
      {toast ? <Toast outcome={toast} /> : null}
    </div>
  );
}
