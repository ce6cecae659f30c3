// One exchange against a stand-in of the messages endpoint, with tools that
// only record their calls: the loop, what it sends, what it reports.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { messagesEndpoint, notices, runAssistant } from "../../src/assistant/runAssistant.js";
import {
  createMessagesStandIn, cutOffReply, emptyReply, overloaded, promptTooLong, refusalReply, serviceError, stoppedReply, textReply, toolReply,
} from "./messagesStandIn.js";

const settings = { apiKey: "sk-ant-test", model: "claude-opus-5", assistantName: "Nova", path: "" };

/**
 * Tools that record their inputs; `echo` answers its input, `boom` throws,
 * `slow` waits a tick, `big` answers 20000 characters, `say` its input's
 * text, `torn` fails naming a track with half a surrogate pair.
 */
function recordingTools() {
  const calls = [];
  const make = (name, run) => ({
    name,
    description: `The ${name} tool.`,
    input_schema: { type: "object", properties: {} },
    run: async (input) => {
      calls.push([name, input]);
      return run(input);
    },
  });
  const tools = [
    make("echo", (input) => ({ echoed: input })),
    make("boom", () => {
      throw new Error("Slot 2 on Keys already holds 'Chords'");
    }),
    make("slow", async () => new Promise((resolve) => setTimeout(() => resolve("done"), 5))),
    make("big", () => "x".repeat(20000)),
    make("say", (input) => input.text),
    make("torn", () => {
      throw new Error("Slot 2 on Kick \ud83e already holds a clip");
    }),
  ];
  return { calls, tools };
}

async function exchange(replyFor, { history = [], text = "Write a fill", keySettings = settings } = {}) {
  const service = createMessagesStandIn(replyFor);
  const { calls, tools } = recordingTools();
  const entries = [];
  const traces = [];
  const io = { fetch: service.fetch, tools: () => tools, traceLine: (line) => traces.push(line) };
  const run = () => runAssistant(keySettings, history, text, "The set.", (e) => entries.push(e), io);
  return { service, calls, tools, entries, traces, run };
}

const scripted = (...replies) => (body, n) => replies[Math.min(n, replies.length - 1)];

