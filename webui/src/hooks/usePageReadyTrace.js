// Tells the editor's trace once that the page is up, however often the
// effects around it run again.
import { useEffect, useRef } from "react";

export function usePageReadyTrace(client) {
  const sent = useRef(false);
  useEffect(() => {
    if (sent.current) return;
    sent.current = true;
    client.traceLine("page ready");
  }, [client]);
}
