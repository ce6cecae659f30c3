// The assistant's card: header with status and buttons, the settings panel,
// the conversation and the composer. One exchange runs at a time; "New chat"
// abandons it at once and clears the log, the history, the error and the
// typed text.
import "./ChatCard.css";
import { useRef, useState } from "react";
import AssistantSettingsPanel from "./AssistantSettingsPanel.jsx";
import ChatLog from "./ChatLog.jsx";
import { demoConversation } from "../assistant/demoConversation.js";
import { defaultModel } from "../assistant/runAssistant.js";
import { modelLabel } from "../assistant/settings.js";
import { defaultAssistantName } from "../assistant/systemPrompt.js";

/**
 * `settings` is undefined while loading; `context()` gives the context text
 * at send time; `exchange(settings, history, text, context, onEntry, signal)`
 * runs one exchange (runAssistant with its collaborators), which `signal`
 * abandons; `save(changes)` stores settings; `onWrote()` follows an exchange
 * in which tools ran, an abandoned one too.
 */
export default function ChatCard({ settings, onSettings, context, onWrote, demo, exchange, save, keyCover }) {
  const [log, setLog] = useState(() => (demo ? [...demoConversation] : []));
  const [history, setHistory] = useState([]);
  const [input, setInput] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  // Whether the error is the service refusing the conversation itself.
  const [errorStartsOver, setErrorStartsOver] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  // The exchange running, as the AbortController that abandons it: a new
  // chat drops what it still reports and frees the composer at once.
  const running = useRef(undefined);

  const ready = Boolean(demo || settings?.apiKey);
  const name = settings?.assistantName || defaultAssistantName;
  const panelShown = Boolean(settings) && (panelOpen || !ready);
  const canSend = ready && !busy && input.trim() !== "";

  async function send() {
    const text = input.trim();
    if (!text || busy || !settings) return;
    const abandon = new AbortController();
    running.current = abandon;
    const current = () => !abandon.signal.aborted;
    setInput("");
    setError("");
    setErrorStartsOver(false);
    setLog((l) => [...l, { role: "user", text }]);
    setBusy(true);
    let toolRan = false;
    const onEntry = (entry) => {
      if (entry.role === "tool") toolRan = true;
      if (current()) setLog((l) => [...l, entry]);
    };
    try {
      const next = await exchange(settings, history, text, context(), onEntry, abandon.signal);
      if (current()) setHistory(next);
    } catch (failure) {
      if (current()) {
        setError(failure instanceof Error ? failure.message : String(failure));
        setErrorStartsOver(failure?.startOver === true);
        // What the exchange did before it failed stays in the conversation.
        if (Array.isArray(failure?.history)) setHistory(failure.history);
      }
    } finally {
      if (current()) {
        running.current = undefined;
        setBusy(false);
      }
      if (toolRan) onWrote();
    }
  }

  const newChat = () => {
    running.current?.abort();
    running.current = undefined;
    setBusy(false);
    setInput("");
    setError("");
    setErrorStartsOver(false);
    setLog([]);
    setHistory([]);
  };

  const onKeyDown = (event) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send();
    }
  };

  return (
    <div className="chat">
      <div className="row row--center chat__head">
        <span className={ready ? "chat__status chat__status--ready" : "chat__status"} aria-hidden="true" />
        <span className="readout">
          {ready ? `${name} · ${modelLabel(settings?.model || defaultModel)}` : "Needs an API key"}
        </span>
        <span className="grow" />
        <button
          type="button"
          className={panelShown ? "toggle toggle--small toggle--on" : "toggle toggle--small"}
          aria-expanded={panelShown}
          onClick={() => setPanelOpen(!panelOpen)}
        >
          Settings
        </button>
        {log.length > 0 ? (
          <button type="button" className="toggle toggle--small" title="Start a fresh conversation" onClick={newChat}>
            New chat
          </button>
        ) : null}
      </div>
      {panelShown ? (
        <AssistantSettingsPanel
          settings={settings}
          onSettings={onSettings}
          onDone={() => setPanelOpen(false)}
          save={save}
          keyCover={keyCover}
        />
      ) : null}
      <ChatLog
        log={log}
        name={name}
        ready={ready}
        busy={busy}
        error={error}
        errorStartsOver={errorStartsOver}
        onSuggest={setInput}
        onNewChat={newChat}
      />
      <form
        className="chat__compose"
        onSubmit={(event) => {
          event.preventDefault();
          send();
        }}
      >
        <textarea
          rows={2}
          aria-label="Message"
          value={input}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
          placeholder={ready ? `Ask ${name} for a fill, an arp, a progression…` : "Add your Anthropic API key in Settings first"}
          disabled={!ready || busy}
        />
        <button type="submit" className="toggle toggle--on" disabled={!canSend}>
          Send
        </button>
      </form>
    </div>
  );
}
