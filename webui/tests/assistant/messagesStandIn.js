// A stand-in of the assistant service's messages endpoint: it checks a
// request as the service does (a key, a conversation that ends with the
// user, every tool call answered at the start of the next user message) and
// answers with the replies the test scripts. Used through `fetch` in Vitest
// and through request routing in Chromium.

/** A reply of the model with text only. */
export const textReply = (text) => ({ role: "assistant", content: [{ type: "text", text }], stop_reason: "end_turn" });

/** A reply that calls tools: `calls` is a list of [id, name, input]. */
export const toolReply = (calls, { text = "", stopReason = "tool_use" } = {}) => ({
  role: "assistant",
  content: [...(text ? [{ type: "text", text }] : []), ...calls.map(([id, name, input]) => ({ type: "tool_use", id, name, input }))],
  stop_reason: stopReason,
});

const error = (status, type, message) => ({ status, body: JSON.stringify({ type: "error", error: { type, message } }) });

/** The service's objection to a conversation, or undefined when it would take it. */
function objection(messages) {
  if (!Array.isArray(messages) || messages.length === 0) return "messages: at least one message is required";
  if (messages.at(-1).role !== "user") return "messages: the last message must come from the user";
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
    const reply = replyFor(body, accepted);
    accepted += 1;
    if (typeof reply?.status === "number") return reply;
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
