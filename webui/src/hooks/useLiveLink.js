// The Live link as the page shows it: the last status, kept fresh while the
// page is open (see useLinkPolling), whether its dialog is open, and the
// dialog's actions. The actions that answer a status make it the page's.
import { useMemo, useState } from "react";
import { useLinkPolling } from "./useLinkPolling.js";

export function useLiveLink(link) {
  const [status, setStatus] = useState(undefined);
  const [dialogOpen, setDialogOpen] = useState(false);
  useLinkPolling(link, dialogOpen, setStatus);

  const actions = useMemo(() => {
    const take = (next) => {
      if (next) setStatus(next);
      return next;
    };
    return {
      openDialog: () => setDialogOpen(true),
      closeDialog: () => setDialogOpen(false),
      refresh: () => link?.linkPing().then(take),
      install: async (folder) => take(await link?.linkInstall(folder)),
      setPort: async (port) => take(await link?.linkSetPort(port)),
      test: async () => link?.linkTest(),
      findTrack: async () => link?.linkFindTrack(),
    };
  }, [link]);

  return { status, connected: Boolean(status?.connected), dialogOpen, ...actions };
}
