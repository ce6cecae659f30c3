// Keeps the Live link's status fresh: at once and on every opening or closing
// of the dialog, then a ping every 2 s while the dialog is open, 6 s while not.
import { useEffect } from "react";

export const pingWhileOpenMs = 2000;
export const pingWhileClosedMs = 6000;

export function useLinkPolling(link, dialogOpen, setStatus) {
  useEffect(() => {
    if (!link) return undefined;
    let live = true;
    const take = (status) => {
      if (live && status) setStatus(status);
    };
    link.linkStatus().then(take);
    link.linkPing().then(take);
    const timer = setInterval(() => link.linkPing().then(take), dialogOpen ? pingWhileOpenMs : pingWhileClosedMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [link, dialogOpen, setStatus]);
}
