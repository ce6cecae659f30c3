// Who this instance is: the native side's info (version, format, host) and
// the peers with this instance's own name, asked for once; `rename` gives
// the instance a new name and takes the peers the native side answers.
// A reply that does not read is dropped, so what was shown stays.
import { useCallback, useEffect, useState } from "react";
import { normaliseInfo, normalisePeers } from "../lib/replies.js";

export function useInstanceInfo(client) {
  const [info, setInfo] = useState(undefined);
  const [peers, setPeers] = useState(undefined);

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
    return () => {
      mounted = false;
    };
  }, [client]);

  const rename = useCallback(
    async (name) => {
      const next = normalisePeers(await client.call("velorinSetName", { name }));
      if (next) setPeers(next);
    },
    [client],
  );

  return { info, peers, rename };
}
