// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import LiveLinkDialog from "../../src/components/liveLink/LiveLinkDialog.jsx";
import LivePill from "../../src/components/LivePill.jsx";
import { normaliseLinkStatus, normaliseTestResult } from "../../src/lib/linkReplies.js";
import { remoteScriptsDir } from "../userFolders.js";

// jsdom has the element but not its modal methods.
beforeAll(() => {
  HTMLDialogElement.prototype.showModal = function showModal() {
    this.setAttribute("open", "");
  };
  HTMLDialogElement.prototype.close = function close() {
    this.removeAttribute("open");
    this.dispatchEvent(new Event("close"));
  };
});
afterEach(cleanup);

const defaultDir = remoteScriptsDir;
const status = (fields) => normaliseLinkStatus({
  connected: false, installed: true, liveVersion: "12.1", remoteVersion: "0.8.0", bundledVersion: "0.8.0", installedVersion: "0.8.0",
  scriptDir: defaultDir, defaultScriptDir: defaultDir, port: 9879, ...fields,
});

function openDialog(props = {}) {
  const handlers = {
    onClose: vi.fn(), refresh: vi.fn(), install: vi.fn(async () => undefined), test: vi.fn(async () => undefined),
    setPort: vi.fn(async () => undefined), adopt: vi.fn(), findTrack: vi.fn(async () => undefined), name: vi.fn(),
  };
  const all = { open: true, status: undefined, selfName: "Velorin 1", ...handlers, ...props };
  const view = render(<LiveLinkDialog {...all} />);
  return { ...all, rerender: (more) => view.rerender(<LiveLinkDialog {...all} {...more} />) };
}

const stateLine = () => document.querySelector(".live__state").textContent;
const installNote = () => document.querySelector(".live__step .live__note").textContent;
const click = (name) => act(async () => fireEvent.click(screen.getByRole("button", { name })));

