// The Assistant card's collaborators: its settings (undefined until loaded),
// how they are saved, and one exchange with the service, which runs the
// Live tools through the page's Live commands. `set` is the set the page
// describes to the model; the tools check the model's indices against it.
import { useEffect, useMemo, useState } from "react";
import { runAssistant } from "../assistant/runAssistant.js";
import { loadAssistantSettings, saveAssistantSettings } from "../assistant/settings.js";
import { assistantTools } from "../assistant/tools.js";

export function useAssistant(mode, client, storage, commands, set) {
  const [settings, setSettings] = useState(undefined);

  useEffect(() => {
    let mounted = true;
    loadAssistantSettings(mode, client, storage).then((loaded) => {
      if (mounted) setSettings(loaded);
    });
    return () => {
      mounted = false;
    };
  }, [mode, client, storage]);

  return useMemo(
    () => ({
      settings,
      setSettings,
      save: (changes) => saveAssistantSettings(mode, client, storage, changes),
      exchange: (current, history, text, contextText, onEntry, signal) =>
        runAssistant(current, history, text, contextText, onEntry, {
          // Unbound, the browser's fetch refuses to run.
          fetch: (input, init) => window.fetch(input, init),
          tools: () => assistantTools(commands, set),
          traceLine: client.traceLine,
          signal,
        }),
    }),
    [settings, mode, client, storage, commands, set],
  );
}
