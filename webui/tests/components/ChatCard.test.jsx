// @vitest-environment jsdom
// The Assistant card with its settings panel, held by a parent that keeps the
// settings as the page does; exchanges and saves are the test's own.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { runAssistant } from "../../src/assistant/runAssistant.js";
import { saveAssistantSettings } from "../../src/assistant/settings.js";
import { assistantTools } from "../../src/assistant/tools.js";
import ChatCard from "../../src/components/ChatCard.jsx";
import { createLiveCommands } from "../../src/lib/liveCommands.js";
import { setModelFrom } from "../../src/lib/setModel.js";
import { ObservableValue } from "../../src/lib/observableValue.js";
import {
  createMessagesStandIn, cutOffReply, emptyReply, overloaded, promptTooLong, refusalReply, stoppedReply, textReply, toolReply,
} from "../assistant/messagesStandIn.js";
import { createLiveStandIn } from "../browser/liveStandIn.js";
import { settingsPath } from "../userFolders.js";

afterEach(cleanup);

const keyed = { apiKey: "sk-ant-1", model: "claude-sonnet-5", assistantName: "Syrra", path: "" };
const unkeyed = { ...keyed, apiKey: "" };

function Page({ initial, save, exchange, onWrote, demo = false, keyCover, onSettings }) {
  const [settings, setSettings] = useState(initial);
  return (
    <ChatCard
      settings={settings}
      onSettings={(s) => {
        onSettings?.(s);
        setSettings(s);
      }}
      context={() => "The set."}
      onWrote={onWrote ?? (() => {})}
      demo={demo}
      exchange={exchange ?? (async (s, history) => history)}
      save={save ?? (async (changes) => ({ ...settings, ...changes }))}
      keyCover={keyCover}
    />
  );
}

function setUp(props) {
  const user = userEvent.setup();
  const view = render(<Page {...props} />);
  return { user, ...view };
}

const readout = () => document.querySelector(".chat__head .readout").textContent;
const panel = () => document.querySelector(".chat__settings");
const keyField = () => screen.getByLabelText("Anthropic API key");
const message = () => screen.getByLabelText("Message");
const logTexts = () => [...document.querySelectorAll(".chat__log > *")].map((e) => e.textContent);

