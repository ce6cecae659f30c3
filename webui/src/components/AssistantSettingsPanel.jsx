// The assistant's settings inside its card: the key, the model and the name.
// The panel starts from the settings it is given and changes nothing until
// a save succeeds.
import "./AssistantSettingsPanel.css";
import { useEffect, useState } from "react";
import Dropdown from "./Dropdown.jsx";
import { assistantModels } from "../assistant/settings.js";
import { defaultAssistantName } from "../assistant/systemPrompt.js";

const modelOptions = assistantModels.map((m) => ({ value: m.id, label: m.label, hint: m.hint }));

/**
 * `save(changes)` resolves to the stored settings or rejects; `keyCover`, an
 * ObservableValue, hides the key whenever it is set (a screenshot is due).
 */
export default function AssistantSettingsPanel({ settings, onSettings, onDone, save, keyCover }) {
  const [apiKey, setApiKey] = useState(settings.apiKey);
  const [shown, setShown] = useState(false);
  const [model, setModel] = useState(settings.model);
  const [name, setName] = useState(settings.assistantName);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState("");

  useEffect(() => keyCover?.subscribe(() => setShown(false)), [keyCover]);

  const onSave = async () => {
    setSaving(true);
    setFailure("");
    try {
      const saved = await save({ apiKey: apiKey.trim(), model, assistantName: name.trim() || defaultAssistantName });
      onSettings(saved);
      if (saved.apiKey) onDone();
    } catch (error) {
      setFailure(error instanceof Error ? error.message : String(error));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="chat__settings">
      <div className="field field--wide">
        <span className="field__label">Anthropic API key</span>
        <div className="field__row">
          <input
            type={shown ? "text" : "password"}
            value={apiKey}
            onChange={(event) => setApiKey(event.target.value)}
            placeholder="sk-ant-…"
            autoComplete="off"
            spellCheck={false}
            aria-label="Anthropic API key"
          />
          <button type="button" className="toggle toggle--small" aria-pressed={shown} onClick={() => setShown(!shown)}>
            {shown ? "Hide" : "Show"}
          </button>
        </div>
      </div>
      <p className="field__help">
        {"Kept on this computer"}
        {settings.path ? ` at ${settings.path}` : ""}
        {". Never saved in the Live set. Anthropic hands out keys in its console at console.anthropic.com."}
      </p>
      <div className="row row--center">
        <Dropdown value={model} options={modelOptions} onChange={setModel} ariaLabel="Model" prefix="Model" />
        <label className="field">
          <span className="field__label">Name</span>
          <input type="text" value={name} onChange={(event) => setName(event.target.value)} aria-label="Assistant name" />
        </label>
        <span className="grow" />
        <button type="button" className="toggle toggle--on" disabled={saving} onClick={onSave}>
          {saving ? "Saving…" : "Save"}
        </button>
      </div>
      {failure ? <p className="note note--warn">{failure}</p> : null}
    </div>
  );
}
