// The model's tool input is not held to the schemas it was sent: a model may
// send "2" for a whole number, "false" for a flag, or leave a required field
// out. A tool that changes the set checks its input first (checkedInput) and
// fails with a sentence the model can act on, so a mistyped index never falls
// back to slot 0 of track 0. Reads take what they can (readableInput) and
// the defaults stand for the rest. Either way, text that spells a number or
// true/false exactly is read as that value.

/** The input as an object; anything else (absent, a list, text) counts as empty. */
export const inputObject = (input) => (input !== null && typeof input === "object" && !Array.isArray(input) ? input : {});

// Plain decimal notation only: "2", "-1", "0.25"; not " 2", "2x", "1e3" or "".
const spelledNumber = /^-?\d+(\.\d+)?$/;

const asNumber = (value) => {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  return typeof value === "string" && spelledNumber.test(value) ? Number(value) : undefined;
};

const readers = {
  integer: (value) => {
    const n = asNumber(value);
    return Number.isInteger(n) ? n : undefined;
  },
  number: asNumber,
  boolean: (value) => (typeof value === "boolean" ? value : value === "true" ? true : value === "false" ? false : undefined),
  string: (value) => (typeof value === "string" ? value : undefined),
  array: (value) => (Array.isArray(value) ? value : undefined),
};

const typeWords = {
  integer: "a whole number",
  number: "a number",
  boolean: "true or false",
  string: "text",
  array: "a list",
};

/** The value as the schema's type, or undefined when it is not one. */
export const readAs = (type, value) => readers[type](value);

const shown = (value) => {
  const textForm = JSON.stringify(value) ?? String(value);
  return textForm.length > 40 ? `${textForm.slice(0, 40)}…` : textForm;
};

/**
 * The input with every property of `properties` ([name, type] pairs) read as
 * its type; other keys are passed on as they came. Throws, naming the tool
 * and the argument, when a required one is missing (absent or null) or any
 * one given is not of its type: nothing is sent to Live then.
 */
export function checkedInput(toolName, properties, required, input) {
  const checked = { ...input };
  for (const [name, type] of properties) {
    const value = input[name];
    if (value === undefined || value === null) {
      if (required.includes(name)) {
        throw new Error(`${toolName} needs ${name} (${typeWords[type]}) and was sent none, so nothing was done. Call it again with ${name}.`);
      }
      delete checked[name];
      continue;
    }
    const read = readAs(type, value);
    if (read === undefined) {
      throw new Error(`${toolName}: ${name} must be ${typeWords[type]}, not ${shown(value)}, so nothing was done. Call it again with ${name} as ${typeWords[type]}.`);
    }
    checked[name] = read;
  }
  return checked;
}

/**
 * The number `input[name]` (already read as a number), or `fallback` when
 * it is absent. Throws, naming the tool and the argument, when it lies
 * outside `low` to `high`, or is not above `low` with `aboveLow`.
 */
export function numberWithin(toolName, input, name, { low, high, aboveLow = false, unit = "" }, fallback) {
  const value = input[name];
  if (typeof value !== "number") return fallback;
  if ((aboveLow ? value > low : value >= low) && value <= high) return value;
  const range = aboveLow ? `more than ${low} and at most ${high}${unit}` : `from ${low} to ${high}${unit}`;
  throw new Error(`${toolName}: ${name} must be ${range}, not ${shown(value)}, so nothing was done. Call it again with ${name} in that range.`);
}

/**
 * The text `input[name]` when it is one of `choices`, or `fallback` when it
 * is absent. Throws, naming the tool, the argument and the choices, for any
 * other text: a generator would otherwise fall back on its default unsaid.
 */
export function oneOf(toolName, input, name, choices, fallback) {
  const value = input[name];
  if (value === undefined) return fallback;
  if (choices.includes(value)) return value;
  throw new Error(`${toolName}: ${name} must be one of ${choices.join(", ")}, not ${shown(value)}, so nothing was done. Call it again with one of them.`);
}

// A note as the model may send it: [field, type, whether it lies in range,
// the words for what it must be]; velocity and mute may be left out.
const noteFields = [
  ["pitch", "integer", (v) => v >= 0 && v <= 127, "a whole number from 0 to 127"],
  ["start", "number", () => true, "a number of beats"],
  ["duration", "number", (v) => v > 0, "a number of beats above 0"],
  ["velocity", "number", (v) => v >= 1 && v <= 127, "a number from 1 to 127"],
  ["mute", "boolean", () => true, "true or false"],
];
const noteDefaults = { velocity: 100, mute: false };

/**
 * The notes with every field read as its type ("60" as 60, "false" as
 * false), in the order pitch, start, duration, velocity, mute. Throws,
 * naming the tool, the note and the field, when a note is not an object or
 * a field is missing, not of its type or out of its range: nothing is sent
 * to Live then.
 */
export function checkedNotes(toolName, notes) {
  return notes.map((note, i) => {
    const which = `note ${i + 1} of ${notes.length}`;
    const again = "so nothing was done. Call it again with every note as {pitch, start, duration, velocity}.";
    if (note === null || typeof note !== "object" || Array.isArray(note)) {
      throw new Error(`${toolName}: ${which} must be an object, not ${shown(note)}, ${again}`);
    }
    const checked = {};
    for (const [name, type, inRange, words] of noteFields) {
      const value = note[name];
      if (value === undefined || value === null) {
        if (!(name in noteDefaults)) throw new Error(`${toolName}: ${which} has no ${name} (${words}), ${again}`);
        checked[name] = noteDefaults[name];
        continue;
      }
      const read = readAs(type, value);
      if (read === undefined || !inRange(read)) throw new Error(`${toolName}: ${which}: ${name} must be ${words}, not ${shown(value)}, ${again}`);
      checked[name] = read;
    }
    return checked;
  });
}

/** The input with every property of `properties` that can be read as its type read so; the rest as it came. */
export function readableInput(properties, input) {
  const read = { ...input };
  for (const [name, type] of properties) {
    const value = input[name] === undefined ? undefined : readAs(type, input[name]);
    if (value !== undefined) read[name] = value;
  }
  return read;
}

/** A finite number, else the default. */
export const numberArg = (input, name, fallback) => {
  const value = input[name];
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
};

/** Text, else the default ("" when there is none). */
export const stringArg = (input, name, fallback = "") => (typeof input[name] === "string" ? input[name] : fallback);

/** True only when the model sent true: overwriting and stopping are never assumed. */
export const flagArg = (input, name) => input[name] === true;

/** True unless the model sent exactly false: the crash and the bass are on by default. */
export const unlessFalse = (input, name) => input[name] !== false;

/** A list, else the default. */
export const listArg = (input, name, fallback) => (Array.isArray(input[name]) ? input[name] : fallback);