describe("the settings panel", () => {
  it("stays open while the key is empty and closes once a key is saved", async () => {
    const save = vi.fn(async (changes) => ({ ...changes, path: settingsPath }));
    const { user } = setUp({ initial: unkeyed, save });
    expect(readout()).toBe("Needs an API key");
    expect(panel().textContent).toContain("Kept on this computer. Never saved in the Live set.");
    expect(message().placeholder).toBe("Add your Anthropic API key in Settings first");

    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(save).toHaveBeenLastCalledWith({ apiKey: "", model: "claude-sonnet-5", assistantName: "Syrra" });
    expect(panel()).not.toBeNull();
    expect(readout()).toBe("Needs an API key");
    expect(panel().textContent).toContain(`Kept on this computer at ${settingsPath}.`);

    await user.type(keyField(), "  sk-ant-new  ");
    await user.click(screen.getByRole("button", { name: "Model" }));
    await user.click(screen.getByRole("option", { name: /Opus 5/ }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(save).toHaveBeenLastCalledWith({ apiKey: "sk-ant-new", model: "claude-opus-5", assistantName: "Syrra" });
    expect(panel()).toBeNull();
    expect(readout()).toBe("Syrra · Opus 5");
    expect(message().placeholder).toBe("Ask Syrra for a fill, an arp, a progression…");
  });

  it("saves a name of blanks as the default name, and a typed name trimmed", async () => {
    const save = vi.fn(async (changes) => ({ ...keyed, ...changes }));
    const { user } = setUp({ initial: { ...keyed, assistantName: "Ada" }, save });
    await user.click(screen.getByRole("button", { name: "Settings" }));
    const name = screen.getByLabelText("Assistant name");
    await user.clear(name);
    await user.type(name, "   ");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(save.mock.calls[0][0].assistantName).toBe("Syrra");
    expect(readout()).toBe("Syrra · Sonnet 5");

    await user.click(screen.getByRole("button", { name: "Settings" }));
    await user.type(screen.getByLabelText("Assistant name"), "{Control>}a{/Control} Nova ");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(save.mock.calls[1][0].assistantName).toBe("Nova");
    expect(readout()).toBe("Nova · Sonnet 5");
  });

  it("shows a stored model the page does not offer as its id", () => {
    setUp({ initial: { ...keyed, model: "claude-next-7" } });
    expect(readout()).toBe("Syrra · claude-next-7");
  });

  it("keeps the settings and the typed fields when a save fails", async () => {
    let fail;
    const save = vi.fn(() => new Promise((resolve, reject) => (fail = reject)));
    const onSettings = vi.fn();
    const { user } = setUp({ initial: { ...keyed, model: "claude-haiku-4-5-20251001" }, save, onSettings });
    await user.click(screen.getByRole("button", { name: "Settings" }));
    await user.clear(keyField());
    await user.type(keyField(), "sk-ant-typed");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByRole("button", { name: "Saving…" }).disabled).toBe(true);

    await act(async () => fail(new Error("The settings were not saved: the plug-in did not answer.")));
    expect(onSettings).not.toHaveBeenCalled();
    expect(keyField().value).toBe("sk-ant-typed");
    expect(screen.getByRole("button", { name: "Save" }).disabled).toBe(false);
    expect(panel().querySelector(".note--warn").textContent).toBe("The settings were not saved: the plug-in did not answer.");
    expect(readout()).toBe("Syrra · Haiku 4.5");
  });

  it("stays open with the plug-in's error when the settings file could not be written", async () => {
    const error = `Could not save ${settingsPath}: Permission denied`;
    const client = { call: async (name, a) => ({ ...a, action: undefined, path: settingsPath, ok: false, error }) };
    const onSettings = vi.fn();
    const save = (changes) => saveAssistantSettings("plugin", client, undefined, changes);
    const { user } = setUp({ initial: unkeyed, save, onSettings });
    await user.type(keyField(), "sk-ant-new");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(panel().querySelector(".note--warn").textContent).toBe(error);
    expect(keyField().value).toBe("sk-ant-new");
    expect(onSettings).not.toHaveBeenCalled();
    expect(readout()).toBe("Needs an API key");
  });

  it("shows the key in clear on request and hides it when a screenshot is due", async () => {
    const keyCover = new ObservableValue(0);
    const { user } = setUp({ initial: unkeyed, keyCover });
    expect(keyField().type).toBe("password");
    await user.click(screen.getByRole("button", { name: "Show" }));
    expect(keyField().type).toBe("text");
    expect(screen.getByRole("button", { name: "Hide" }).getAttribute("aria-pressed")).toBe("true");
    act(() => keyCover.set(1));
    expect(keyField().type).toBe("password");
  });

  it("shows nothing of the panel and sends nothing until the settings arrive", async () => {
    const exchange = vi.fn();
    const { user } = setUp({ initial: undefined, exchange });
    expect(readout()).toBe("Needs an API key");
    expect(panel()).toBeNull();
    expect(message().disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: "Settings" }));
    expect(panel()).toBeNull();
    expect(exchange).not.toHaveBeenCalled();
  });
});

