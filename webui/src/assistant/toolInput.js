// The model's tool input is not checked against the schemas it was sent, so
// every argument is read through one of these: a value of the wrong type
// takes the tool's default.

/** The input as an object; anything else (absent, a list, text) counts as empty. */
export const inputObject = (input) => (input !== null && typeof input === "object" && !Array.isArray(input) ? input : {});

/** A finite number, else the default. */
export const numberArg = (input, name, fallback) => {
  const value = input[name];
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
};

/** Text, else the default ("" when there is none). */
export const stringArg = (input, name, fallback = "") => (typeof input[name] === "string" ? input[name] : fallback);

/** True only when the model sent a truthy value: overwriting and stopping are never assumed. */
export const flagArg = (input, name) => Boolean(input[name]);

/** True unless the model sent exactly false: the crash and the bass are on by default. */
export const unlessFalse = (input, name) => input[name] !== false;

/** A list, else the default. */
export const listArg = (input, name, fallback) => (Array.isArray(input[name]) ? input[name] : fallback);
