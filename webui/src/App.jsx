// Placeholder page: who this instance is, its peers, and a check of the page
// contract with the native side. The full page replaces it.
import { useEffect, useRef, useState } from "react";
import { checkContract, contractStatus } from "./contractCheck.js";
import { probeNavigation } from "./navigationProbe.js";
import { normaliseInfo, normalisePeers } from "./replies.js";

function styleApplied() {
  return getComputedStyle(document.documentElement).getPropertyValue("--velorin-style").trim() === "applied";
}

function PeerLine({ peer, label }) {
  return (
    <li className="peers__entry">
      <span className="peers__dot" style={{ background: peer.colour }} />
      <span className="peers__name">{peer.name}</span>
      <span className="peers__id">#{peer.id}</span>
      {label ? <span className="peers__label">{label}</span> : null}
    </li>
  );
}

export default function App({ mode, client }) {
  const [module, setModule] = useState(undefined);
  const [info, setInfo] = useState(undefined);
  const [peers, setPeers] = useState(undefined);
  const [navigation, setNavigation] = useState(undefined);
  const probed = useRef(false);

  useEffect(() => {
    let mounted = true;
    client.module.then((m) => mounted && setModule(m));
    // null, not undefined, once a call has ended without a usable reply.
    client.call("velorinGetInfo").then((reply) => mounted && setInfo(normaliseInfo(reply) ?? null));
    client.call("velorinGetPeers").then((reply) => mounted && setPeers(normalisePeers(reply) ?? null));
    return () => {
      mounted = false;
    };
  }, [client]);

  const initialisationData = typeof window !== "undefined" ? window.__JUCE__?.initialisationData : undefined;
  const checks = checkContract({ styleApplied: styleApplied(), module, initialisationData, info, peers, navigation });
  const othersPassed = checks.slice(0, -1).every((c) => c.ok === true);

  useEffect(() => {
    if (mode !== "plugin" || !othersPassed || probed.current) return;
    probed.current = true;
    probeNavigation(window).then(setNavigation);
  }, [mode, othersPassed]);

  const version = info?.version || client.initialisationValue("velorinVersion") || "dev";
  const status = contractStatus(checks);

  return (
    <main
      className="page"
      data-framework={module ? "imported" : "not-imported"}
      data-style={styleApplied() ? "applied" : "missing"}
    >
      <header className="page__header">
        <h1 className="page__product">Velorin</h1>
        <span className="page__meta">
          v{version}
          {info?.format ? ` · ${info.format}` : ""}
          {info?.host && info.host !== "Unknown" ? ` · ${info.host}` : ""}
          {mode === "preview" ? " · preview" : ""}
        </span>
      </header>

      {mode === "plugin" ? (
        <section className={`contract contract--${status}`} data-status={status}>
          <h2 className="contract__title">Page contract: {status}</h2>
          <ul className="contract__list">
            {checks.map((c) => (
              <li key={c.label} className="contract__check">
                {c.ok === true ? "✓" : c.ok === false ? "✗" : "…"} {c.label}
              </li>
            ))}
          </ul>
        </section>
      ) : (
        <section className="contract contract--preview" data-status="preview">
          <h2 className="contract__title">Preview: no native side in this browser</h2>
        </section>
      )}

      <section className="peers">
        <h2 className="peers__title">Instances in this process</h2>
        {peers ? (
          <ul className="peers__list">
            <PeerLine peer={peers.self} label="this one" />
            {peers.peers.map((p) => (
              <PeerLine key={p.id} peer={p} label={p.name === peers.refPeer ? "reference" : ""} />
            ))}
          </ul>
        ) : (
          <p className="peers__none">{peers === null ? "No answer from the native side." : "…"}</p>
        )}
      </section>
    </main>
  );
}
