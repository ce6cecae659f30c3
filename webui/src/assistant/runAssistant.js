// One exchange with the assistant service for one typed message: the page
// sends the whole conversation, runs the tools the model asks for, one after
// another, sends their results back, and repeats until the model stops
// asking, or twelve requests have gone out. A turn the service paused is
// sent back as it stands, so that the model carries on. A request that gets
// no answer in two minutes ends the exchange; nothing is sent again on its own.
import { ServiceFailure, failureText, networkFailure, statusFailure, timeoutFailure } from "./serviceFailures.js";
import { buildSystemPrompt, defaultAssistantName } from "./systemPrompt.js";
import { inputObject } from "./toolInput.js";
import { cutText, wholeText } from "./wholeText.js";

// Fixed when the page is built: no setting, stored value or reply can send
// the user's key anywhere else.
export const messagesEndpoint = "https://api.anthropic.com/v1/messages";
export const defaultModel = "claude-sonnet-5";
export const maxRequestsPerMessage = 12;
export const maxTokens = 1500;
export const resultLimit = 12000;
export const detailLimit = 160;
export const failureDetailLimit = 200;
export const traceLimit = 200;
export const requestTimeoutMs = 120_000;

const json = (value) => JSON.stringify(value) ?? "null";

function requestFor(settings, messages, tools, contextText) {
  const name = settings.assistantName || defaultAssistantName;
  return {
    method: "POST",
    headers: {
      "content-type": "application/json",
      "x-api-key": settings.apiKey,
      "anthropic-version": "2023-06-01",
      "anthropic-dangerous-direct-browser-access": "true",
    },
    body: JSON.stringify({
      model: settings.model || defaultModel,
      max_tokens: maxTokens,
      system: buildSystemPrompt(name, contextText),
      tools: tools.map(({ name: toolName, description, input_schema }) => ({ name: toolName, description, input_schema })),
      messages,
    }),
  };
}

/** Settles as `work` does, unless `signal` aborts first: then it rejects with the signal's reason. */
function unlessAborted(work, signal) {
  return new Promise((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener("abort", onAbort, { once: true });
    work.then(resolve, reject).finally(() => signal.removeEventListener("abort", onAbort));
  });
}

/**
 * The reply's JSON; a failure status or a body that is not a reply ends the
 * exchange, and so does a request without a whole answer after
 * requestTimeoutMs, or `abandoned` (an AbortSignal) aborting. A reply that
 * comes later is never read, whatever the fetch does with its signal.
 */
async function send(fetchFn, request, model, abandoned) {
  abandoned?.throwIfAborted();
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(timeoutFailure()), requestTimeoutMs);
  const abandon = () => controller.abort(abandoned.reason);
  abandoned?.addEventListener("abort", abandon, { once: true });
  const exchange = async () => {
    let response;
    try {
      response = await fetchFn(messagesEndpoint, { ...request, signal: controller.signal });
    } catch (failure) {
      throw controller.signal.aborted ? controller.signal.reason : networkFailure(failure);
    }
    if (!response.ok) {
      throw statusFailure(response.status, await response.text(), response.headers.get("retry-after"), model);
    }
    let reply;
    try {
      reply = await response.json();
    } catch (failure) {
      if (controller.signal.aborted) throw controller.signal.reason;
      throw new ServiceFailure(`The assistant service sent a reply that is not JSON (${failure.message}).`, { retry: true });
    }
    if (reply === null || typeof reply !== "object" || !Array.isArray(reply.content)) {
      throw new ServiceFailure("The assistant service sent a reply without content.", { retry: true });
    }
    return reply;
  };
  try {
    return await unlessAborted(exchange(), controller.signal);
  } finally {
    clearTimeout(timer);
    abandoned?.removeEventListener("abort", abandon);
  }
}

const replyText = (content) =>
  content
    .filter((b) => b?.type === "text" && typeof b.text === "string" && b.text !== "")
    .map((b) => b.text)
    .join("\n")
    .trim();

// The service refuses every later request that carries an empty or blank
// text block, or a message without content: such blocks are dropped from a
// reply before it joins the history, and a reply left without any is not kept.
const blankText = (b) => b?.type === "text" && (typeof b.text !== "string" || b.text.trim() === "");

/**
 * A paused turn as it is sent back to let the model carry on: the service
 * refuses a last assistant message that ends in blanks, so they are cut.
 */
function sentBack(content) {
  const last = content.at(-1);
  if (last?.type !== "text") return content;
  const text = last.text.trimEnd();
  return text === "" ? content.slice(0, -1) : [...content.slice(0, -1), { ...last, text }];
}

const toolResult = (block, content) => ({ type: "tool_result", tool_use_id: block.id, content });

/** Runs one tool call; answers its tool_result block and never rejects. */
async function runToolCall(block, tools, chat, onEntry, traceLine) {
  const name = String(block.name);
  const input = inputObject(block.input);
  const inputText = json(input);
  try {
    const found = tools.find((t) => t.name === block.name);
    if (!found) throw new Error(`No tool called ${name}`);
    // JSON spells a half pair as an escape; a cut must not make one.
    const result = cutText(json(await found.run(input, chat)), resultLimit);
    onEntry({ role: "tool", text: name, detail: cutText(inputText, detailLimit) });
    traceLine(`assistant tool ${name} ${cutText(inputText, traceLimit)}`);
    return toolResult(block, result);
  } catch (error) {
    const errorText = wholeText(String(error));
    onEntry({ role: "tool", text: `${name} failed`, detail: cutText(errorText, failureDetailLimit) });
    traceLine(`assistant tool ${name} failed: ${cutText(errorText, traceLimit)}`);
    return toolResult(block, `Error: ${errorText}`);
  }
}

