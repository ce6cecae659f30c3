// One exchange with the assistant service for one typed message: the page
// sends the whole conversation, runs the tools the model asks for, one after
// another, sends their results back, and repeats until the model stops
// asking, or twelve requests have gone out. A request that gets no answer in
// two minutes ends the exchange; nothing is sent again on its own.
import { buildSystemPrompt, defaultAssistantName } from "./systemPrompt.js";
import { inputObject } from "./toolInput.js";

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
export const timeoutText =
  "The assistant service did not answer within two minutes, so the request was given up. Send the message again to try once more.";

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
async function send(fetchFn, request, abandoned) {
  abandoned?.throwIfAborted();
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new Error(timeoutText)), requestTimeoutMs);
  const abandon = () => controller.abort(abandoned.reason);
  abandoned?.addEventListener("abort", abandon, { once: true });
  const exchange = async () => {
    const response = await fetchFn(messagesEndpoint, { ...request, signal: controller.signal });
    if (!response.ok) {
      const body = await response.text();
      throw new Error(`API ${response.status}: ${body.slice(0, 300)}`);
    }
    const reply = await response.json();
    if (reply === null || typeof reply !== "object" || !Array.isArray(reply.content)) {
      throw new Error("The assistant service sent a reply without content.");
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

const toolResult = (block, content) => ({ type: "tool_result", tool_use_id: block.id, content });

/** Runs one tool call; answers its tool_result block and never rejects. */
async function runToolCall(block, tools, chat, onEntry, traceLine) {
  const name = String(block.name);
  const input = inputObject(block.input);
  const inputText = json(input);
  try {
    const found = tools.find((t) => t.name === block.name);
    if (!found) throw new Error(`No tool called ${name}`);
    const result = json(await found.run(input, chat)).slice(0, resultLimit);
    onEntry({ role: "tool", text: name, detail: inputText.slice(0, detailLimit) });
    traceLine(`assistant tool ${name} ${inputText.slice(0, traceLimit)}`);
    return toolResult(block, result);
  } catch (error) {
    const errorText = String(error);
    onEntry({ role: "tool", text: `${name} failed`, detail: errorText.slice(0, failureDetailLimit) });
    traceLine(`assistant tool ${name} failed: ${errorText.slice(0, traceLimit)}`);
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
  keptAfterFailure:
    "The tools listed above ran before this failure, and the conversation keeps what they did: send a message to carry on from there.",
};

/**
 * Runs one exchange and resolves to the new history, or rejects with an
 * error whose message the card shows. A failed exchange's error carries
 * `history`: the history up to the last complete tool result of the
 * exchange, so that the next message knows what was done, or the given
 * history when no tool ran. `onEntry` also receives {role "notice", text}
 * when the exchange ends without the model's last word: an empty reply, a
 * reply cut off at its length limit, a refusal, or the bound of requests.
 * `io`: fetch, tools() building the tool list, traceLine(line), and signal,
 * an AbortSignal that abandons the exchange: the request waiting is dropped
 * and no further tool runs (one already running in Live finishes first).
 */
export async function runAssistant(settings, history, userText, contextText, onEntry, io) {
  const tools = io.tools();
  const traceLine = io.traceLine ?? (() => {});
  const abandoned = io.signal;
  const name = settings.assistantName || defaultAssistantName;
  const notice = (text) => onEntry({ role: "notice", text });
  const messages = [...history, { role: "user", content: userText }];
  // What stays of this exchange when it ends early: nothing, until a tool
  // call's result is in.
  let kept = history;
  try {
    for (let request = 0; request < maxRequestsPerMessage; request += 1) {
      const reply = await send(io.fetch, requestFor(settings, messages, tools, contextText), abandoned);
      if (reply.stop_reason === "refusal") {
        notice(notices.refused(name));
        return kept;
      }
      const content = reply.content.filter((b) => !blankText(b));
      if (content.length > 0) messages.push({ role: "assistant", content });
      const text = replyText(content);
      if (text) onEntry({ role: "assistant", text });

      const calls = content.filter((b) => b?.type === "tool_use");
      const cutOff = reply.stop_reason === "max_tokens";
      if (calls.length === 0 || reply.stop_reason !== "tool_use") {
        if (calls.length > 0) {
          // The service refuses every later request while a tool call stands
          // unanswered, so the calls that are not run still get an answer.
          const why = cutOff
            ? "Error: not run: your reply was cut off at its length limit before this call was complete"
            : `Error: not run: the reply stopped (${String(reply.stop_reason)})`;
          messages.push({ role: "user", content: calls.map((block) => toolResult(block, why)) });
        }
        if (cutOff) notice(calls.length > 0 ? notices.cutOffCall(name) : notices.cutOff(name));
        else if (!text && calls.length === 0) notice(kept === history ? notices.silent(name) : notices.silentAfterTools(name));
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
    const said = failure instanceof Error ? failure.message : String(failure);
    const error = new Error(kept === history ? said : `${said} ${notices.keptAfterFailure}`, { cause: failure });
    error.history = kept;
    throw error;
  }
}
