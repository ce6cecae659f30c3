// What the producer reads when a request to the assistant service fails:
// what happened, with the service's own words in brackets, and one thing to
// do next. Sending the same message again is advised only when it may pass
// and no tool ran in the exchange (it would ask for the same writes again);
// when the service refuses the conversation itself, every later message of
// the chat would be refused the same way, so only a new chat helps.
import { cutText } from "./wholeText.js";

export const serviceTextLimit = 300;

export const timeoutText = "The assistant service did not answer within two minutes, so the request was given up.";
export const sendAgainText = "Send the message again to try once more.";
const thenSendAgainText = "Then send the message again.";
export const keptAfterFailureText =
  "The tools listed above ran before this failure, and the conversation keeps what they did: send a message to carry on from there.";
export const startOverText = "Every later message in this chat would be refused the same way: start a new chat to carry on.";

/**
 * A request that failed: `message` says what happened, `remedy` what the
 * producer can mend first (or ""), `retry` whether the same request may pass
 * later, `startOver` whether the service refused the conversation itself.
 */
export class ServiceFailure extends Error {
  constructor(message, { remedy = "", retry = false, startOver = false } = {}) {
    super(message);
    this.name = "ServiceFailure";
    this.remedy = remedy;
    this.retry = retry;
    this.startOver = startOver;
  }
}

/** The service's error {type, message} from a failure's body, or undefined when the body is not one. */
function serviceError(bodyText) {
  try {
    const error = JSON.parse(bodyText)?.error;
    if (typeof error?.type === "string" && typeof error?.message === "string") return error;
  } catch {
    // Not the service's JSON: a proxy's page, for example.
  }
  return undefined;
}

// A 400 that points into the conversation (a path into "messages", a body it
// cannot read, a prompt over the context window): the same history fails on
// every later message.
const refusesConversation = (message) =>
  /^messages\b|prompt is too long|not valid JSON|not valid UTF-8|surrogate/i.test(message);

/** Seconds from a Retry-After header, or undefined. */
function retryAfterSeconds(value) {
  const seconds = Number(value);
  return value && Number.isFinite(seconds) && seconds > 0 ? Math.ceil(seconds) : undefined;
}

/**
 * The failure for an answer with a failure status: `status`, the body's
 * text, the Retry-After header's value (or null) and the model asked for.
 */
export function statusFailure(status, bodyText, retryAfter, model) {
  const error = serviceError(bodyText);
  // The service's sentence ends inside the brackets without its full stop.
  const words = cutText(error ? `${error.type}: ${error.message.replace(/\.$/, "")}` : bodyText.trim(), serviceTextLimit);
  const said = `(API ${status}${words ? `, ${words}` : ""})`;
  const type = error?.type;
  if (status === 400 && refusesConversation(error?.message ?? bodyText)) {
    return /prompt is too long/i.test(error?.message ?? bodyText)
      ? new ServiceFailure(`This conversation has grown longer than the model can take in ${said}.`, { startOver: true })
      : new ServiceFailure(`The assistant service refused this conversation as it stands ${said}.`, { startOver: true });
  }
  if (status === 413 || type === "request_too_large") {
    return new ServiceFailure(`This conversation has grown too large for one request to the assistant service ${said}.`, { startOver: true });
  }
  if (status === 401 || type === "authentication_error") {
    return new ServiceFailure(`The assistant service did not accept the API key ${said}.`, { remedy: "Check the key in Settings.", retry: true });
  }
  if (status === 403 || type === "permission_error") {
    return new ServiceFailure(`The API key may not use what this request asks for ${said}.`, {
      remedy: "Check what the key may use in the Anthropic Console, or choose another model in Settings.", retry: true,
    });
  }
  if (status === 404 || type === "not_found_error") {
    return new ServiceFailure(`The assistant service does not know the model "${model}" ${said}.`, {
      remedy: "Choose another model in Settings.", retry: true,
    });
  }
  if (status === 429 || type === "rate_limit_error") {
    const seconds = retryAfterSeconds(retryAfter);
    return new ServiceFailure(`The API key has reached its rate limit at the assistant service ${said}.`, {
      remedy: seconds === undefined ? "Wait a minute." : `Wait ${seconds} seconds.`, retry: true,
    });
  }
  if (status === 529 || type === "overloaded_error") {
    return new ServiceFailure(`The assistant service is overloaded at the moment ${said}.`, { remedy: "Wait a moment.", retry: true });
  }
  if (status >= 500 || type === "api_error") {
    return new ServiceFailure(`The assistant service failed on its side ${said}.`, { retry: true });
  }
  return new ServiceFailure(`The assistant service refused the request ${said}.`);
}

/** The failure for a request that could not be made: no network, a blocked request. */
export const networkFailure = (error) =>
  new ServiceFailure(`The assistant service could not be reached (${error instanceof Error ? error.message : String(error)}).`, {
    remedy: "Check the computer's internet connection.", retry: true,
  });

export const timeoutFailure = () => new ServiceFailure(timeoutText, { retry: true });

/**
 * The text the chat shows for a failed exchange, given whether a tool ran
 * in it: what happened, then the one next step.
 */
export function failureText(failure, toolsRan) {
  const { message, remedy = "", retry = false, startOver = false } = failure;
  const parts = [message];
  if (startOver) {
    parts.push(startOverText);
  } else {
    if (remedy) parts.push(remedy);
    if (toolsRan) parts.push(keptAfterFailureText);
    else if (retry) parts.push(remedy ? thenSendAgainText : sendAgainText);
  }
  return parts.join(" ");
}
