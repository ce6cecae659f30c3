// The real control-surface script in the stand-in of Live
// (livelink/tests/live_standin/host.py), for the page's own modules: a link
// that talks to the script over loopback one request at a time, as the
// native bridge does, and the host's control lines, with which a test plays
// the producer changing the set in Live.
import { spawn } from "node:child_process";
import net from "node:net";
import path from "node:path";
import readline from "node:readline";

const hostPy = path.resolve(import.meta.dirname, "../../livelink/tests/live_standin/host.py");

/** The lines a stream gives, one promise at a time; undefined once it has ended. */
function lineReader(stream) {
  const queued = [];
  const waiting = [];
  let ended = false;
  const lines = readline.createInterface({ input: stream });
  lines.on("line", (line) => (waiting.length > 0 ? waiting.shift()(line) : queued.push(line)));
  lines.on("close", () => {
    ended = true;
    while (waiting.length > 0) waiting.shift()(undefined);
  });
  return () => new Promise((resolve) => {
    if (queued.length > 0) resolve(queued.shift());
    else if (ended) resolve(undefined);
    else waiting.push(resolve);
  });
}

/** One loopback connection to the script: `request(type, params)` resolves to its reply object. */
async function connection(port) {
  const socket = net.connect(port, "127.0.0.1");
  await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
  let buffer = "";
  let answer;
  socket.setEncoding("utf8");
  socket.on("data", (data) => {
    buffer += data;
    try {
      const reply = JSON.parse(buffer);
      buffer = "";
      answer?.(reply);
    } catch {
      // The reply is not complete yet.
    }
  });
  let turn = Promise.resolve();
  const request = (type, params) => {
    const asked = turn.then(() => new Promise((resolve) => {
      answer = resolve;
      socket.write(JSON.stringify({ type, params }));
    }));
    turn = asked.catch(() => {});
    return asked;
  };
  return { request, close: () => socket.destroy() };
}

/**
 * Starts the stand-in of Live with the script (`set` as host.py's --set) and
 * answers {link, control(line), dump(), close()}: `link.linkCommand` answers
 * as the page's link does ({ok, rttMs, error, result}); `control` sends a
 * control line and resolves to its answer's data, rejecting on "error".
 */
export async function startLiveScript({ set = "default" } = {}) {
  const host = spawn(process.env.VELORIN_PYTHON ?? "python3", [hostPy, "--port", "0", "--tick", "fast", "--set", set], {
    stdio: ["pipe", "pipe", "inherit"], env: { ...process.env, PYTHONDONTWRITEBYTECODE: "1" },
  });
  const nextLine = lineReader(host.stdout);
  const first = await nextLine();
  if (!first?.startsWith("ready ")) throw new Error(`The stand-in of Live did not start: ${first}`);
  const live = await connection(Number(first.split(" ")[1]));

  async function control(line) {
    host.stdin.write(`${line}\n`);
    const answer = await nextLine();
    if (answer === undefined || !answer.startsWith("ok")) throw new Error(`${line}: ${answer ?? "the host ended"}`);
    return answer.slice(3);
  }

  return {
    link: {
      async linkCommand(type, params = {}) {
        const reply = await live.request(type, params);
        return reply.status === "success"
          ? { ok: true, rttMs: 0, error: "", result: reply.result }
          : { ok: false, rttMs: 0, error: reply.message, result: undefined };
      },
    },
    control,
    dump: async () => JSON.parse(await control("dump")),
    async close() {
      live.close();
      const ended = new Promise((resolve) => host.once("exit", resolve));
      host.stdin.end();
      await ended;
    },
  };
}

/** The clip names in the first `count` slots of each track of a dump, null for an empty slot. */
export const slotNames = (dump, count = 4) => dump.tracks.map((t) => [t.name, ...t.slots.slice(0, count).map((s) => s.clip?.name ?? null)]);
