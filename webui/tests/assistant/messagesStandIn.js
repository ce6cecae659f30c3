// A stand-in of the assistant service's messages endpoint: it checks a
// request as the service does (a key; a body of UTF-8 that is JSON, without
// a lone surrogate in any text; a conversation that ends with the user, or
// with the assistant's content sent back to let it carry on; no message
// without content and no blank text block, every tool call answered at the
// start of the next user message) and answers with the replies the test
// scripts. A conversation that carries a reply the model refused is refused
// again, as the service may do. Used through `fetch` in Vitest and through
// request routing in Chromium.

/** A reply of the model with text only. */
export const textReply = (text) => ({ role: "assistant", content: [{ type: "text", text }], stop_reason: "end_turn" });

/** A reply that calls tools: `calls` is a list of [id, name, input]. */
export const toolReply = (calls, { text = "", stopReason = "tool_use" } = {}) => ({
  role: "assistant",
  content: [...(text ? [{ type: "text", text }] : []), ...calls.map(([id, name, input]) => ({ type: "tool_use", id, name, input }))],
  stop_reason: stopReason,
});

/** A reply with no content at all, as the service may send right after tool results. */
export const emptyReply = () => ({ role: "assistant", content: [], stop_reason: "end_turn" });

/**
 * A reply stopped at its length limit: with `text` and, when `call` ([id,
 * name, input]) is given, a tool call cut off in its input.
 */
export const cutOffReply = ({ text = "", call } = {}) => ({
  role: "assistant",
  content: [...(text ? [{ type: "text", text }] : []), ...(call ? [{ type: "tool_use", id: call[0], name: call[1], input: call[2] }] : [])],
  stop_reason: "max_tokens",
});

/** A reply the model declined to give. */
export const refusalReply = (text = "") => ({ role: "assistant", content: text ? [{ type: "text", text }] : [], stop_reason: "refusal" });

/** A reply that stopped for `stopReason`, with `text` and the tool calls `calls` ([id, name, input]). */
export const stoppedReply = (stopReason, { text = "", calls = [] } = {}) => ({ ...toolReply(calls, { text }), stop_reason: stopReason });

/** The service's failure as it answers one: {status, body, headers}. */
export const serviceError = (status, type, message, headers = {}) => ({
  status, headers, body: JSON.stringify({ type: "error", error: { type, message } }),
});

/** The service's answer when it is overloaded. */
export const overloaded = () => serviceError(529, "overloaded_error", "Overloaded");

/** The service's answer to a conversation longer than the model's context window. */
export const promptTooLong = () => serviceError(400, "invalid_request_error", "prompt is too long: 208113 tokens > 200000 maximum");

/** The body as the service reads it: bytes as UTF-8; a string is first encoded as fetch encodes it. */
function bodyBytes(body) {
  if (typeof body === "string") return new TextEncoder().encode(body);
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  return ArrayBuffer.isView(body) ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength) : new Uint8Array();
}

/** Whether every text in the value, keys included, is whole: JSON may spell half a surrogate pair, the service refuses it. */
function wholeTexts(value) {
  if (typeof value === "string") return value.isWellFormed();
  if (Array.isArray(value)) return value.every(wholeTexts);
  if (value !== null && typeof value === "object") return Object.entries(value).every(([k, v]) => k.isWellFormed() && wholeTexts(v));
  return true;
}

/** The body's JSON, or the service's objection to the body as text. */
function parsedBody(bytes) {
  let text;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return { wrong: "The request body is not valid UTF-8." };
  }
  let body;
  try {
    body = JSON.parse(text);
  } catch (failure) {
    return { text, wrong: `The request body is not valid JSON: ${failure.message}` };
  }
  if (!wholeTexts(body)) return { text, wrong: "The request body is not valid JSON: no low surrogate in string" };
  return { text, body };
}

/** The service's objection to a conversation, or undefined when it would take it. */
function objection(messages) {
  if (!Array.isArray(messages) || messages.length === 0) return "messages: at least one message is required";
  const last = messages.at(-1);
  if (last.role !== "user" && last.role !== "assistant") return `messages.${messages.length - 1}.role: must be user or assistant`;
  const lastBlock = Array.isArray(last.content) ? last.content.at(-1) : { type: "text", text: last.content };
  if (last.role === "assistant" && lastBlock?.type === "text" && /\s$/.test(String(lastBlock.text))) {
    return "messages: final assistant content cannot end with trailing whitespace";
  }
  for (let i = 0; i < messages.length; i += 1) {
    const m = messages[i];
    const final = i === messages.length - 1 && m.role === "assistant";
    if (!final && (m.content === "" || (Array.isArray(m.content) && m.content.length === 0))) {
      return `messages.${i}: all messages must have non-empty content except for the optional final assistant message`;
    }
    const blank = Array.isArray(m.content) ? m.content.findIndex((b) => b.type === "text" && !/\S/.test(String(b.text ?? ""))) : -1;
    if (blank >= 0) return `messages.${i}.content.${blank}.text: text content blocks must contain non-whitespace text`;
  }
  for (let i = 0; i < messages.length; i += 1) {
    const m = messages[i];
    if (m.role !== "assistant" || !Array.isArray(m.content)) continue;
    const ids = m.content.filter((b) => b.type === "tool_use").map((b) => b.id);
    if (ids.length === 0) continue;
    const next = messages[i + 1];
    const answered = Array.isArray(next?.content) ? next.content.slice(0, ids.length).filter((b) => b.type === "tool_result").map((b) => b.tool_use_id) : [];
    const missing = ids.filter((id) => !answered.includes(id));
    if (missing.length > 0) {
      return `messages.${i + 1}: tool_use ids were found without tool_result blocks immediately after: ${missing.join(", ")}`;
    }
  }
  return undefined;
}

/**
 * `replyFor(body, n)` gives the reply to the n-th accepted request (from 0):
 * a reply object, or {status, body, headers} to answer a failure as it is.
 * `requests` keeps every request: {url, headers, headerNames, bodyText, body}.
 */
export function createMessagesStandIn(replyFor) {
  const requests = [];
  const refused = [];
  let accepted = 0;

  /** The answer {status, body, headers} to a request to `url` with these headers and body (text, or bytes as sent). */
  function answer(url, headers, sent) {
    const lower = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), v]));
    const { text: bodyText, body, wrong: unreadable } = parsedBody(bodyBytes(sent));
    requests.push({ url, headers: lower, headerNames: Object.keys(headers), bodyText, body });
    if (!lower["x-api-key"]) return serviceError(401, "authentication_error", "x-api-key header is required");
    if (unreadable) return serviceError(400, "invalid_request_error", unreadable);
    const wrong = objection(body?.messages);
    if (wrong) return serviceError(400, "invalid_request_error", wrong);
    const carried = (m) => m.role === "assistant" && refused.some((text) => JSON.stringify(m.content) === text);
    const reply = body.messages.some(carried) ? refusalReply() : replyFor(body, accepted);
    accepted += 1;
    if (typeof reply?.status === "number") return reply;
    if (reply.stop_reason === "refusal") refused.push(JSON.stringify(reply.content));
    return { status: 200, body: JSON.stringify({ id: `msg_${accepted}`, type: "message", model: body.model, ...reply }) };
  }

  return {
    requests,
    answer,
    /** The service as `fetch`. */
    async fetch(url, init) {
      const { status, body, headers } = answer(url, init.headers, init.body);
      return new Response(body, { status, headers: { "content-type": "application/json", ...headers } });
    },
  };
}
