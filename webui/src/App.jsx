// The page: the header, the cards, the toast and the debug note, and the
// state they share, each part kept by the hook named after it. Event frames
// never pass through here: the widgets that show them read the stores themselves.
import "./App.css";
import { useMemo, useState } from "react";
import { assistantContext } from "./assistant/context.js";
import Card from "./components/Card.jsx";
import ChatCard from "./components/ChatCard.jsx";
import GenerateCard from "./components/GenerateCard.jsx";
import HarmonyCard from "./components/HarmonyCard.jsx";
import Header from "./components/Header.jsx";
import KeyCard from "./components/KeyCard.jsx";
import LiveLinkDialog from "./components/liveLink/LiveLinkDialog.jsx";
import SetCard from "./components/SetCard.jsx";
import Toast from "./components/Toast.jsx";
import { useAssistant } from "./hooks/useAssistant.js";
import { useClipActions } from "./hooks/useClipActions.js";
import { useDebugDump } from "./hooks/useDebugDump.js";
import { useDetectedKey } from "./hooks/useDetectedKey.js";
import { useInstanceInfo } from "./hooks/useInstanceInfo.js";
import { useLiveLink } from "./hooks/useLiveLink.js";
import { useNativeEvents } from "./hooks/useNativeEvents.js";
import { usePageReadyTrace } from "./hooks/usePageReadyTrace.js";
import { useSetReading } from "./hooks/useSetReading.js";
import { useSourceClip } from "./hooks/useSourceClip.js";
import { useStoredHarmony } from "./hooks/useStoredHarmony.js";
import { useTarget } from "./hooks/useTarget.js";
import { useTheme } from "./hooks/useTheme.js";
import { useTimedValue } from "./hooks/useTimedValue.js";
import { headerMetaText } from "./lib/headerMeta.js";
import { targetText } from "./lib/setModel.js";
import { heldChordPitches } from "./music/harmonySetting.js";

export const toastLifetimeMs = 8000;

export default function App({ mode, client, query, storage, meterStore, spectrumStore, live }) {
  const preview = mode !== "plugin";
  const commands = live?.commands;
  const [theme, setTheme] = useTheme(query.theme, storage);
  const [harmony, setHarmony] = useStoredHarmony(storage);
  const [keySeconds, setKeySeconds] = useState(10);
  const [toast, showToast] = useTimedValue(toastLifetimeMs);
  const liveLink = useLiveLink(live?.link);
  useNativeEvents(preview, client, meterStore, spectrumStore);
  const { info, peers, rename } = useInstanceInfo(client);
  usePageReadyTrace(client);

  const { set, reading, readError, read: readSet } = useSetReading(commands?.readSet, liveLink.connected || preview);
  const assistant = useAssistant(mode, client, storage, commands, set);
  const slot = useTarget(set, preview ? query.target : undefined);
  const actions = useClipActions(commands, slot, set.tempo, { readSet, showToast, traceLine: client.traceLine });
  const sourceClip = useSourceClip(commands?.readClipNotes, slot.target, slot.clip);
  const detected = useDetectedKey(spectrumStore, sourceClip);
  const held = useMemo(() => heldChordPitches(harmony), [harmony]);
  const debug = useDebugDump(mode, client, {
    theme,
    target: slot.target ?? null,
    harmony,
    liveConnected: liveLink.connected,
    tracks: set.tracks.length,
    assistant: Boolean(assistant.settings?.apiKey),
  });

  return (
    <div className="app app--velorin">
      <LiveLinkDialog
        open={liveLink.dialogOpen}
        onClose={liveLink.closeDialog}
        status={liveLink.status}
        selfName={peers?.self.name ?? ""}
        refresh={liveLink.refresh}
        install={liveLink.install}
        setPort={liveLink.setPort}
        test={liveLink.test}
        findTrack={liveLink.findTrack}
        adopt={(name) => {
          rename(name);
          liveLink.closeDialog();
        }}
        name={rename}
      />
      <Header
        linkStatus={liveLink.status}
        onOpenLive={liveLink.openDialog}
        meta={headerMetaText({ info, initialVersion: client.initialisationValue("velorinVersion"), query, preview })}
        targetText={targetText(slot.track, slot.target?.slot ?? 0, slot.clip)}
        theme={theme}
        onTheme={setTheme}
        onDebug={debug.dump}
        meterStore={meterStore}
        debugNote={debug.note}
        onOpenFolder={(dir) => client.call("velorinDebug", { action: "open", dir })}
      />
      <main className="main main--velorin">
        <div className="column">
          <SetCard set={set} slot={slot} actions={actions} refresh={readSet} reading={reading} readError={readError} />
          <KeyCard
            spectrumStore={spectrumStore}
            seconds={keySeconds}
            onSeconds={setKeySeconds}
            onDetect={() => client.call("velorinKeyCapture", { seconds: keySeconds })}
          />
        </div>
        <div className="column">
          <HarmonyCard harmony={harmony} onHarmony={setHarmony} detected={detected} actions={actions} />
          <GenerateCard
            initialKind={query.kind}
            set={set}
            target={slot.target}
            sourceNotes={sourceClip.notes}
            sourceName={sourceClip.name}
            held={held}
            actions={actions}
          />
        </div>
        <Card name="assistant" title="Assistant" subtitle="Claude, with the set in front of it">
          <ChatCard
            settings={assistant.settings}
            onSettings={assistant.setSettings}
            context={() => assistantContext(set, slot.target, harmony, detected)}
            onWrote={readSet}
            demo={preview && query.demo === "chat"}
            exchange={assistant.exchange}
            save={assistant.save}
            keyCover={debug.keyCover}
          />
        </Card>
      </main>
      {toast ? <Toast outcome={toast} /> : null}
    </div>
  );
}