describe("one exchange", () => {
  it("ends after one request when the reply has text only, and reports the text once", async () => {
    const x = await exchange(scripted(textReply("  Four on the floor on Kick.  ")));
    const history = await x.run();
    expect(x.service.requests).toHaveLength(1);
    expect(x.entries).toEqual([{ role: "assistant", text: "Four on the floor on Kick." }]);
    expect(history).toEqual([
      { role: "user", content: "Write a fill" },
      { role: "assistant", content: [{ type: "text", text: "  Four on the floor on Kick.  " }] },
    ]);
  });

  it("runs two tool calls in order and answers both in one user message with their ids", async () => {
    const x = await exchange(
      scripted(
        toolReply([["t1", "slow", { a: 1 }], ["t2", "echo", { b: 2 }]], { text: "Reading the set." }),
        textReply("Done."),
      ),
    );
    const history = await x.run();
    expect(x.calls).toEqual([["slow", { a: 1 }], ["echo", { b: 2 }]]);
    expect(history[2]).toEqual({
      role: "user",
      content: [
        { type: "tool_result", tool_use_id: "t1", content: '"done"' },
        { type: "tool_result", tool_use_id: "t2", content: '{"echoed":{"b":2}}' },
      ],
    });
    expect(x.service.requests[1].body.messages).toEqual(history.slice(0, 3));
    expect(x.entries).toEqual([
      { role: "assistant", text: "Reading the set." },
      { role: "tool", text: "slow", detail: '{"a":1}' },
      { role: "tool", text: "echo", detail: '{"b":2}' },
      { role: "assistant", text: "Done." },
    ]);
    expect(x.traces).toEqual(['assistant tool slow {"a":1}', 'assistant tool echo {"b":2}']);
  });

  it.each([
    ["an unknown tool", "nope", "Error: Error: No tool called nope", "nope failed", "Error: No tool called nope"],
    [
      "a throwing tool",
      "boom",
      "Error: Error: Slot 2 on Keys already holds 'Chords'",
      "boom failed",
      "Error: Slot 2 on Keys already holds 'Chords'",
    ],
  ])("answers %s with an error text and goes on", async (_, name, result, entry, detail) => {
    const x = await exchange(scripted(toolReply([["t1", name, {}]]), textReply("Sorry.")));
    const history = await x.run();
    expect(history[2].content).toEqual([{ type: "tool_result", tool_use_id: "t1", content: result }]);
    expect(x.entries.slice(0, 1)).toEqual([{ role: "tool", text: entry, detail }]);
    expect(x.traces).toEqual([`assistant tool ${name} failed: ${detail}`]);
    expect(history.at(-1)).toEqual({ role: "assistant", content: textReply("Sorry.").content });
  });

  it("cuts a tool's result to 12000 characters, its detail to 160 and its trace to 200", async () => {
    const input = { text: "y".repeat(500) };
    const x = await exchange(scripted(toolReply([["t1", "big", input]]), textReply("ok")));
    const history = await x.run();
    expect(history[2].content[0].content).toHaveLength(12000);
    expect(x.entries[0].detail).toBe(JSON.stringify(input).slice(0, 160));
    expect(x.traces[0]).toBe(`assistant tool big ${JSON.stringify(input).slice(0, 200)}`);
  });

  it("cuts a result, a detail and a trace between two characters, never inside one, so the service takes the next request", async () => {
    // Every cut falls on the first half of a drum emoji: 12000 into the
    // result, 160 and 200 into the input's JSON.
    const input = { text: "\u{1F941}".repeat(6500) };
    const x = await exchange(scripted(toolReply([["t1", "say", input]]), textReply("ok")));
    const history = await x.run();
    const result = history[2].content[0].content;
    expect(result).toBe(JSON.stringify(input.text).slice(0, 11999));
    expect(x.entries[0].detail).toBe(JSON.stringify(input).slice(0, 159));
    expect(x.traces[0]).toBe(`assistant tool say ${JSON.stringify(input).slice(0, 199)}`);
    expect(x.service.requests).toHaveLength(2);
    expect(history.at(-1)).toEqual({ role: "assistant", content: [{ type: "text", text: "ok" }] });
  });

  it("answers a failure that names half a surrogate pair with U+FFFD in its place, so the service takes the next request", async () => {
    const x = await exchange(scripted(toolReply([["t1", "torn", {}]]), textReply("ok")));
    const history = await x.run();
    expect(history[2].content[0].content).toBe("Error: Error: Slot 2 on Kick \uFFFD already holds a clip");
    expect(history.at(-1)).toEqual({ role: "assistant", content: [{ type: "text", text: "ok" }] });
  });

  it("runs a tool without input with an empty object", async () => {
    const x = await exchange(scripted(toolReply([["t1", "echo", undefined]]), textReply("ok")));
    await x.run();
    expect(x.calls).toEqual([["echo", {}]]);
  });

  it("makes at most 12 requests, keeps the 12th reply's answered tool calls, and says it stopped", async () => {
    const x = await exchange((body, n) => toolReply([[`t${n}`, "echo", { n }]]));
    const history = await x.run();
    expect(x.service.requests).toHaveLength(12);
    expect(x.calls).toHaveLength(12);
    expect(history).toHaveLength(1 + 12 * 2);
    expect(history.at(-1)).toEqual({
      role: "user",
      content: [{ type: "tool_result", tool_use_id: "t11", content: '{"echoed":{"n":11}}' }],
    });
    expect(x.entries.at(-1)).toEqual({
      role: "notice",
      text: 'Nova stopped after 12 requests to the model for this one message, so the work may be unfinished. What ran is listed above; send "go on" to let it carry on.',
    });
    expect(x.entries.filter((e) => e.role === "notice")).toHaveLength(1);
  });

  it("runs no tool of a reply that stopped for another reason, and answers its calls so the next message is taken", async () => {
    const notes = Array.from({ length: 40 }, (_, i) => ({ pitch: 36, start: i / 4, duration: 0.25, velocity: 100 }));
    const x = await exchange(
      scripted(toolReply([["t1", "echo", { notes }], ["t2", "boom", {}]], { stopReason: "stop_sequence" }), textReply("Shorter then.")),
    );
    const history = await x.run();
    expect(x.calls).toEqual([]);
    expect(x.service.requests).toHaveLength(1);
    const why = "Error: not run: the reply stopped (stop_sequence)";
    expect(history.at(-1)).toEqual({
      role: "user",
      content: [
        { type: "tool_result", tool_use_id: "t1", content: why },
        { type: "tool_result", tool_use_id: "t2", content: why },
      ],
    });

    // The service would refuse the next message after an unanswered call.
    const next = await runAssistant(settings, history, "Try again", "", () => {}, {
      fetch: x.service.fetch,
      tools: () => [],
    });
    expect(x.service.requests[1].body.messages.slice(0, -1)).toEqual(history);
    expect(next.at(-1).content).toEqual(textReply("Shorter then.").content);
  });

  it("sends the headers and the body's keys in their order, with the whole history", async () => {
    const earlier = [
      { role: "user", content: "Hi" },
      { role: "assistant", content: [{ type: "text", text: "Hello." }] },
    ];
    const x = await exchange(scripted(textReply("ok")), { history: earlier });
    await x.run();
    const [request] = x.service.requests;
    expect(request.url).toBe(messagesEndpoint);
    expect(new URL(messagesEndpoint).pathname).toBe("/v1/messages");
    expect(request.headerNames).toEqual(["content-type", "x-api-key", "anthropic-version", "anthropic-dangerous-direct-browser-access"]);
    expect(request.headers).toEqual({
      "content-type": "application/json",
      "x-api-key": "sk-ant-test",
      "anthropic-version": "2023-06-01",
      "anthropic-dangerous-direct-browser-access": "true",
    });
    expect(Object.keys(request.body)).toEqual(["model", "max_tokens", "system", "tools", "messages"]);
    expect(request.body.model).toBe("claude-opus-5");
    expect(request.body.max_tokens).toBe(1500);
    expect(request.body.system).toMatch(/^You are Nova, the authoring companion inside Velorin/);
    expect(request.body.system.endsWith("\nThe set.")).toBe(true);
    expect(request.body.tools.map((t) => Object.keys(t))).toEqual(Array(6).fill(["name", "description", "input_schema"]));
    expect(request.body.messages).toEqual([...earlier, { role: "user", content: "Write a fill" }]);
    expect(request.bodyText).not.toContain("sk-ant-test");
  });

  it("takes the default model and persona name for empty settings", async () => {
    const x = await exchange(scripted(textReply("ok")), { keySettings: { ...settings, model: "", assistantName: "" } });
    await x.run();
    expect(x.service.requests[0].body.model).toBe("claude-sonnet-5");
    expect(x.service.requests[0].body.system).toMatch(/^You are Syrra,/);
  });
});

