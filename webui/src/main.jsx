import "./tokens.css";
import "./base.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./App.jsx";
import { createLiveSession } from "./lib/liveSession.js";
import { createNativeClient, loadFrameworkModule } from "./lib/nativeClient.js";
import { decidePageMode } from "./lib/pageMode.js";
import { readPageQuery } from "./lib/pageQuery.js";
import { meterStore, spectrumStore } from "./lib/stores.js";

// Decided before the framework's module can be imported (see lib/pageMode.js).
const mode = decidePageMode(window);
document.documentElement.dataset.mode = mode;
const client = createNativeClient(loadFrameworkModule(mode, import.meta.url), window);
const query = readPageQuery(window.location.search);
const live = createLiveSession(mode, client, query);

function localStore() {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

createRoot(document.getElementById("root")).render(
  <StrictMode>
    <App
      mode={mode}
      client={client}
      query={query}
      storage={localStore()}
      meterStore={meterStore}
      spectrumStore={spectrumStore}
      live={live}
    />
  </StrictMode>,
);