describe("the conversation", () => {
  it("sends on Enter and makes a new line on Shift+Enter", async () => {
    const exchange = vi.fn(async (s, history, text) => [...history, { role: "user", content: text }]);
    const { user } = setUp({ initial: keyed, exchange });
    await user.type(message(), "Write a fill{Shift>}{Enter}{/Shift}on the drums");
    expect(message().value).toBe("Write a fill\non the drums");
    expect(exchange).not.toHaveBeenCalled();
    await user.type(message(), "{Enter}");
    expect(exchange).toHaveBeenCalledTimes(1);
    expect(exchange.mock.calls[0].slice(0, 4)).toEqual([keyed, [], "Write a fill\non the drums", "The set."]);
    expect(message().value).toBe("");
    expect(logTexts()).toEqual(["Write a fill\non the drums"]);
  });

  it("puts a suggestion into the composer without sending it", async () => {
    const exchange = vi.fn();
    const { user } = setUp({ initial: keyed, exchange });
    expect(document.querySelector(".chat__empty p").textContent).toMatch(/^Syrra can read the tracks and clips/);
    await user.click(screen.getByRole("button", { name: "What's in this set?" }));
    expect(message().value).toBe("What's in this set?");
    expect(exchange).not.toHaveBeenCalled();
  });

  it("shows the reported entries, is busy meanwhile, and asks for a set read after tools ran", async () => {
    let finish;
    const exchange = vi.fn((s, history, text, context, onEntry) => {
      onEntry({ role: "tool", text: "get_set", detail: "{}" });
      return new Promise((resolve) => (finish = () => {
        onEntry({ role: "assistant", text: "Nothing written." });
        resolve([...history, { role: "user", content: text }]);
      }));
    });
    const onWrote = vi.fn();
    const { user } = setUp({ initial: keyed, exchange, onWrote });
    await user.type(message(), "What's here?{Enter}");
    expect(message().disabled).toBe(true);
    expect(document.querySelector(".chat__bubble--thinking")).not.toBeNull();
    expect(onWrote).not.toHaveBeenCalled();
    await act(async () => finish());
    expect(logTexts()).toEqual(["What's here?", "get_set{}", "SyrraNothing written."]);
    expect(document.querySelector(".chat__tool").title).toBe("{}");
    expect(document.querySelector(".chat__bubble--thinking")).toBeNull();
    expect(onWrote).toHaveBeenCalledTimes(1);
  });

  it("shows a failed exchange's message and carries on from the last good history", async () => {
    const good = [{ role: "user", content: "one" }, { role: "assistant", content: [] }];
    const exchange = vi
      .fn()
      .mockResolvedValueOnce(good)
      .mockRejectedValueOnce(new Error("API 401: invalid x-api-key"))
      .mockRejectedValueOnce("offline")
      .mockResolvedValueOnce([]);
    const onWrote = vi.fn();
    const { user } = setUp({ initial: keyed, exchange, onWrote });
    for (const text of ["one", "two", "three", "four"]) {
      await user.type(message(), `${text}{Enter}`);
      if (text === "two") expect(document.querySelector(".chat__log .note--warn").textContent).toBe("API 401: invalid x-api-key");
      if (text === "three") expect(document.querySelector(".chat__log .note--warn").textContent).toBe("offline");
    }
    expect(exchange.mock.calls.map((c) => c[1])).toEqual([[], good, good, good]);
    expect(document.querySelector(".chat__log .note--warn")).toBeNull();
    expect(onWrote).not.toHaveBeenCalled();
  });

  it("starts a new chat with an empty log and history", async () => {
    const exchange = vi.fn(async (s, history, text) => [...history, { role: "user", content: text }]);
    const { user } = setUp({ initial: keyed, exchange });
    expect(screen.queryByRole("button", { name: "New chat" })).toBeNull();
    await user.type(message(), "one{Enter}");
    await user.click(screen.getByRole("button", { name: "New chat" }));
    expect(logTexts()).toHaveLength(1);
    expect(document.querySelector(".chat__empty")).not.toBeNull();
    await user.type(message(), "two{Enter}");
    expect(exchange.mock.calls[1][1]).toEqual([]);
  });

  it("clears the error text and the typed text on New chat", async () => {
    const exchange = vi.fn().mockRejectedValueOnce(new Error("The assistant service is overloaded at the moment."));
    const { user } = setUp({ initial: keyed, exchange });
    await user.type(message(), "one{Enter}");
    await user.type(message(), "half a thought");
    expect(document.querySelector(".chat__log .note--warn").textContent).toBe("The assistant service is overloaded at the moment.");
    await user.click(screen.getByRole("button", { name: "New chat" }));
    expect(document.querySelector(".chat__log .note--warn")).toBeNull();
    expect(message().value).toBe("");
    expect(document.querySelector(".chat__empty")).not.toBeNull();
  });

  it("abandons a running exchange on New chat: the composer is free at once and the late reply is dropped", async () => {
    const runs = [];
    const exchange = vi.fn(
      (s, history, text, context, onEntry, signal) =>
        new Promise((resolve) => {
          runs.push({ signal, finish: (entries) => (entries.forEach(onEntry), resolve([...history, { role: "user", content: text }])) });
        }),
    );
    const onWrote = vi.fn();
    const { user } = setUp({ initial: keyed, exchange, onWrote });
    await user.type(message(), "one{Enter}");
    expect(message().disabled).toBe(true);
    await user.click(screen.getByRole("button", { name: "New chat" }));
    expect(runs[0].signal.aborted).toBe(true);
    expect(message().disabled).toBe(false);
    expect(document.querySelector(".chat__bubble--thinking")).toBeNull();

    await user.type(message(), "two{Enter}");
    // A tool that was already running in Live when the chat was abandoned.
    await act(async () => runs[0].finish([{ role: "tool", text: "write_clip", detail: "{}" }, { role: "assistant", text: "Late." }]));
    // The second message and the dots of its exchange, still running.
    expect(logTexts()).toEqual(["two", "Syrra"]);
    expect(message().disabled).toBe(true);
    expect(onWrote).toHaveBeenCalledTimes(1);

    await act(async () => runs[1].finish([{ role: "assistant", text: "Here." }]));
    expect(logTexts()).toEqual(["two", "SyrraHere."]);
    expect(message().disabled).toBe(false);
    await user.type(message(), "three{Enter}");
    expect(exchange.mock.calls[2][1]).toEqual([{ role: "user", content: "two" }]);
  });

  it("says so in the chat when the assistant service gives no answer within two minutes", async () => {
    vi.useFakeTimers();
    try {
      const requests = [];
      const io = { fetch: (url, init) => (requests.push(init), new Promise(() => {})), tools: () => [] };
      const exchange = (settings, history, text, context, onEntry, signal) =>
        runAssistant(settings, history, text, context, onEntry, { ...io, signal });
      render(<Page initial={keyed} exchange={exchange} />);
      // Typed without user-event, whose waits need timers that run.
      fireEvent.change(message(), { target: { value: "Hi" } });
      fireEvent.click(screen.getByRole("button", { name: "Send" }));
      await act(async () => vi.advanceTimersByTimeAsync(119_999));
      expect(message().disabled).toBe(true);
      await act(async () => vi.advanceTimersByTimeAsync(1));
      expect(document.querySelector(".chat__log .note--warn").textContent).toBe(
        "The assistant service did not answer within two minutes, so the request was given up. Send the message again to try once more.",
      );
      expect(message().disabled).toBe(false);
      expect(requests).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the demo conversation and counts as ready without a key", () => {
    setUp({ initial: unkeyed, demo: true });
    expect(panel()).toBeNull();
    expect(readout()).toBe("Syrra · Sonnet 5");
    const log = document.querySelector(".chat__log");
    expect(log.querySelectorAll(".chat__tool")).toHaveLength(4);
    expect(log.querySelector(".chat__msg--user").textContent).toMatch(/^Give me a darker progression/);
    expect(log.querySelectorAll(".chat__tool")[2].title).toBe(
      '{"track_index":2,"clip_index":1,"key":9,"scale":"minor","chords":["i","bII","i","bVII"]}',
    );
    expect(log.querySelector(".chat__msg--assistant").textContent).toMatch(/^SyrraWrote a Phrygian push/);
  });

  it("draws markup in texts as text", async () => {
    const hostile = "<img src=x onerror=alert(1)>";
    const exchange = async (s, history, text, context, onEntry) => {
      onEntry({ role: "tool", text: "write_clip", detail: JSON.stringify({ name: hostile }) });
      onEntry({ role: "assistant", text: `Wrote **${hostile}**` });
      return history;
    };
    const { user } = setUp({ initial: { ...keyed, assistantName: "<b>Eve</b>" }, exchange });
    await user.type(message(), `${hostile}{Enter}`);
    const log = document.querySelector(".chat__log");
    expect(log.querySelectorAll("img, b, strong")).toHaveLength(0);
    expect(within(log).getByText(hostile).className).toBe("chat__bubble");
    expect(within(log).getByText(`Wrote **${hostile}**`).className).toBe("chat__bubble");
    expect(readout()).toBe("<b>Eve</b> · Sonnet 5");
  });
});

describe("exchanges with the assistant service", () => {
  /**
   * Exchanges through runAssistant with the stand-in service answering
   * `replies` in turn, and the tools over the stand-in of Live, whose set the
   * page has described to the model.
   */
  function serviceExchange(replies) {
    const { live, handler } = createLiveStandIn();
    const read = (type) => handler({ action: "command", type, params: {} }).result;
    const described = setModelFrom(read("get_session_info"), read("get_tracks"), read("get_clips"), {}, 0);
    const tools = assistantTools(createLiveCommands({ linkCommand: async (type, params) => handler({ action: "command", type, params }) }), described);
    const service = createMessagesStandIn((body, n) => replies[n] ?? textReply("Here again."));
    const exchange = (s, history, text, context, onEntry, signal) =>
      runAssistant(s, history, text, context, onEntry, { fetch: service.fetch, tools: () => tools, signal });
    return { live, service, tools, exchange };
  }

  async function say(user, text) {
    await user.type(message(), `${text}{Enter}`);
    await waitFor(() => expect(document.querySelector(".chat__bubble--thinking")).toBeNull());
  }

  const hook = { track_index: 1, clip_index: 2, name: "Hook", length: 4, notes: [{ pitch: 72, start: 0, duration: 1, velocity: 100 }] };
  const write = toolReply([["w1", "write_clip", hook]]);
  const warning = () => document.querySelector(".chat__log .note--warn")?.textContent;

  it.each([
    ["an empty reply after a tool ran", [write, emptyReply()],
      "Syrra ran the tools listed above and then ended the turn without saying anything. Ask what was done if you want a summary."],
    ["an empty reply", [emptyReply()], "Syrra ended the turn without saying anything. Send your message again, or put it another way."],
    ["a reply cut off at its length limit", [cutOffReply()],
      "Syrra's answer was cut off at its length limit before it was finished. Ask for less at once, for example one clip or one change per message."],
    ["a reply cut off in a tool call", [cutOffReply({ call: ["w1", "write_clip", { track_index: 1, notes: [{ pitch: 7 }] }] })],
      "Syrra's answer was cut off at its length limit while it was asking for a tool, so nothing it asked for was run. Ask for less at once, for example one clip or one change per message."],
    ["a refusal", [refusalReply("I can't help with that.")],
      "Syrra declined to answer this message, so that reply is left out of the conversation. Put the request another way, or start a new chat."],
    ["the twelfth request", Array.from({ length: 12 }, (_, i) => toolReply([[`s${i}`, "list_scales", {}]])),
      'Syrra stopped after 12 requests to the model for this one message, so the work may be unfinished. What ran is listed above; send "go on" to let it carry on.'],
    ["text and a tool call in a turn that ended", [stoppedReply("end_turn", { text: "Playing it.", calls: [["f1", "fire_clip", { track_index: 1, clip_index: 0 }]] })],
      'Syrra ended its turn before the tools it asked for were run, so nothing it asked for was done. Send "go on" to let it carry on.'],
    ["text stopped at a stop sequence", [stoppedReply("stop_sequence", { text: "The hook goes" })],
      'Syrra\'s answer stopped at a stop sequence, so it may be unfinished. Send "go on" to let it carry on.'],
  ])("says so after %s, and answers the next message", async (_, replies, notice) => {
    const { exchange } = serviceExchange(replies);
    const { user } = setUp({ initial: keyed, exchange });
    await say(user, "Put a hook on Keys, slot 3");
    expect(logTexts().at(-1)).toBe(notice);
    expect(document.querySelector(".chat__log > .chat__notice").textContent).toBe(notice);
    expect(warning()).toBeUndefined();

    await say(user, "Go on");
    expect(logTexts().slice(-2)).toEqual(["Go on", "SyrraHere again."]);
    expect(warning()).toBeUndefined();
  });

  it("keeps what a tool wrote when the next request fails, so the next message carries it", async () => {
    const { live, service, exchange } = serviceExchange([write, overloaded(), textReply("Hook is on Keys, slot 3 already.")]);
    const { user } = setUp({ initial: keyed, exchange });
    await say(user, "Put a hook on Keys, slot 3");
    expect(warning()).toBe(
      "The assistant service is overloaded at the moment (API 529, overloaded_error: Overloaded). Wait a moment. The tools listed above ran before this failure, and the conversation keeps what they did: send a message to carry on from there.",
    );
    expect(screen.queryByRole("button", { name: "Start a new chat" })).toBeNull();
    expect(logTexts()[1]).toMatch(/^write_clip\{"track_index":1,"clip_index":2,"name":"Hook"/);

    await say(user, "Try again");
    const sent = service.requests[2].body.messages;
    expect(sent.map((m) => m.role)).toEqual(["user", "assistant", "user", "user"]);
    expect(sent[1].content).toEqual(write.content);
    expect(sent[2].content[0]).toMatchObject({ type: "tool_result", tool_use_id: "w1" });
    expect(JSON.parse(sent[2].content[0].content)).toEqual({
      track: "Keys", track_id: expect.any(String), clip_index: 2, clip: "Hook", clip_id: expect.any(String), length: 4,
    });
    expect(sent[3]).toEqual({ role: "user", content: "Try again" });
    expect(live.commands.filter(([type]) => type === "create_midi_clip")).toHaveLength(1);
    expect(warning()).toBeUndefined();
  });

  it("carries on a turn the service paused, and runs what the model then asks for", async () => {
    const paused = { ...stoppedReply("pause_turn", { text: "Looking at Keys. " }) };
    const { live, service, exchange } = serviceExchange([paused, write, textReply("Hook is on Keys, slot 3.")]);
    const { user } = setUp({ initial: keyed, exchange });
    await say(user, "Put a hook on Keys, slot 3");
    expect(logTexts().map((t) => t.slice(0, 20))).toEqual(["Put a hook on Keys, ", "SyrraLooking at Keys", "write_clip{\"track_in", "SyrraHook is on Keys"]);
    expect(service.requests[1].body.messages.at(-1)).toEqual({ role: "assistant", content: [{ type: "text", text: "Looking at Keys." }] });
    expect(live.tracks[1].slots[2].name).toBe("Hook");
    expect(document.querySelector(".chat__notice")).toBeNull();
    expect(warning()).toBeUndefined();
  });

  it("reads the notes' fields as written, and refuses a note out of range with a sentence naming it", async () => {
    const notes = [{ pitch: 72, start: 0, duration: 1, velocity: 100, mute: "false" }, { pitch: 200, start: 1, duration: 1, velocity: 100 }];
    const { live, exchange } = serviceExchange([
      toolReply([["w1", "write_clip", { ...hook, notes }]]),
      toolReply([["w2", "write_clip", { ...hook, notes: notes.slice(0, 1) }]]),
      textReply("Hook is on Keys."),
    ]);
    const { user } = setUp({ initial: keyed, exchange });
    await say(user, "Put a hook on Keys, slot 3");
    const tools = [...document.querySelectorAll(".chat__tool")];
    expect(tools.map((t) => t.firstElementChild.nextSibling.textContent)).toEqual(["write_clip failed", "write_clip"]);
    expect(tools[0].title).toBe(
      "Error: write_clip: note 2 of 2: pitch must be a whole number from 0 to 127, not 200, so nothing was done. Call it again with every note as {pitch, start, duration, velocity}.",
    );
    expect(live.commands.filter(([type]) => type === "create_midi_clip")).toHaveLength(1);
    expect(live.tracks[1].slots[2].notes).toEqual([{ pitch: 72, start: 0, duration: 1, velocity: 100, mute: false }]);
  });

  it("sends a set read whose names put an emoji at the result's cut, and carries on", async () => {
    const { live, service, tools, exchange } = serviceExchange([toolReply([["g1", "get_set", {}]]), textReply("Three tracks.")]);
    const drum = "\u{1F941}";
    live.tracks[1].name = drum.repeat(7000);
    const read = JSON.stringify(await tools.find((t) => t.name === "get_set").run({}));
    // The cut at 12000 falls on the first half of an emoji.
    if ((11999 - read.indexOf(drum)) % 2 !== 0) live.tracks[1].name = `x${live.tracks[1].name}`;
    const { user } = setUp({ initial: keyed, exchange });
    await say(user, "What's in this set?");
    expect(warning()).toBeUndefined();
    expect(logTexts().at(-1)).toBe("SyrraThree tracks.");
    expect(service.requests[1].body.messages[2].content[0].content.endsWith(drum)).toBe(true);

    await say(user, "And the drums?");
    expect(logTexts().at(-1)).toBe("SyrraHere again.");
    expect(warning()).toBeUndefined();
  });

  it.each([
    ["the service refuses the conversation as too long", [promptTooLong()], () => warning(),
      "This conversation has grown longer than the model can take in (API 400, invalid_request_error: prompt is too long: 208113 tokens > 200000 maximum). Every later message in this chat would be refused the same way: start a new chat to carry on."],
    ["the model's context window is full", [stoppedReply("model_context_window_exceeded", { text: "The set has" })],
      () => document.querySelector(".chat__notice").textContent,
      "Syrra's answer was cut off because this conversation has filled the model's context window. Every later message in this chat would be cut off or refused: start a new chat to carry on."],
  ])("offers a new chat when %s, which starts afresh", async (_, replies, shown, text) => {
    const { service, exchange } = serviceExchange(replies);
    const { user } = setUp({ initial: keyed, exchange });
    await say(user, "Put a hook on Keys, slot 3");
    expect(shown()).toBe(text);
    await user.type(message(), "typed");
    await user.click(screen.getByRole("button", { name: "Start a new chat" }));
    expect(logTexts()).toHaveLength(1);
    expect(document.querySelector(".chat__empty")).not.toBeNull();
    expect(message().value).toBe("");

    await say(user, "Hello again");
    expect(service.requests.at(-1).body.messages).toEqual([{ role: "user", content: "Hello again" }]);
    expect(logTexts()).toEqual(["Hello again", "SyrraHere again."]);
  });

  it("after a tool ran and the next request got no answer, says only to carry on", async () => {
    vi.useFakeTimers();
    try {
      const { service } = serviceExchange([write]);
      const { live, tools } = serviceExchange([]);
      let requests = 0;
      const fetch = (url, init) => (requests++ === 0 ? service.fetch(url, init) : new Promise(() => {}));
      const exchange = (settings, history, text, context, onEntry, signal) =>
        runAssistant(settings, history, text, context, onEntry, { fetch, tools: () => tools, signal });
      render(<Page initial={keyed} exchange={exchange} />);
      fireEvent.change(message(), { target: { value: "Put a hook on Keys, slot 3" } });
      fireEvent.click(screen.getByRole("button", { name: "Send" }));
      await act(async () => vi.advanceTimersByTimeAsync(120_000));
      expect(warning()).toBe(
        "The assistant service did not answer within two minutes, so the request was given up. The tools listed above ran before this failure, and the conversation keeps what they did: send a message to carry on from there.",
      );
      expect(logTexts()[1]).toMatch(/^write_clip/);
      expect(requests).toBe(2);
      // The clip was written once, before the request that got no answer.
      expect(live.commands.map(([type]) => type).filter((type) => !type.startsWith("get_"))).toEqual(["create_midi_clip"]);
    } finally {
      vi.useRealTimers();
    }
  });
});