describe("an exchange that ends without the model's last word", () => {
  const asked = { role: "user", content: "Write a fill" };
  const wrote = toolReply([["t1", "echo", { slot: 2 }]]);
  const wroteTurn = [asked, { role: "assistant", content: wrote.content }, {
    role: "user", content: [{ type: "tool_result", tool_use_id: "t1", content: '{"echoed":{"slot":2}}' }],
  }];
  const thought = { type: "thinking", thinking: "The drums are on track 0.", signature: "c2ln" };
  const cutCall = cutOffReply({ text: "Writing the fill.", call: ["t2", "echo", { notes: [{ pitch: 36 }] }] });

  it.each([
    ["an empty reply", [emptyReply()], notices.silent, [asked]],
    ["an empty reply after a tool ran", [wrote, emptyReply()], notices.silentAfterTools, wroteTurn],
    ["a reply of blank text only", [{ ...emptyReply(), content: [{ type: "text", text: " \n" }] }], notices.silent, [asked]],
    ["a reply that only thought", [{ ...emptyReply(), content: [thought] }], notices.silent, [asked, { role: "assistant", content: [thought] }]],
    ["a reply cut off before any text", [cutOffReply()], notices.cutOff, [asked]],
    ["a reply cut off in its text", [cutOffReply({ text: "Here is the" })], notices.cutOff,
      [asked, { role: "assistant", content: [{ type: "text", text: "Here is the" }] }]],
    ["a reply cut off in a tool call", [cutCall], notices.cutOffCall, [asked, { role: "assistant", content: cutCall.content }, {
      role: "user",
      content: [{ type: "tool_result", tool_use_id: "t2", content: "Error: not run: your reply was cut off at its length limit before this call was complete" }],
    }]],
    ["a refusal", [refusalReply("I can't help with that.")], notices.refused, []],
    ["a refusal after a tool ran", [wrote, refusalReply()], notices.refused, wroteTurn],
  ])("%s: the chat says so, and the next message is taken", async (_, replies, notice, history) => {
    const x = await exchange((body, n) => replies[n] ?? textReply("Next."));
    const kept = await x.run();
    expect(x.entries.at(-1)).toEqual({ role: "notice", text: notice("Nova") });
    expect(x.entries.filter((e) => e.role === "notice")).toHaveLength(1);
    expect(kept).toEqual(history);

    const io = { fetch: x.service.fetch, tools: () => [] };
    const next = await runAssistant(settings, kept, "Go on", "", () => {}, io);
    expect(x.service.requests.at(-1).body.messages).toEqual([...history, { role: "user", content: "Go on" }]);
    expect(next.at(-1)).toEqual({ role: "assistant", content: textReply("Next.").content });
  });

  it("shows a refusal's text nowhere", async () => {
    const x = await exchange(scripted(refusalReply("I can't help with that.")));
    await x.run();
    expect(x.entries).toEqual([{ role: "notice", text: notices.refused("Nova") }]);
  });

  const notRun = 'Nova ended its turn before the tools it asked for were run, so nothing it asked for was done. Send "go on" to let it carry on.';
  const play = ["t3", "echo", { play: true }];
  const notRunResult = (reason) => ({ role: "user", content: [{ type: "tool_result", tool_use_id: "t3", content: `Error: not run: the reply stopped (${reason})` }] });
  const full = (calls) =>
    `Nova's answer was cut off because this conversation has filled the model's context window${calls}. Every later message in this chat would be cut off or refused: start a new chat to carry on.`;

  // Each stop that leaves text or tool calls behind: the reply, the notice
  // entry, and the history the next message builds on.
  it.each([
    ["text and a tool call, the turn ended", stoppedReply("end_turn", { text: "Playing it.", calls: [play] }),
      { role: "notice", text: notRun }, [notRunResult("end_turn")]],
    ["a tool call only, stopped at a stop sequence", stoppedReply("stop_sequence", { calls: [play] }),
      { role: "notice", text: notRun }, [notRunResult("stop_sequence")]],
    ["text, stopped at a stop sequence", stoppedReply("stop_sequence", { text: "Here is the" }),
      { role: "notice", text: 'Nova\'s answer stopped at a stop sequence, so it may be unfinished. Send "go on" to let it carry on.' }, []],
    ["text, the context window full", stoppedReply("model_context_window_exceeded", { text: "The set has" }),
      { role: "notice", text: full(""), startOver: true }, []],
    ["text and a tool call, the context window full", stoppedReply("model_context_window_exceeded", { text: "Playing", calls: [play] }),
      { role: "notice", text: full(", so nothing it asked for was run"), startOver: true }, [notRunResult("model_context_window_exceeded")]],
  ])("%s: runs nothing, says so, and the next message is taken", async (_, reply, entry, after) => {
    const x = await exchange((body, n) => (n === 0 ? reply : textReply("Next.")));
    const history = await x.run();
    expect(x.calls).toEqual([]);
    expect(x.entries.filter((e) => e.role === "notice")).toEqual([entry]);
    expect(x.entries.at(-1)).toEqual(entry);
    expect(history).toEqual([{ role: "user", content: "Write a fill" }, { role: "assistant", content: reply.content }, ...after]);

    await runAssistant(settings, history, "Go on", "", () => {}, { fetch: x.service.fetch, tools: () => [] });
    expect(x.service.requests.at(-1).body.messages).toEqual([...history, { role: "user", content: "Go on" }]);
  });
});

