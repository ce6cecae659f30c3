// Draws a clip preview of 1000 notes again and again, in the page's styles,
// and reports each draw's time and the long tasks and frames Chromium saw.
import "../../src/tokens.css";
import "../../src/base.css";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import ClipPreview from "../../src/components/ClipPreview.jsx";

const seen = { longtask: [], "long-animation-frame": [] };
for (const type of Object.keys(seen)) {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) seen[type].push(Math.round(entry.duration));
  }).observe({ type, buffered: true });
}

const noteCount = 1000;
const notesOf = (run) =>
  Array.from({ length: noteCount }, (_, i) => ({
    pitch: 36 + ((i * 7) % 48), start: i * 0.25, duration: 0.2, velocity: 60 + ((i + run) % 60), mute: i % 17 === 0,
  }));

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

// The page has drawn a small clip before (the Harmony card's), so the first
// draw measured is not also the first that React makes.
window.measure = async (runs) => {
  const root = createRoot(document.getElementById("root"));
  flushSync(() => root.render(<ClipPreview notes={notesOf(0).slice(0, 16)} length={4} height={88} />));
  await nextFrame();
  const draws = [];
  for (let run = 0; run < runs; run++) {
    // Every other draw starts from an empty root: a first draw of the clip.
    if (run % 2 === 0) flushSync(() => root.render(null));
    const notes = notesOf(run);
    await nextFrame();
    const start = performance.now();
    flushSync(() =>
      root.render(
        <div className="card" style={{ width: 640 }}>
          <ClipPreview notes={notes} length={noteCount / 4} height={88} />
        </div>,
      ),
    );
    const committed = performance.now();
    document.body.getBoundingClientRect();
    const rendered = performance.now();
    await nextFrame();
    draws.push({ commit: committed - start, layout: rendered - committed, render: rendered - start, toFrame: performance.now() - start });
  }
  await new Promise((resolve) => setTimeout(resolve, 200));
  return { draws, longTasks: seen.longtask, longFrames: seen["long-animation-frame"], notes: document.querySelectorAll(".clip-preview__note").length };
};
