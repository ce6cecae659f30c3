"""The whole product end to end: the real page in the real web view, the real
bridge, and the real control-surface script in the stand-in of Live.

The standalone program runs as users start it and is driven with real clicks
and key presses; the plug-in's code runs in a scripted console host
(velorin_scripted_host) whose pages the test drives with clicks through the
web view's own script evaluation; the built VST3 bundle runs in a console
VST3 host (velorin_bundle_e2e_host), whose pages the test drives with real
clicks and key presses at places it reads off the same page in the scripted
host. Each runs under an X server of its own, with a throw-away home whose
live-bridge.json points the bridge at the stand-in. The assistant's service
is a fake on loopback, to which a script in the page routes the page's
requests for it. Results are read from the pages, the stand-in's set dump
and the debug dump's state.json and screenshot; screenshots and logs are
kept in VELORIN_E2E_ARTEFACTS.
"""

import glob
import http.server
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

# The helpers imported from the source tree leave no compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "livelink", "tests"))
from xvfb import Xvfb  # noqa: E402
from live_standin.sets import eq_db, eq_hz, eq_q  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
STANDIN = os.path.join(ROOT, "livelink", "tests", "live_standin", "host.py")
STANDALONE = os.environ.get("VELORIN_STANDALONE", "")
SCRIPTED_HOST = os.environ.get("VELORIN_SCRIPTED_HOST", "")
BUNDLE_HOST = os.environ.get("VELORIN_BUNDLE_HOST", "")
BUNDLE = os.environ.get("VELORIN_VST3_BUNDLE", "")
ARTEFACTS = os.environ.get("VELORIN_E2E_ARTEFACTS") or os.path.join(tempfile.gettempdir(), "velorin-e2e")

# Generous for a loaded machine; every wait polls its condition.
PAGE_WAIT_S = 60
LIVE_WAIT_S = 30

HEADER_GREY = "#C8C8C8"  # only the page's header image has it (webui/tools/drawImages.js)


def count_colour(png, colour):
    """Pixels of the colour in the PNG."""
    out = subprocess.run(["convert", png, "-alpha", "off", "-fuzz", "2%", "-fill", "black", "+opaque", colour,
                          "-fill", "white", "-opaque", colour, "-colorspace", "gray",
                          "-format", "%[fx:int(mean*w*h+0.5)]", "info:"], capture_output=True, text=True)
    return int(out.stdout.strip() or 0) if out.returncode == 0 else 0


def shows_page(png):
    """The page's header image at its styled 36 x 36 (window test's bounds)."""
    return 300 <= count_colour(png, HEADER_GREY) <= 1300


def differing_pixels(png, other, box, slack):
    """Pixels that differ between the box ([left, top, width, height]) of one
    screenshot and the best-matching box of another, moved by up to `slack`
    pixels each way: the other may frame the same page a little differently.
    All of the box's pixels if either cannot be read."""
    with tempfile.TemporaryDirectory() as folder:
        part, around = os.path.join(folder, "part.png"), os.path.join(folder, "around.png")
        left, top = max(0, box[0] - slack), max(0, box[1] - slack)
        crops = ((png, "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]), part),
                 (other, "%dx%d+%d+%d" % (box[2] + box[0] - left + slack, box[3] + box[1] - top + slack, left, top),
                  around))
        for source, crop, target in crops:
            if subprocess.run(["convert", source, "-crop", crop, "+repage", target], capture_output=True).returncode:
                return box[2] * box[3]
        # Prints "<differing pixels> @ x,y" for the best place of the part.
        out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", "-subimage-search", around, part, "null:"],
                             capture_output=True, text=True)
        try:
            return int(float(out.stderr.split("@")[0].strip()))
        except ValueError:
            return box[2] * box[3]