describe("a paused turn", () => {
  const search = { type: "server_tool_use", id: "srvtoolu_1", name: "web_search", input: { query: "house fills" } };
  const found = { type: "web_search_tool_result", tool_use_id: "srvtoolu_1", content: [] };
  const paused = { role: "assistant", content: [search, found, { type: "text", text: "Found a few. " }], stop_reason: "pause_turn" };
  const asked = { role: "user", content: "Write a fill" };

  it("is sent back as it stands, blanks at its end cut, and the model carries on in the same message", async () => {
    const x = await exchange(scripted(paused, toolReply([["t1", "echo", { slot: 2 }]], { text: "Writing one." }), textReply("Done.")));
    const history = await x.run();
    const sentBack = { role: "assistant", content: [search, found, { type: "text", text: "Found a few." }] };
    expect(x.service.requests[1].body.messages).toEqual([asked, sentBack]);
    const turn = { role: "assistant", content: [...sentBack.content, ...toolReply([["t1", "echo", { slot: 2 }]], { text: "Writing one." }).content] };
    const result = { role: "user", content: [{ type: "tool_result", tool_use_id: "t1", content: '{"echoed":{"slot":2}}' }] };
    expect(x.service.requests[2].body.messages).toEqual([asked, turn, result]);
    expect(history).toEqual([asked, turn, result, { role: "assistant", content: [{ type: "text", text: "Done." }] }]);
    expect(x.entries).toEqual([
      { role: "assistant", text: "Found a few." },
      { role: "assistant", text: "Writing one." },
      { role: "tool", text: "echo", detail: '{"slot":2}' },
      { role: "assistant", text: "Done." },
    ]);
  });

  it("without content is asked again, and a turn paused on every request ends at the bound with its notice", async () => {
    const x = await exchange(scripted({ ...paused, content: [] }, paused));
    const history = await x.run();
    expect(x.service.requests).toHaveLength(12);
    expect(x.service.requests[1].body.messages).toEqual([asked]);
    expect(x.entries.at(-1)).toEqual({ role: "notice", text: notices.bound("Nova") });
    expect(history.at(-1).content.filter((b) => b.type === "server_tool_use")).toHaveLength(11);
  });
});

