// Whether the control-surface script in Live is older than the one this
// build ships: its version follows the protocol, so an older one lacks
// commands and checks the plug-in relies on.

/** -1, 0 or 1 as version text `a` is older than, the same as or newer than `b`; "0.10.0" is newer than "0.9.1". */
export function compareVersions(a, b) {
  const parts = (v) => String(v).split(".").map((p) => (/^\d+$/.test(p) ? Number(p) : 0));
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i += 1) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

const older = (version, bundled) => Boolean(version && bundled) && compareVersions(version, bundled) < 0;

/**
 * What the link status says of the script's age: "install" when the
 * installed script is older than this build's, "restart" when it is not but
 * Live still runs an older one, else "".
 */
export function scriptUpdate(status) {
  if (!status) return "";
  if (status.installed && older(status.installedVersion, status.bundledVersion)) return "install";
  if (status.connected && older(status.remoteVersion, status.bundledVersion)) {
    return status.installed && !older(status.installedVersion, status.bundledVersion) ? "restart" : "install";
  }
  return "";
}