def poll(condition, seconds, what, interval=0.2):
    """condition()'s first truthy value within the time; fails with `what` otherwise."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("%s: not within %d s (last: %r)" % (what, seconds, value))
        time.sleep(interval)



class LineProcess:
    """A child that answers each line on its input with one line on its output."""

    def __init__(self, argv, env, log_path):
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, text=True, bufsize=1, start_new_session=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def next_line(self, timeout):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("no answer within %d s" % timeout)
        if line is None:
            raise AssertionError("the process ended (status %s)" % self.process.poll())
        return line

    def send(self, line, timeout=20):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.next_line(timeout)

    def stop(self, within=20):
        """Asks it to quit; kills its whole group if it does not. Answers its
        exit status, None if it was killed."""
        if self.log.closed:
            return self.status
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.close()
        except OSError:
            pass
        try:
            status = self.process.wait(timeout=within)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            status = None
        self.status = status
        self.process.stdout.close()
        self.log.close()
        return status


class LiveStandin(LineProcess):
    def __init__(self, env, work):
        super().__init__([sys.executable, STANDIN, "--port", "0", "--tick", "live", "--set", "default"],
                         env, os.path.join(work, "live.err"))
        first = self.next_line(30)
        if not first.startswith("ready "):
            raise AssertionError("the stand-in of Live did not start: " + first)
        self.port = int(first.split()[1])

    def control(self, line):
        reply = self.send(line)
        if not reply.startswith("ok"):
            raise AssertionError("stand-in: %s -> %s" % (line, reply))
        return reply[3:]

    def set_dump(self):
        return json.loads(self.control("dump"))


# Calls one of the editor's native functions from a script in the page, as
# the page's own client does, with call ids the page never uses; the answer
# lands in window.__e2e[key], the key being the script's value.
NATIVE_CALL = """(function () {
  window.__e2e = window.__e2e || {};
  const backend = window.__JUCE__.backend;
  if (!window.__e2eListening) {
    window.__e2eListening = true;
    backend.addEventListener("__juce__complete", ({ promiseId, result }) => {
      if (promiseId >= 1000000) window.__e2e["call" + promiseId] = { result };
    });
  }
  window.__e2eNext = (window.__e2eNext || 1000000) + 1;
  backend.emitEvent("__juce__invoke", { name: %s, params: [%s], resultId: window.__e2eNext });
  return "call" + window.__e2eNext;
})()"""


def on_element(action):
    """A script that finds the first element that matches a selector and whose
    text or title holds some words (the two %s, words first), then runs the
    action on it (`found`, undefined if none)."""
    return """(function () {
  const words = %%s;
  const found = [...document.querySelectorAll(%%s)].find((e) =>
    !words || (e.textContent || "").includes(words) || (e.title || "").includes(words));
  %s
})()""" % action


# Clicks the element; answers whether there was one to click.
CLICK = on_element("""if (!found || found.disabled) return false;
  found.click();
  return true;""")

# The element's box in the page: [left, top, width, height], whole pixels around it.
BOX = on_element("""if (!found) return false;
  const r = found.getBoundingClientRect();
  const left = Math.floor(r.left), top = Math.floor(r.top);
  return [left, top, Math.ceil(r.right) - left, Math.ceil(r.bottom) - top];""")

# The element's centre in the page, if it lies in the window.
CENTRE = on_element("""if (!found) return false;
  const r = found.getBoundingClientRect();
  const x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);
  return x >= 0 && y >= 0 && x < innerWidth && y < innerHeight ? [x, y] : false;""")


class ConsoleHost(LineProcess):
    """One of the test's console hosts: "ready" once its windows show, then
    one answer line for each command line."""

    def __init__(self, argv, env, log_path):
        super().__init__(argv, env, log_path)
        if self.next_line(PAGE_WAIT_S) != "ready":
            raise AssertionError("%s did not start" % os.path.basename(argv[0]))

    def command(self, line, timeout=20):
        reply = self.send(line, timeout)
        if not reply.startswith("ok"):
            raise AssertionError("host: %s -> %s" % (line[:120], reply))
        return reply[3:]

    def where(self, instance):
        """The instance's editor, and so its page, on the screen: [x, y, width, height]."""
        return [int(v) for v in self.command("where %d" % instance).split()]


class ScriptedHost(ConsoleHost):
    def __init__(self, env, work, instances):
        super().__init__([SCRIPTED_HOST, str(instances)], env, os.path.join(work, "host.log"))

    def eval(self, instance, script):
        """The script's value in the instance's page; None while the page cannot
        run it; the text itself for a value JSON does not write (undefined)."""
        reply = self.send("eval %d %s" % (instance, " ".join(script.split("\n"))))
        if not reply.startswith("ok "):
            return None
        try:
            return json.loads(reply[3:])
        except ValueError:
            return reply[3:]

    def wait_for(self, instance, script, seconds, what):
        return poll(lambda: self.eval(instance, script), seconds, what, 0.3)

    def click(self, instance, selector, words=None, seconds=LIVE_WAIT_S):
        self.wait_for(instance, CLICK % (json.dumps(words), json.dumps(selector)), seconds,
                      "instance %d: click %s %s" % (instance, selector, words or ""))

    def centre(self, instance, selector, words=None, seconds=LIVE_WAIT_S):
        """The element's centre in the page, as [x, y]."""
        return self.wait_for(instance, CENTRE % (json.dumps(words), json.dumps(selector)), seconds,
                             "instance %d: where %s %s is" % (instance, selector, words or ""))

    def call_native(self, instance, name, argument, seconds):
        key = self.eval(instance, NATIVE_CALL % (json.dumps(name), json.dumps(argument)))
        return self.wait_for(instance, "window.__e2e[%s] || false" % json.dumps(key), seconds,
                             "instance %d: %s answers" % (instance, name))["result"]