describe("a failed exchange", () => {
  const sendAgain = "Send the message again to try once more.";
  const thenSendAgain = "Then send the message again.";
  const kept = "The tools listed above ran before this failure, and the conversation keeps what they did: send a message to carry on from there.";
  const startOver = "Every later message in this chat would be refused the same way: start a new chat to carry on.";
  const poisoned = [
    { role: "user", content: "Name the tracks" },
    { role: "assistant", content: [{ type: "tool_use", id: "t0", name: "echo", input: {} }] },
    { role: "user", content: [{ type: "tool_result", tool_use_id: "t0", content: "Kick \ud83e" }] },
  ];
  const offline = Symbol("offline");

  // Each documented failure: what the service answers (or offline: the
  // request cannot be made), what the producer reads of it, and the one next
  // step when no tool ran: again, then (after the remedy), none, or a new chat.
  const failures = [
    ["a 400 about something else", serviceError(400, "invalid_request_error", "Your credit balance is too low to access the Anthropic API."),
      "The assistant service refused the request (API 400, invalid_request_error: Your credit balance is too low to access the Anthropic API).", "none"],
    ["a 400: prompt is too long", promptTooLong(),
      "This conversation has grown longer than the model can take in (API 400, invalid_request_error: prompt is too long: 208113 tokens > 200000 maximum).",
      "startOver"],
    ["a 400 that names the conversation", serviceError(400, "invalid_request_error", "messages.2.content.0.tool_use_id: unexpected tool_use_id"),
      "The assistant service refused this conversation as it stands (API 400, invalid_request_error: messages.2.content.0.tool_use_id: unexpected tool_use_id).",
      "startOver"],
    ["a 401", serviceError(401, "authentication_error", "invalid x-api-key"),
      "The assistant service did not accept the API key (API 401, authentication_error: invalid x-api-key). Check the key in Settings.", "then"],
    ["a 403", serviceError(403, "permission_error", "Your API key does not have permission to use the specified resource."),
      "The API key may not use what this request asks for (API 403, permission_error: Your API key does not have permission to use the specified resource). Check what the key may use in the Anthropic Console, or choose another model in Settings.",
      "then"],
    ["a 404", serviceError(404, "not_found_error", "model: claude-opus-5"),
      'The assistant service does not know the model "claude-opus-5" (API 404, not_found_error: model: claude-opus-5). Choose another model in Settings.', "then"],
    ["a 413", serviceError(413, "request_too_large", "Request exceeds the maximum allowed number of bytes."),
      "This conversation has grown too large for one request to the assistant service (API 413, request_too_large: Request exceeds the maximum allowed number of bytes).",
      "startOver"],
    ["a 429 with Retry-After", serviceError(429, "rate_limit_error", "Number of request tokens has exceeded your per-minute rate limit.", { "retry-after": "30" }),
      "The API key has reached its rate limit at the assistant service (API 429, rate_limit_error: Number of request tokens has exceeded your per-minute rate limit). Wait 30 seconds.",
      "then"],
    ["a 429 without Retry-After", serviceError(429, "rate_limit_error", "Rate limited."),
      "The API key has reached its rate limit at the assistant service (API 429, rate_limit_error: Rate limited). Wait a minute.", "then"],
    ["a 500", serviceError(500, "api_error", "Internal server error"),
      "The assistant service failed on its side (API 500, api_error: Internal server error).", "again"],
    ["a 529", overloaded(), "The assistant service is overloaded at the moment (API 529, overloaded_error: Overloaded). Wait a moment.", "then"],
    ["a proxy's page, cut to 300 characters", { status: 502, body: `<html>Bad gateway ${"z".repeat(400)}</html>` },
      `The assistant service failed on its side (API 502, ${`<html>Bad gateway ${"z".repeat(400)}`.slice(0, 300)}).`, "again"],
    ["a network failure", offline,
      "The assistant service could not be reached (Failed to fetch). Check the computer's internet connection.", "then"],
    ["a reply without content", { status: 200, body: '{"type":"message"}' }, "The assistant service sent a reply without content.", "again"],
  ];
  const nextStep = { again: ` ${sendAgain}`, then: ` ${thenSendAgain}`, none: "", startOver: ` ${startOver}` };

  /** An exchange whose n-th request is answered by answers[n], where offline makes the request fail. */
  async function failing(answers, options) {
    const served = answers.filter((a) => a !== offline);
    const x = await exchange((body, n) => served[n] ?? textReply("Next."), options);
    const fetch = x.service.fetch;
    let n = 0;
    const io = {
      fetch: async (url, init) => {
        if (answers[n++] === offline) throw new TypeError("Failed to fetch");
        return fetch(url, init);
      },
      tools: () => x.tools,
    };
    return { ...x, run: () => runAssistant(settings, options?.history ?? [], "Write a fill", "The set.", () => {}, io) };
  }

  it.each(failures)("on %s before any tool ran, says what happened and the one next step, and keeps the history", async (_, answer, said, next) => {
    const earlier = [{ role: "user", content: "Hi" }, { role: "assistant", content: [{ type: "text", text: "Hello." }] }];
    const x = await failing([answer], { history: earlier });
    const failure = await x.run().catch((error) => error);
    expect(failure.message).toBe(`${said}${nextStep[next]}`);
    expect(failure.history).toEqual(earlier);
    expect(failure.startOver).toBe(next === "startOver");
  });

  it.each(failures)("on %s after a tool ran, never says to send the message again, and keeps what the tool did", async (_, answer, said, next) => {
    const x = await failing([toolReply([["t1", "echo", { slot: 2 }]]), answer]);
    const failure = await x.run().catch((error) => error);
    expect(failure.message).toBe(`${said} ${next === "startOver" ? startOver : kept}`);
    expect(failure.history.at(-1).content).toEqual([{ type: "tool_result", tool_use_id: "t1", content: '{"echoed":{"slot":2}}' }]);
    expect(failure.startOver).toBe(next === "startOver");
    expect(x.calls).toHaveLength(1);

    if (next === "startOver") return;
    const io = { fetch: x.service.fetch, tools: () => [] };
    await runAssistant(settings, failure.history, "Try again", "", () => {}, io);
    expect(x.service.requests.at(-1).body.messages).toEqual([...failure.history, { role: "user", content: "Try again" }]);
    expect(x.calls).toHaveLength(1);
  });

  it("offers a new chat when the service refuses the history it was given, a half surrogate pair in it", async () => {
    const x = await exchange(scripted(textReply("never")), { history: poisoned });
    const failure = await x.run().catch((error) => error);
    expect(failure.message).toBe(
      `The assistant service refused this conversation as it stands (API 400, invalid_request_error: The request body is not valid JSON: no low surrogate in string). ${startOver}`,
    );
    expect(failure.startOver).toBe(true);
    expect(failure.history).toEqual(poisoned);
  });

  it.each([
    ["an empty key", { keySettings: { ...settings, apiKey: "" } }, () => textReply("never"),
      "The assistant service did not accept the API key (API 401, authentication_error: x-api-key header is required). Check the key in Settings. Then send the message again."],
    ["a body that is not JSON", {}, () => ({ status: 200, body: "<html>proxy</html>" }),
      /^The assistant service sent a reply that is not JSON \(.*JSON.*\)\. Send the message again to try once more\.$/],
  ])("rejects on %s", async (_, options, replyFor, message) => {
    const x = await exchange(replyFor, options);
    await expect(x.run()).rejects.toThrow(message);
    expect(x.service.requests).toHaveLength(1);
    expect(x.service.requests[0].headers["x-api-key"]).toBe(options.keySettings?.apiKey ?? "sk-ant-test");
  });
});

