// A stand-in of the assistant service's messages endpoint: it checks a
// request as the service does (a key, a conversation that ends with the
// user, no message without content and no blank text block, every tool call
// answered at the start of the next user message) and answers with the
// replies the test scripts. A conversation that carries a reply the model
// refused is refused again, as the service may do. Used through `fetch` in
// Vitest and through request routing in Chromium.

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

const error = (status, type, message) => ({ status, body: JSON.stringify({ type: "error", error: { type, message } }) });

/** The service's answer when it is overloaded. */
export const overloaded = () => error(529, "overloaded_error", "Overloaded");

/** The service's objection to a conversation, or undefined when it would take it. */
function objection(messages) {
  if (!Array.isArray(messages) || messages.length === 0) return "messages: at least one message is required";
  if (messages.at(-1).role !== "user") return "messages: the last message must come from the user";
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
 * a reply object, or {status, body} to answer a failure as it is.
 * `requests` keeps every request: {url, headers, headerNames, bodyText, body}.
 */
export function createMessagesStandIn(replyFor) {
  const requests = [];
  const refused = [];
  let accepted = 0;

  /** The answer {status, body} to a request to `url` with these headers and body text. */
  function answer(url, headers, bodyText) {
    const lower = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k.toLowerCase(), v]));
    let body;
    try {
      body = JSON.parse(bodyText);
    } catch {
      body = undefined;
    }
    requests.push({ url, headers: lower, headerNames: Object.keys(headers), bodyText, body });
    if (!lower["x-api-key"]) return error(401, "authentication_error", "x-api-key header is required");
    if (body === undefined) return error(400, "invalid_request_error", "The request body is not valid JSON.");
    const wrong = objection(body.messages);
    if (wrong) return error(400, "invalid_request_error", wrong);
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
      const { status, body } = answer(url, init.headers, init.body);
      return new Response(body, { status, headers: { "content-type": "application/json" } });
    },
  };
}