class BundleHost(ConsoleHost):
    """The built VST3 bundle in a console host, its editors in windows named
    "Velorin bundle N", side by side."""

    def __init__(self, env, work, instances):
        super().__init__([BUNDLE_HOST, BUNDLE, str(instances)], env, os.path.join(work, "bundle-host.log"))


# The scripted host's page as the bundle's shows it: the header names the
# plug-in's format, and the width of that text moves the header's controls.
AS_THE_BUNDLE = """(function () {
  const meta = document.querySelector(".header__meta");
  const text = meta && [...meta.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent.includes(%s));
  if (!text) return false;
  text.textContent = text.textContent.replace(%s, %s);
  return true;
})()"""

# A point in the open Live dialog that answers no click, at the window's
# middle: the dialog stays centred, so the point stays in it as notes make
# it taller. A click there gives the page the keyboard and leaves the dialog open.
DIALOG_QUIET_POINT = """(function () {
  const dialog = document.querySelector("dialog.live[open]");
  if (!dialog) return false;
  const r = dialog.getBoundingClientRect(), y = Math.round(innerHeight / 2);
  for (let x = Math.round(r.left) + 2; x < r.left + 60; x += 2) {
    const e = document.elementFromPoint(x, y);
    if (e && e !== dialog && dialog.contains(e) && !e.closest("button, input, label, summary, details, a, table"))
      return [x, y];
  }
  return false;
})()"""


def bundle_page_points(session):
    """Where the bundle's page has what the test clicks, in page coordinates:
    the page's layout depends only on the window's size and what it shows, so
    the same page in the scripted host, linked to the same stand-in of Live,
    shows the same places. Keeps a picture of the page there,
    measured-key.png, once it has heard A minor in the test signal."""
    host = ScriptedHost(session.env, session.work, 1)
    try:
        host.wait_for(1, "!!document.querySelector('.live-pill.pill--on')", LIVE_WAIT_S, "the Live pill connected")
        host.wait_for(1, "document.querySelectorAll('.set__name').length > 0", LIVE_WAIT_S, "the Set grid")
        host.wait_for(1, AS_THE_BUNDLE % ((json.dumps(" · Undefined"),) * 2 + (json.dumps(" · VST3"),)),
                      PAGE_WAIT_S, "the header's text as the bundle shows it")
        points = {
            "quiet": host.centre(1, ".header__product"),
            "pill": host.centre(1, ".live-pill"),
            "five seconds": host.centre(1, ".key .segmented button", "5s"),
            "detect key": host.centre(1, ".key button", "Detect key"),
        }
        host.click(1, ".live-pill")
        points["find my track"] = host.centre(1, "dialog.live[open] button", "Find my track")
        points["dialog quiet"] = host.wait_for(1, DIALOG_QUIET_POINT, 10, "a quiet point in the Live dialog")
        session.screenshot(session.window("^Velorin instance 1$"), "measured-dialog.png")
        host.click(1, "dialog.live[open] .live__close")
        host.wait_for(1, "!document.querySelector('dialog.live[open]')", 10, "the Live dialog closed")

        # The Key card's result for the A minor test signal, as the screen shows it.
        host.command("param 1 simulate 8")
        host.click(1, ".key .segmented button", "5s")
        host.click(1, ".key button", "Detect key")
        key = host.wait_for(1, "document.querySelector('.key__result b')?.textContent || false", 40,
                            "the Key card's result")
        if key != "A minor":
            raise AssertionError("the scripted host's page heard %s in the A minor test signal" % key)
        points["key result"] = host.wait_for(1, BOX % (json.dumps(None), json.dumps(".key__result")), 10,
                                             "the Key card's result's box")
        session.screenshot_of_screen(host.where(1), "measured-key.png")
        return points
    finally:
        host.stop()