describe("a request without an answer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** The stand-in's fetch, answering the n-th request after delays[n] ms (never for Infinity); `signals` keeps each request's signal. */
  function delayedFetch(replyFor, delays) {
    const service = createMessagesStandIn(replyFor);
    const signals = [];
    const fetch = async (url, init) => {
      const delay = delays[signals.length];
      signals.push(init.signal);
      await new Promise((resolve) => delay !== Infinity && setTimeout(resolve, delay));
      return service.fetch(url, init);
    };
    return { fetch, signals };
  }

  const echo = { name: "echo", description: "Echo.", input_schema: { type: "object", properties: {} }, run: async () => "ok" };

  it("ends the exchange after two minutes with a plain sentence, and sends nothing again", async () => {
    const { fetch, signals } = delayedFetch(scripted(textReply("late")), [Infinity]);
    const outcome = runAssistant(settings, [], "Hi", "", () => {}, { fetch, tools: () => [] });
    const settled = vi.fn();
    outcome.then(settled, settled);
    await vi.advanceTimersByTimeAsync(119_999);
    expect(settled).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).rejects.toThrow(
      "The assistant service did not answer within two minutes, so the request was given up. Send the message again to try once more.",
    );
    expect(signals[0].aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(signals).toHaveLength(1);
  });

  it("after a tool ran, gives the one instruction that does not run it again", async () => {
    const { fetch, signals } = delayedFetch(scripted(toolReply([["t1", "echo", {}]]), textReply("late")), [0, Infinity]);
    const outcome = runAssistant(settings, [], "Hi", "", () => {}, { fetch, tools: () => [echo] });
    const failed = outcome.catch((error) => error);
    await vi.advanceTimersByTimeAsync(120_000);
    const failure = await failed;
    expect(failure.message).toBe(
      "The assistant service did not answer within two minutes, so the request was given up. The tools listed above ran before this failure, and the conversation keeps what they did: send a message to carry on from there.",
    );
    expect(failure.history.at(-1).content).toEqual([{ type: "tool_result", tool_use_id: "t1", content: '"ok"' }]);
    expect(signals).toHaveLength(2);
  });

  it("bounds each request on its own, not the whole exchange", async () => {
    const { fetch } = delayedFetch(scripted(toolReply([["t1", "echo", {}]]), textReply("Done.")), [90_000, 90_000]);
    const outcome = runAssistant(settings, [], "Hi", "", () => {}, { fetch, tools: () => [echo] });
    await vi.advanceTimersByTimeAsync(180_000);
    expect((await outcome).at(-1)).toEqual({ role: "assistant", content: [{ type: "text", text: "Done." }] });
  });
});