describe("LivePill", () => {
  it.each([
    ["no status", undefined, "pill live-pill", "Live", "Ableton Live link: set up"],
    ["a status neither connected nor installed", status({ installed: false }), "pill live-pill", "Live", "Ableton Live link: set up"],
    ["an installed script", status({}), "pill live-pill pill--waiting", "Live", "Script installed; Live is not answering. Click to test."],
    ["a connection", status({ connected: true }), "pill live-pill pill--on", "Live 12.1", "Connected to Ableton Live. Click for details."],
    ["a connection without a version", status({ connected: true, liveVersion: "" }), "pill live-pill pill--on", "Live", "Connected to Ableton Live. Click for details."],
    ["an older installed script", status({ installedVersion: "0.7.9" }), "pill live-pill pill--waiting", "Live · update",
      "Script installed; Live is not answering. Click to test. The script in Live is older than this Velorin's. Click to update it."],
    ["a connection to an older script", status({ connected: true, remoteVersion: "0.7.9", installedVersion: "0.7.9" }), "pill live-pill pill--on",
      "Live 12.1 · update", "Connected to Ableton Live. Click for details. The script in Live is older than this Velorin's. Click to update it."],
    ["Live running an older script than the one installed", status({ connected: true, remoteVersion: "0.7.9" }), "pill live-pill pill--on",
      "Live 12.1 · update", "Connected to Ableton Live. Click for details. Live still runs an older script than the one installed. Restart Live to load it."],
    ["a newer installed script", status({ installedVersion: "0.10.0" }), "pill live-pill pill--waiting", "Live",
      "Script installed; Live is not answering. Click to test."],
  ])("with %s", (_, s, classes, label, title) => {
    const onClick = vi.fn();
    render(<LivePill status={s} onClick={onClick} />);
    const pill = screen.getByRole("button");
    expect([pill.className, pill.textContent, pill.title, pill.getAttribute("aria-haspopup")]).toEqual([classes, label, title, "dialog"]);
    fireEvent.click(pill);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("LiveLinkDialog", () => {
  it("without a status: not set up, checking, the Preferences menu, and refreshes once on opening", () => {
    const d = openDialog();
    expect(screen.getByRole("dialog", { name: "Ableton Live link" })).toBeTruthy();
    expect(stateLine()).toBe("Not set up yet. Three steps, about a minute.");
    expect(installNote()).toBe("Checking…");
    expect(screen.getByRole("button", { name: "Install" })).toBeTruthy();
    expect(document.querySelectorAll(".live__step b")[0].textContent).toBe("Preferences");
    expect(screen.getByLabelText("Port").value).toBe("9879");
    expect(d.refresh).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["connected, versions empty", { connected: true, liveVersion: "", remoteVersion: "" }, "Connected to Live  (script ?) on port 9879.", "Installed, version 0.8.0."],
    ["installed, not answering", { port: 9880 }, "Script installed, Live is not answering on port 9880.", "Installed, version 0.8.0."],
    ["an older script", { installedVersion: "0.7.0" }, "Script installed, Live is not answering on port 9879.", "Installed version 0.7.0; this build ships 0.8.0. Install again to update."],
    ["Live running an older script than the one installed", { connected: true, remoteVersion: "0.7.0" },
      "Connected to Live 12.1 (script 0.7.0) on port 9879. Restart Live to load the script 0.8.0 that is installed.", "Installed, version 0.8.0."],
    ["not installed, custom folder", { installed: false, scriptDir: "/srv/scripts" }, "Not set up yet. Three steps, about a minute.", "Not installed. Custom folder; if Live's User Library moved, point this at its Remote Scripts folder."],
  ])("%s", (_, fields, state, note) => {
    openDialog({ status: status(fields) });
    expect([stateLine(), installNote()]).toEqual([state, note]);
  });

  it("shows the last error only while not connected, and the Settings menu on macOS", () => {
    const d = openDialog({ status: status({ lastError: "Connection refused", platform: "macos" }) });
    expect(document.querySelector(".live__advanced .live__err").textContent).toBe("Last error: Connection refused");
    expect(document.querySelectorAll(".live__step b")[0].textContent).toBe("Settings");
    d.rerender({ status: status({ lastError: "Connection refused", connected: true }) });
    expect(document.querySelector(".live__advanced .live__err")).toBeNull();
  });

  it.each([
    ["no reply", undefined, "live__note live__err", "The plug-in did not answer."],
    ["a success", { ...status({}), installOk: true, installedVersion: "0.8.1" }, "live__note live__ok", "Installed version 0.8.1. Restart Live, then do step 2."],
    ["a failure with its reason", { ...status({}), installOk: false, installError: "Could not write the folder" }, "live__note live__err", "Could not write the folder"],
    ["a failure without one", { ...status({}), installOk: false, installError: "" }, "live__note live__err", "Install failed."],
  ])("install: %s", async (_, reply, classes, text) => {
    const d = openDialog({ status: status({}), install: vi.fn(async () => reply) });
    await click("Install again");
    const note = document.querySelector(".live__step .live__note");
    expect([note.className, note.textContent]).toEqual([classes, text]);
  });

  it("installs into the default folder with an empty folder, else with the trimmed field", async () => {
    const d = openDialog({ status: status({}) });
    const field = screen.getByLabelText("Remote Scripts folder");
    expect(field.value).toBe(defaultDir);
    fireEvent.change(field, { target: { value: `  ${defaultDir} ` } });
    await click("Install again");
    fireEvent.change(field, { target: { value: " /srv/Remote Scripts " } });
    await click("Install again");
    expect(d.install.mock.calls).toEqual([[""], ["/srv/Remote Scripts"]]);
    // A typed folder stays when the status names another.
    d.rerender({ status: status({ scriptDir: "/elsewhere" }) });
    expect(field.value).toBe(" /srv/Remote Scripts ");
  });

  const tested = (tracks, rttMs, playing = true) => normaliseTestResult({
    ok: true, rttMs, session: { live_version: "12.1.5", tempo: 124, signature_numerator: 3, signature_denominator: 4, is_playing: playing },
    tracks: { tracks: tracks.map((name, index) => ({ index, name, type: "midi", devices: [] })), returns: [{ index: 0, kind: "return", name: "A" }], master: { index: -1, kind: "master", name: "Main" } },
  });

  it.each([
    ["one track", tested(["Bass"], 7), "live__note live__ok", "Live 12.1.5 answered in 7 ms. 124.0 BPM, 3/4, 1 track, playing."],
    ["no tracks, under a millisecond", tested([], 0, false), "live__note live__ok", "Live 12.1.5 answered in under 1 ms. 124.0 BPM, 3/4, 0 tracks, stopped."],
    ["two tracks", tested(["Kick", "Bass"], 12), "live__note live__ok", "Live 12.1.5 answered in 12 ms. 124.0 BPM, 3/4, 2 tracks, playing."],
    ["no reply", undefined, "live__note live__err", "The plug-in did not answer."],
    ["a failure", normaliseTestResult({ ok: false, rttMs: 1500, error: "Live is not answering on port 9879." }), "live__note live__err", "Live is not answering on port 9879."],
  ])("test: %s", async (_, reply, classes, text) => {
    const d = openDialog({ status: status({}), test: vi.fn(async () => reply) });
    await click("Test the link");
    const note = screen.getByRole("button", { name: "Test the link" }).nextSibling;
    expect([note.className, note.textContent]).toEqual([classes, text]);
    expect(d.refresh).toHaveBeenCalledTimes(2);
    expect(document.querySelectorAll(".live__tracks tbody tr")).toHaveLength(reply?.ok ? reply.tracks.length + 2 : 0);
  });

  it("lists the tracks, returns and main track, and adopts a name", async () => {
    const reply = tested(["Kick", "Velorin 1"], 3);
    reply.tracks[0].devices = [{ index: 0, name: "Velorin", className: "PluginDevice", active: true, velorin: true }];
    reply.tracks[0].muted = true;
    const d = openDialog({ status: status({}), test: async () => reply });
    await click("Test the link");
    const rows = [...document.querySelectorAll(".live__tracks tbody tr")].map((tr) => [...tr.cells].map((c) => c.textContent));
    expect(rows).toEqual([
      [" KickmutedVelorin", "midi", "Velorin", "I'm on this"],
      [" Velorin 1", "midi", "none", "This is me"],
      [" A", "return", "none", "I'm on this"],
      [" Main", "master", "none", "I'm on this"],
    ]);
    expect(screen.getByRole("button", { name: "This is me" }).disabled).toBe(true);
    fireEvent.click(screen.getAllByRole("button", { name: "I'm on this" })[2]);
    expect(d.adopt).toHaveBeenCalledWith("Main");
  });

  it.each([
    ["a confident single candidate names the instance at once", { ok: true, best: "Bass", confident: true, candidates: [{ name: "Bass", score: 0.9 }] }, "This is Bass; named it. ", ["Bass"]],
    ["an unsure answer lists the candidates", { ok: true, best: "Bass", confident: false, candidates: [{ name: "Bass", score: 0.5 }, { name: "Main", score: 0.414 }] }, "Not sure. Closest: Bass. Bass 0.50, Main 0.41.", undefined],
    ["the busy reply", { ok: false, error: "Already looking." }, "Already looking.", undefined],
    ["no reply", undefined, "The plug-in did not answer.", undefined],
  ])("find my track: %s", async (_, reply, text, named) => {
    const result = reply && { best: "", confident: false, samples: 0, candidates: [], error: "", ...reply };
    const d = openDialog({ status: status({}), findTrack: vi.fn(async () => result) });
    await click("Find my track");
    expect(screen.getByRole("button", { name: "Find my track" }).nextSibling.textContent).toBe(text);
    expect(d.name.mock.calls[0]).toEqual(named);
  });

  it.each([
    ["9880abc", [[9880]]],
    [" +2000", [[2000]]],
    ["abc", []],
    ["80", []],
    ["70000", []],
  ])("Apply with the port field %j", async (field, calls) => {
    const d = openDialog({ status: status({}) });
    fireEvent.change(screen.getByLabelText("Port"), { target: { value: field } });
    await click("Apply");
    expect(d.setPort.mock.calls).toEqual(calls);
    expect(d.refresh).toHaveBeenCalledTimes(1 + calls.length);
  });

  it("takes a new port from the status over what was typed", () => {
    const d = openDialog({ status: status({}) });
    fireEvent.change(screen.getByLabelText("Port"), { target: { value: "12" } });
    d.rerender({ status: status({ port: 9990 }) });
    expect(screen.getByLabelText("Port").value).toBe("9990");
  });

  it("keeps its outcomes when closed and opened again, and closes on the backdrop but not the body", async () => {
    const d = openDialog({ status: status({}), test: async () => tested(["Bass"], 7) });
    await click("Test the link");
    fireEvent.click(document.querySelector(".live__body"));
    expect(d.onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector("dialog"));
    expect(d.onClose).toHaveBeenCalledTimes(1);
    d.rerender({ open: false });
    expect(document.querySelector("dialog").open).toBe(false);
    d.rerender({ open: true });
    expect(document.querySelector("dialog").open).toBe(true);
    expect(d.refresh).toHaveBeenCalledTimes(3);
    expect(screen.getByRole("button", { name: "Test the link" }).nextSibling.textContent).toContain("1 track, playing.");
  });
});