class FakeMessages:
    """A messages endpoint on loopback: the first request gets a tool call,
    every later one the closing text. Keeps each request's body and key."""

    def __init__(self, tool_name, tool_input, closing):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _headers(self, status):
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.send_header("Access-Control-Allow-Methods", "POST, OPTIONS")

            def do_OPTIONS(self):
                self._headers(204)
                self.end_headers()

            def do_POST(self):
                body = json.loads(self.rfile.read(int(self.headers.get("content-length", 0))))
                requests.append({"body": body, "key": self.headers.get("x-api-key")})
                if len(requests) == 1:
                    content = [{"type": "tool_use", "id": "toolu_1", "name": tool_name, "input": tool_input}]
                    stop = "tool_use"
                else:
                    content = [{"type": "text", "text": closing}]
                    stop = "end_turn"
                data = json.dumps({"id": "msg_%d" % len(requests), "type": "message", "role": "assistant",
                                   "content": content, "stop_reason": stop}).encode()
                self._headers(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/v1/messages" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

# Sends the page's requests for the assistant service to the fake instead.
ROUTE_FETCH = """(function () {
  const real = window.__e2eRealFetch || (window.__e2eRealFetch = window.fetch);
  window.fetch = (url, init) =>
    real(String(url).startsWith("https://api.anthropic.com/") ? %s : url, init);
  return true;
})()"""

# Types into the chat's message field as a user does, once it takes input.
TYPE_MESSAGE = """(function () {
  const field = document.querySelector(".chat textarea");
  if (!field || field.disabled) return false;
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, %s);
  field.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
})()"""


class Session:
    """A throw-away home, an X server, and the stand-in of Live that the home's
    live-bridge.json points the bridge at."""

    def __init__(self, test, name, screen="1280x1100x24"):  # tall enough for the whole window
        self.work = tempfile.mkdtemp(prefix="velorin-e2e-")
        test.addCleanup(shutil.rmtree, self.work, True)
        self.home = os.path.join(self.work, "home")
        self.product = os.path.join(self.home, ".config", "Ombrafex", "Velorin")
        os.makedirs(self.product)
        self.xvfb = Xvfb(screen)
        self.xvfb.__enter__()
        test.addCleanup(self.xvfb.__exit__)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        DISPLAY=self.xvfb.display)
        self.live = LiveStandin(self.env, self.work)
        test.addCleanup(self.live.stop)
        with open(os.path.join(self.product, "live-bridge.json"), "w") as f:
            json.dump({"port": self.live.port, "scriptDir": ""}, f)
        self.artefacts = os.path.join(ARTEFACTS, name)
        shutil.rmtree(self.artefacts, ignore_errors=True)
        os.makedirs(self.artefacts)
        test.addCleanup(self.keep_logs)

    def keep_logs(self):
        for path in glob.glob(os.path.join(self.work, "*.log")) + glob.glob(os.path.join(self.work, "*.err")):
            shutil.copy(path, self.artefacts)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)

    def window(self, name, seconds=PAGE_WAIT_S):
        found = poll(lambda: self.xdotool("search", "--onlyvisible", "--name", name).stdout.split(),
                     seconds, "a visible window named " + name)
        return found[0]

    def screenshot(self, window, file_name):
        path = os.path.join(self.artefacts, file_name)
        ok = subprocess.run(["import", "-window", window, path], env=self.env, capture_output=True).returncode == 0
        return path if ok else None

    def screenshot_of_screen(self, box, file_name):
        """What the screen shows in the box ([left, top, width, height])."""
        path = os.path.join(self.artefacts, file_name)
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]),
                        "+repage", path], env=self.env, capture_output=True, check=True)
        return path

    def wait_for_page(self, window, file_name):
        poll(lambda: (lambda p: p and shows_page(p))(self.screenshot(window, file_name)), PAGE_WAIT_S,
             "the page shows in window " + window, 0.5)

    def click_at(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def debug_dump_by_keyboard(self, window, file_name, focus=None):
        """Ctrl+Shift+D as a user presses it in the page, after a click at the
        focus point (on the screen) gives the web view the keyboard; answers
        the new dump's folder once its state.json and screenshot are written."""
        before = set(glob.glob(os.path.join(self.product, "debug", "*")))
        if focus is None:
            # The page's empty lower right.
            geometry = dict(line.split("=", 1) for line in
                            self.xdotool("getwindowgeometry", "--shell", window).stdout.split())
            focus = (int(geometry["X"]) + int(geometry["WIDTH"]) - 30, int(geometry["Y"]) + int(geometry["HEIGHT"]) - 12)

        def dumped():
            self.click_at(*focus)
            time.sleep(0.3)  # the page takes the keyboard a moment after the click
            self.xdotool("key", "--clearmodifiers", "ctrl+shift+d")
            time.sleep(1)
            new = [d for d in glob.glob(os.path.join(self.product, "debug", "*")) if d not in before]
            done = [d for d in new if os.path.exists(os.path.join(d, "state.json"))
                    and os.path.exists(os.path.join(d, "screenshot.png"))]
            return done[0] if done else None

        folder = poll(dumped, PAGE_WAIT_S, "a debug dump after Ctrl+Shift+D", 0.5)
        shutil.copy(os.path.join(folder, "screenshot.png"), os.path.join(self.artefacts, file_name))
        with open(os.path.join(folder, "state.json")) as f:
            return folder, json.load(f)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        if not (STANDALONE and SCRIPTED_HOST):
            self.fail("VELORIN_STANDALONE and VELORIN_SCRIPTED_HOST must name the programs")

    def test_standalone_walk_through(self):
        s = Session(self, "standalone")
        names = [t["name"] for t in s.live.set_dump()["tracks"]]
        log = open(os.path.join(s.work, "standalone.log"), "w")
        program = subprocess.Popen([STANDALONE], env=s.env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)

        def end():
            if program.poll() is None:
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()
            log.close()
        self.addCleanup(end)

        window = s.window("^Velorin$")
        s.wait_for_page(window, "page.png")
        # The pill turns to connected and the grid fills with the stand-in's
        # set; the dump's page state says both.
        def connected_dump():
            page = (state := s.debug_dump_by_keyboard(window, "dump-screenshot.png")[1])["page"]
            return state if page["liveConnected"] and page["tracks"] == len(names) else None

        state = poll(connected_dump, LIVE_WAIT_S, "a dump of the page connected to Live with its %d tracks" % len(names), 1)
        self.assertEqual(state["format"], "Standalone")
        self.assertTrue(state["live"]["connected"])
        self.assertTrue(shows_page(os.path.join(s.artefacts, "dump-screenshot.png")),
                        "the dump's screenshot does not show the page")
        program.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(timeout=20), 0)

    def test_bundle_walk_through(self):
        # The built VST3 bundle, two instances in one host process, driven from
        # outside as a user drives it: the bundle's own framework keeps its page
        # out of the host's reach.
        if not (BUNDLE_HOST and BUNDLE):
            self.fail("VELORIN_BUNDLE_HOST and VELORIN_VST3_BUNDLE must name the host and the bundle")
        s = Session(self, "bundle", "2420x1100x24")  # two windows side by side
        names = [t["name"] for t in s.live.set_dump()["tracks"]]
        points = bundle_page_points(s)
        host = BundleHost(s.env, s.work, 2)
        self.addCleanup(host.stop)
        windows = {n: s.window("^Velorin bundle %d$" % n) for n in (1, 2)}
        origins = {n: host.where(n)[:2] for n in (1, 2)}

        def on_screen(n, point):
            return origins[n][0] + points[point][0], origins[n][1] + points[point][1]

        def dump(n, focus, file_name):
            # Until the click has moved the keyboard, the keys reach the other
            # window; its dump is not the one asked for.
            def own():
                state = s.debug_dump_by_keyboard(windows[n], file_name, on_screen(n, focus))[1]
                return state if state["peers"]["self"]["id"] == n else None
            return poll(own, PAGE_WAIT_S, "a debug dump of instance %d" % n)

        def dialog_open(n):
            # The dialog's backdrop dims the whole page, its header image too.
            shot = s.screenshot(windows[n], "bundle-%d-dialog.png" % n)
            return shot and count_colour(shot, HEADER_GREY) < 100

        def open_dialog(n):
            def opened():
                s.click_at(*on_screen(n, "pill"))
                # A second click while it opens would land on its backdrop and close it.
                return poll(lambda: dialog_open(n), 5, "the Live dialog opens", 0.5)
            for _ in range(3):
                try:
                    return opened()
                except AssertionError:
                    pass
            self.fail("instance %d: the Live dialog did not open at a click on the Live pill" % n)

        # 1. Each instance's Live link is connected, its page shows the stand-in's
        # tracks, and each sees the other as a peer.
        for n in (1, 2):
            s.wait_for_page(windows[n], "bundle-%d-page.png" % n)
        states = {}
        for n in (1, 2):
            def linked():
                state = dump(n, "quiet", "bundle-%d-linked.png" % n)
                ready = state["live"]["connected"] and state["page"]["liveConnected"] \
                    and state["page"]["tracks"] == len(names) and len(state["peers"]["peers"]) == 1
                return state if ready else None
            states[n] = poll(linked, LIVE_WAIT_S, "instance %d's dump: linked to Live, with its peer" % n, 1)
            self.assertEqual(states[n]["format"], "VST3")
            self.assertTrue(shows_page(os.path.join(s.artefacts, "bundle-%d-linked.png" % n)),
                            "the dump's screenshot does not show the page")
        self.assertNotEqual(states[1]["instance"], states[2]["instance"])
        for n, other in ((1, 2), (2, 1)):
            self.assertEqual([p["name"] for p in states[n]["peers"]["peers"]], [states[other]["instance"]])

        # 2. Find my track, as in the plug-in's walk: each instance's level
        # rises and falls with one track's meters in the stand-in, the two in
        # opposite phase. A confident find names the instance after its track.
        for instance, track, phase in ((1, 0, 0.0), (2, 1, 0.5)):
            host.command("wave %d 2 %s" % (instance, phase))
            s.live.control("wave %d 2 %s" % (track, phase))
        for n in (1, 2):
            open_dialog(n)
        pending = {1: "Kick", 2: "Bass"}
        # On a loaded machine a run may fall short of confidence; a search again
        # (as a producer would press the button again) must become sure of it.
        for _ in range(3):
            for n in pending:
                if not dialog_open(n):
                    open_dialog(n)
                s.click_at(*on_screen(n, "find my track"))
            deadline = time.monotonic() + 20
            while pending and time.monotonic() < deadline:
                for n in list(pending):
                    name = dump(n, "dialog quiet", "bundle-%d-found.png" % n)["instance"]
                    if name == pending[n]:
                        del pending[n]
                    else:
                        self.assertEqual(name, states[n]["instance"], "instance %d was named after the wrong track" % n)
            if not pending:
                break
        self.assertEqual(pending, {}, "instances not sure of their tracks after three searches")

        # 3. Key capture of the A minor test signal in instance 1, the Live
        # dialog closed with Escape first. The dump's picture of the Key card's
        # result must match the scripted host's, which read "A minor".
        def closed():
            if dialog_open(1):
                # The page takes the keyboard a moment after the click.
                s.click_at(*on_screen(1, "dialog quiet"))
                time.sleep(0.5)
                s.xdotool("key", "Escape")
                time.sleep(1)
            return not dialog_open(1)
        poll(closed, LIVE_WAIT_S, "instance 1's Live dialog closes at Escape")
        host.command("param 1 simulate 8")
        s.click_at(*on_screen(1, "five seconds"))
        s.click_at(*on_screen(1, "detect key"))
        reference = os.path.join(s.artefacts, "measured-key.png")

        def key_shown():
            dump(1, "quiet", "bundle-1-key.png")
            # The scripted host's picture is a piece of its screen, which may
            # sit a title bar's height off the page: the match may move.
            return differing_pixels(os.path.join(s.artefacts, "bundle-1-key.png"), reference, points["key result"],
                                    48) < 20
        poll(key_shown, 40, "instance 1's dump pictures A minor in the Key card", 1)
        self.assertEqual(host.stop(), 0, "the bundle's host did not close the editors and the instances")

    def test_plugin_walk_through(self):
        s = Session(self, "plugin")
        host = ScriptedHost(s.env, s.work, 2)
        self.addCleanup(host.stop)
        names = [t["name"] for t in s.live.set_dump()["tracks"]]
        host.wait_for(1, "!!document.querySelector('.live-pill')", PAGE_WAIT_S, "instance 1's page")

        # Each script's answer is its own, while the editor's meter and
        # spectrum events (scripts that wait for no answer) flow beside them.
        host.wait_for(1, "window.__e2eEvents = 0, window.__JUCE__.backend.addEventListener("
                         "'velorinMeters', () => window.__e2eEvents++), true", 10, "a count of meter events")
        for n in range(40):
            self.assertEqual(host.eval(1 + n % 2, "'answer %d'" % n), "answer %d" % n)
            time.sleep(0.02)
        self.assertGreater(host.eval(1, "window.__e2eEvents"), 10, "too few meter events flowed meanwhile")

        # 1. The Live pill turns to connected.
        for n in (1, 2):
            host.wait_for(n, "!!document.querySelector('.live-pill.pill--on')", LIVE_WAIT_S,
                          "instance %d's Live pill connected" % n)
        # 2. The Set grid shows the stand-in's tracks.
        shown = host.wait_for(1, "(n => n.length ? n : false)([...document.querySelectorAll('.set__name')]"
                                 ".map(e => e.textContent))", LIVE_WAIT_S, "the Set grid")
        self.assertEqual(shown, names)
        s.screenshot(s.window("^Velorin instance 1$"), "set-grid.png")

        # 3. Picking the Kick's empty second slot.
        host.click(1, ".set__slot", "Empty slot 2 on Kick")
        picked = host.wait_for(1, "document.querySelector('.set__slot[aria-pressed=true]')?.title || false", 10,
                               "the slot picked")
        self.assertEqual(picked, "Empty slot 2 on Kick")

        # 4. Key capture of the A minor test signal.
        host.command("param 1 simulate 8")
        host.click(1, ".key .segmented button", "5s")
        host.click(1, ".key button", "Detect key")
        key = host.wait_for(1, "document.querySelector('.key__result b')?.textContent || false", 40,
                            "the Key card's result")
        self.assertEqual(key, "A minor")
        s.screenshot(s.window("^Velorin instance 1$"), "key.png")
        host.command("param 1 simulate 0")

        # 5. A chord progression in the detected key, written into the slot.
        # The card offers the detected key unless it shows it already.
        host.eval(1, CLICK % (json.dumps("Use the key"), json.dumps(".card--harmony button")))
        host.click(1, ".card--harmony button", "Write the chord clip")
        clip = poll(lambda: s.live.set_dump()["tracks"][0]["slots"][1]["clip"], LIVE_WAIT_S,
                    "the chord clip in the stand-in's set")
        self.assertTrue(clip["midi"] and clip["notes"], clip)
        a_minor = {9, 11, 0, 2, 4, 5, 7}
        self.assertLessEqual({pitch % 12 for pitch, *_ in clip["notes"]}, a_minor, clip["notes"])
        s.screenshot(s.window("^Velorin instance 1$"), "written.png")

        # 6. Find my track: each instance's level rises and falls with one
        # track's meters in the stand-in (Kick and Bass carry the plug-in),
        # the two in opposite phase.
        for instance, track, phase in ((1, 0, 0.0), (2, 1, 0.5)):
            host.command("wave %d 2 %s" % (instance, phase))
            s.live.control("wave %d 2 %s" % (track, phase))
        for n in (1, 2):
            host.click(n, ".live-pill")
            host.click(n, ".live button", "Find my track")
        for n, name in ((1, "Kick"), (2, "Bass")):
            verdict = host.wait_for(n, "[...document.querySelectorAll('.live__note')].map(e => e.textContent)"
                                       ".find(t => t.startsWith('This is') || t.startsWith('Not sure')) || false",
                                    LIVE_WAIT_S, "instance %d's track found" % n)
            if verdict.startswith("This is %s;" % name):
                continue
            # On a loaded machine the levels fed in real time can drift against
            # the stand-in's 100 ms tick, and a run may fall short of
            # confidence; it must still point at the right track, and a
            # search again (as a producer would press the button again) must
            # become sure of it.
            self.assertIn("Closest: %s." % name, verdict)
            for _ in range(3):
                found = host.call_native(n, "velorinLive", {"action": "findTrack"}, LIVE_WAIT_S)
                if found.get("confident") and found.get("best") == name:
                    break
            self.assertTrue(found.get("confident") and found.get("best") == name, found)
        s.screenshot(s.window("^Velorin instance 2$"), "found.png")

        # 7. The polarity experiment against a reference: the kick and bass
        # test signal, whose two parts cancel in the low end, sums far louder
        # with this instance's polarity flipped; left unkept, it is put back.
        host.command("param 2 simulate 2")
        run = host.call_native(2, "velorinLive", {"action": "experiment", "kind": "polarity"}, LIVE_WAIT_S)
        self.assertTrue(run["ok"], run)
        self.assertEqual((run["phase"], run["detail"]), ("done", "Polarity flipped on this instance."))
        self.assertGreater(run["after"] - run["before"], 6, run)
        undone = host.call_native(2, "velorinLive", {"action": "experimentResolve", "keep": False}, 10)
        self.assertEqual((undone["phase"], undone["detail"]), ("idle", "Polarity put back."))

        # 8. Closing a window ends its experiment as "put back", the editor
        # gone: instance 1's flip while it is being measured, then instance
        # 2's cut, finished and never resolved, in the last window open,
        # whose bridge still takes the band back to Live.
        host.command("param 1 simulate 2")
        host.eval(1, NATIVE_CALL % (json.dumps("velorinLive"), json.dumps({"action": "experiment", "kind": "polarity"})))
        poll(lambda: host.call_native(1, "velorinLive", {"action": "experimentStatus"}, 10)["phase"]
             in ("settling", "measuring"), LIVE_WAIT_S, "instance 1's flip made", 0.1)
        self.assertEqual(float(host.command("value 1 polarity.left")), 1.0)
        host.command("close 1")
        self.assertEqual(float(host.command("value 1 polarity.left")), 0.0)

        def band_eight():
            parameters = s.live.set_dump()["tracks"][1]["devices"][1]["parameters"]
            return [parameters[n] for n in ("8 Filter On A", "8 Filter Type A", "8 Frequency A", "8 Gain A", "8 Resonance A")]
        untouched = band_eight()
        cut = host.call_native(2, "velorinLive", {"action": "experiment", "kind": "cut", "hz": 60}, LIVE_WAIT_S)
        self.assertEqual((cut["phase"], cut["detail"]), ("done", "Band 8 of the EQ Eight on Bass: bell, -4 dB at 60 Hz."))
        on, kind, frequency, gain, q = band_eight()
        self.assertEqual((on, kind), (1, 3))
        # Live's own values, which the script found from the texts Live shows.
        self.assertEqual(("%.1f" % eq_hz(frequency), "%.2f" % eq_db(gain), "%.2f" % eq_q(q)), ("60.0", "-4.00", "1.50"))
        host.command("close 2")
        poll(lambda: band_eight() == untouched, 10, "band 8 put back after the last window closed", 0.2)

    def test_assistant_writes_a_clip(self):
        # 8. One exchange with the assistant, its service a fake on loopback
        # that asks for the write_clip tool, then closes.
        s = Session(self, "assistant")
        with open(os.path.join(s.product, "settings.json"), "w") as f:
            json.dump({"apiKey": "sk-e2e-test"}, f)
        notes = [{"pitch": p, "start": i, "duration": 1, "velocity": 100} for i, p in enumerate((45, 48, 52, 55))]
        fake = FakeMessages("write_clip", {"track_index": 2, "clip_index": 1, "name": "Assistant line",
                                           "length": 4, "notes": notes}, "Done: the clip is in the slot.")
        self.addCleanup(fake.close)
        host = ScriptedHost(s.env, s.work, 1)
        self.addCleanup(host.stop)
        host.wait_for(1, "!!document.querySelector('.live-pill.pill--on')", LIVE_WAIT_S, "the Live pill connected")
        # The model writes at indices from the set the page described to it,
        # which it describes once it has read the set.
        host.wait_for(1, "document.querySelectorAll('.set__row').length > 2", LIVE_WAIT_S, "the set read")
        host.wait_for(1, ROUTE_FETCH % json.dumps(fake.url), 10, "the assistant's requests routed to the fake")
        host.wait_for(1, TYPE_MESSAGE % json.dumps("Write a line on Pads"), LIVE_WAIT_S, "the message typed")
        host.click(1, ".chat__compose button", "Send")
        reply = host.wait_for(1, "[...document.querySelectorAll('.chat__msg--assistant .chat__bubble')]"
                                 ".map(e => e.textContent).pop() || false", LIVE_WAIT_S, "the assistant's reply")
        self.assertEqual(reply, "Done: the clip is in the slot.")
        clip = s.live.set_dump()["tracks"][2]["slots"][1]["clip"]
        self.assertEqual((clip["name"], clip["length"]), ("Assistant line", 4.0))
        self.assertEqual([n[:4] for n in clip["notes"]], [[n["pitch"], n["start"], 1.0, 100.0] for n in notes])
        # Both requests carry the stored key; the second answers the tool call.
        self.assertEqual([r["key"] for r in fake.requests], ["sk-e2e-test"] * 2)
        results = [b for b in fake.requests[1]["body"]["messages"][-1]["content"] if b.get("type") == "tool_result"]
        self.assertEqual([r["tool_use_id"] for r in results], ["toolu_1"])
        s.screenshot(s.window("^Velorin instance 1$"), "assistant.png")


if __name__ == "__main__":
    unittest.main()
