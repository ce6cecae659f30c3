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

const toolResult = (block, content) => ({ type: "tool_result", tool_use_id: block.id, content });

/** Runs one tool call; answers its tool_result block and never rejects. */
async function runToolCall(block, tools, onEntry, traceLine) {
  const name = String(block.name);
  const input = inputObject(block.input);
  const inputText = json(input);
  try {
    const found = tools.find((t) => t.name === block.name);
    if (!found) throw new Error(`No tool called ${name}`);
    const result = json(await found.run(input)).slice(0, resultLimit);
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

/**
 * Runs one exchange and resolves to the new history, or rejects with an
 * error whose message the card shows (the caller keeps its old history).
 * `io`: fetch, tools() building the tool list, traceLine(line), and signal,
 * an AbortSignal that abandons the exchange: the request waiting is dropped
 * and no further tool runs (one already running in Live finishes first).
 */
export async function runAssistant(settings, history, userText, contextText, onEntry, io) {
  const tools = io.tools();
  const traceLine = io.traceLine ?? (() => {});
  const abandoned = io.signal;
  const messages = [...history, { role: "user", content: userText }];
  for (let request = 0; request < maxRequestsPerMessage; request += 1) {
    const reply = await send(io.fetch, requestFor(settings, messages, tools, contextText), abandoned);
    messages.push({ role: "assistant", content: reply.content });
    const text = replyText(reply.content);
    if (text) onEntry({ role: "assistant", text });

    const calls = reply.content.filter((b) => b?.type === "tool_use");
    if (calls.length === 0) break;
    if (reply.stop_reason !== "tool_use") {
      // The service refuses every later request while a tool call stands
      // unanswered, so the calls that are not run still get an answer.
      const why = `Error: not run: the reply stopped (${String(reply.stop_reason)})`;
      messages.push({ role: "user", content: calls.map((block) => toolResult(block, why)) });
      break;
    }
    const results = [];
    for (const block of calls) {
      abandoned?.throwIfAborted();
      results.push(await runToolCall(block, tools, onEntry, traceLine));
    }
    messages.push({ role: "user", content: results });
  }
  return messages;
}
