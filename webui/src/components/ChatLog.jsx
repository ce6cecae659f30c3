// The conversation as the card shows it. Every text (the user's, the model's,
// tool details that echo Live's names) is drawn as plain text.
import "./ChatLog.css";
import { useEffect, useRef } from "react";

export const suggestions = [
  "What's in this set?",
  "Write a 1-bar fill on the drums, crash into the next bar",
  "Arp the pad chords onto the Lead track, sixteenths, two octaves",
  "Suggest a darker progression in this key and write it",
];

/** The offer of a new chat, under a notice or an error that only a new chat mends. */
const StartOver = ({ onNewChat }) => (
  <button type="button" className="toggle toggle--small chat__startover" onClick={onNewChat}>
    Start a new chat
  </button>
);

function Entry({ entry, name, onNewChat }) {
  if (entry.role === "notice") {
    return (
      <>
        <div className="note chat__notice">{entry.text}</div>
        {entry.startOver ? <StartOver onNewChat={onNewChat} /> : null}
      </>
    );
  }
  if (entry.role === "tool") {
    return (
      <div className="chat__tool" title={entry.detail}>
        <span className="chat__tooldot" />
        <span>{entry.text}</span>
        {entry.detail ? <span className="chat__tooldetail">{entry.detail}</span> : null}
      </div>
    );
  }
  return (
    <div className={`chat__msg chat__msg--${entry.role}`}>
      {entry.role === "assistant" ? <div className="chat__who">{name}</div> : null}
      <div className="chat__bubble">{entry.text}</div>
    </div>
  );
}

/**
 * `onSuggest(text)` puts a suggestion into the composer; `onNewChat()` starts
 * a new chat, offered under a notice with startOver and, with
 * `errorStartsOver`, under the error.
 */
export default function ChatLog({ log, name, ready, busy, error, errorStartsOver, onSuggest, onNewChat }) {
  const end = useRef(null);
  useEffect(() => {
    const box = end.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [log.length, busy]);

  return (
    <div className="chat__log" role="log" aria-live="polite" ref={end}>
      {log.length === 0 && ready ? (
        <div className="chat__empty">
          <p>
            {name} can read the tracks and clips, and write arps, fills, breaks, risers and chord progressions straight
            into session slots. Ask in your own words.
          </p>
          <div className="chips">
            {suggestions.map((s) => (
              <button key={s} type="button" className="chip" onClick={() => onSuggest(s)}>
                {s}
              </button>
            ))}
          </div>
        </div>
      ) : null}
      {log.map((entry, i) => (
        <Entry key={i} entry={entry} name={name} onNewChat={onNewChat} />
      ))}
      {busy ? (
        <div className="chat__msg chat__msg--assistant">
          <div className="chat__who">{name}</div>
          <div className="chat__bubble chat__bubble--thinking">
            <span />
            <span />
            <span />
          </div>
        </div>
      ) : null}
      {error ? <div className="note note--warn">{error}</div> : null}
      {error && errorStartsOver ? <StartOver onNewChat={onNewChat} /> : null}
    </div>
  );
}
