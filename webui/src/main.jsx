import "./styles.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./App.jsx";
import { createNativeClient, loadFrameworkModule } from "./nativeClient.js";
import { decidePageMode } from "./pageMode.js";

// Decided before the framework's module can be imported (see pageMode.js).
const mode = decidePageMode(window);
document.documentElement.dataset.mode = mode;
const client = createNativeClient(loadFrameworkModule(mode, import.meta.url), window);

createRoot(document.getElementById("root")).render(
  <StrictMode>
    <App mode={mode} client={client} />
  </StrictMode>,
);