describe("an abandoned exchange", () => {
  /** Tools that record their names; `quit` abandons the exchange while it runs. */
  function abandoningTools(abandon) {
    const calls = [];
    const make = (name, run = () => "ok") => ({
      name, description: name, input_schema: { type: "object", properties: {} }, run: async () => (calls.push(name), run()),
    });
    return { calls, tools: [make("echo"), make("quit", () => abandon.abort())] };
  }

  it("drops the reply it was waiting for, and runs none of the tools that reply asks for", async () => {
    const abandon = new AbortController();
    const { calls, tools } = abandoningTools(abandon);
    let answer;
    const signals = [];
    const fetch = (url, init) => (signals.push(init.signal), new Promise((resolve) => (answer = resolve)));
    const entries = [];
    const outcome = runAssistant(settings, [], "Write a fill", "", (e) => entries.push(e), { fetch, tools: () => tools, signal: abandon.signal });
    await vi.waitFor(() => expect(signals).toHaveLength(1));

    abandon.abort();
    await expect(outcome).rejects.toMatchObject({ name: "AbortError" });
    expect(signals[0].aborted).toBe(true);
    answer(new Response(JSON.stringify(toolReply([["t1", "echo", {}]], { text: "Writing it." }))));
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(calls).toEqual([]);
    expect(entries).toEqual([]);
  });

  it("runs no further tool, and sends no further request, once abandoned during a tool", async () => {
    const abandon = new AbortController();
    const { calls, tools } = abandoningTools(abandon);
    const service = createMessagesStandIn(scripted(toolReply([["t1", "quit", {}], ["t2", "echo", {}]]), textReply("never")));
    const io = { fetch: service.fetch, tools: () => tools, signal: abandon.signal };
    await expect(runAssistant(settings, [], "Hi", "", () => {}, io)).rejects.toMatchObject({ name: "AbortError" });
    expect(calls).toEqual(["quit"]);
    expect(service.requests).toHaveLength(1);
  });
});