/** The texts the chat shows when an exchange ends without the model's own last word. */
export const notices = {
  silent: (name) => `${name} ended the turn without saying anything. Send your message again, or put it another way.`,
  silentAfterTools: (name) =>
    `${name} ran the tools listed above and then ended the turn without saying anything. Ask what was done if you want a summary.`,
  cutOff: (name) =>
    `${name}'s answer was cut off at its length limit before it was finished. Ask for less at once, for example one clip or one change per message.`,
  cutOffCall: (name) =>
    `${name}'s answer was cut off at its length limit while it was asking for a tool, so nothing it asked for was run. Ask for less at once, for example one clip or one change per message.`,
  refused: (name) =>
    `${name} declined to answer this message, so that reply is left out of the conversation. Put the request another way, or start a new chat.`,
  bound: (name) =>
    `${name} stopped after ${maxRequestsPerMessage} requests to the model for this one message, so the work may be unfinished. What ran is listed above; send "go on" to let it carry on.`,
  notRun: (name) =>
    `${name} ended its turn before the tools it asked for were run, so nothing it asked for was done. Send "go on" to let it carry on.`,
  stopSequence: (name) => `${name}'s answer stopped at a stop sequence, so it may be unfinished. Send "go on" to let it carry on.`,
  contextFull: (name, calls) =>
    `${name}'s answer was cut off because this conversation has filled the model's context window${calls ? ", so nothing it asked for was run" : ""}. Every later message in this chat would be cut off or refused: start a new chat to carry on.`,
};

/**
 * Runs one exchange and resolves to the new history, or rejects with an
 * error whose message the card shows. A failed exchange's error carries
 * `history`: the history up to the last complete tool result of the
 * exchange, so that the next message knows what was done, or the given
 * history when no tool ran, and `startOver` true when the service refused
 * the conversation itself, which only a new chat mends. `onEntry` also
 * receives {role "notice", text} when the exchange ends without the model's
 * last word: an empty reply, a reply cut off at its length limit or at the
 * context window (then with startOver true), a stop before the tools it
 * asked for, a refusal, or the bound of requests.
 * `io`: fetch, tools() building the tool list, traceLine(line), and signal,
 * an AbortSignal that abandons the exchange: the request waiting is dropped
 * and no further tool runs (one already running in Live finishes first).
 */
export async function runAssistant(settings, history, userText, contextText, onEntry, io) {
  const tools = io.tools();
  const traceLine = io.traceLine ?? (() => {});
  const abandoned = io.signal;
  const name = settings.assistantName || defaultAssistantName;
  const notice = (text, more) => onEntry({ role: "notice", text, ...more });
  const messages = [...history, { role: "user", content: userText }];
  // What stays of this exchange when it ends early: nothing, until a tool
  // call's result is in.
  let kept = history;
  // Whether the last message is a turn the service paused, sent back so that
  // the model carries on: its next reply continues that same message.
  let paused = false;
  try {
    for (let request = 0; request < maxRequestsPerMessage; request += 1) {
      const reply = await send(io.fetch, requestFor(settings, messages, tools, contextText), settings.model || defaultModel, abandoned);
      const stop = reply.stop_reason;
      if (stop === "refusal") {
        notice(notices.refused(name));
        return kept;
      }
      const content = reply.content.filter((b) => !blankText(b));
      const turn = paused ? [...messages.pop().content, ...content] : content;
      paused = false;
      if (turn.length > 0) messages.push({ role: "assistant", content: turn });
      const text = replyText(content);
      if (text) onEntry({ role: "assistant", text });

      if (stop === "pause_turn") {
        if (turn.length > 0) messages.pop();
        const back = sentBack(turn);
        paused = back.length > 0;
        if (paused) messages.push({ role: "assistant", content: back });
        continue;
      }
      const calls = turn.filter((b) => b?.type === "tool_use");
      if (calls.length === 0 || stop !== "tool_use") {
        const cutOff = stop === "max_tokens";
        if (calls.length > 0) {
          // The service refuses every later request while a tool call stands
          // unanswered, so the calls that are not run still get an answer.
          const why = cutOff
            ? "Error: not run: your reply was cut off at its length limit before this call was complete"
            : `Error: not run: the reply stopped (${String(stop)})`;
          messages.push({ role: "user", content: calls.map((block) => toolResult(block, why)) });
        }
        if (cutOff) notice(calls.length > 0 ? notices.cutOffCall(name) : notices.cutOff(name));
        else if (stop === "model_context_window_exceeded") notice(notices.contextFull(name, calls.length > 0), { startOver: true });
        else if (calls.length > 0) notice(notices.notRun(name));
        else if (stop === "stop_sequence") notice(notices.stopSequence(name));
        else if (!replyText(turn)) notice(kept === history ? notices.silent(name) : notices.silentAfterTools(name));
        return messages;
      }
      const results = [];
      for (const block of calls) {
        abandoned?.throwIfAborted();
        const chat = { messages: [...messages, { role: "user", content: [...results] }] };
        results.push(await runToolCall(block, tools, chat, onEntry, traceLine));
      }
      messages.push({ role: "user", content: results });
      kept = [...messages];
    }
    notice(notices.bound(name));
    return messages;
  } catch (failure) {
    // Abandoned: nobody waits for the history any more.
    if (failure?.name === "AbortError") throw failure;
    const known = failure instanceof ServiceFailure ? failure : { message: failure instanceof Error ? failure.message : String(failure) };
    const error = new Error(failureText(known, kept !== history), { cause: failure });
    error.history = kept;
    error.startOver = known.startOver === true;
    throw error;
  }
}
