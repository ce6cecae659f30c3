// @vitest-environment jsdom
// The cards work their plans out again only when a setting or what the plan
// is made from changes, not each time the page around them re-renders.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import GenerateCard from "../../src/components/GenerateCard.jsx";
import HarmonyCard from "../../src/components/HarmonyCard.jsx";

const { planned } = vi.hoisted(() => ({ planned: { harmony: 0, generate: 0 } }));
vi.mock("../../src/music/harmonyPlan.js", async (importOriginal) => {
  const module = await importOriginal();
  return { ...module, harmonyPlan: (...args) => (planned.harmony++, module.harmonyPlan(...args)) };
});
vi.mock("../../src/music/generatePlan.js", async (importOriginal) => {
  const module = await importOriginal();
  return { ...module, generatePlan: (...args) => (planned.generate++, module.generatePlan(...args)) };
});

afterEach(cleanup);

const set = { tempo: 120, sigNum: 4, sigDen: 4, tracks: [{ index: 0, name: "Keys", type: "midi", devices: [], clips: [] }], scenes: [] };
const harmony = { key: 9, scaleId: "minor" };
const held = [57, 60, 64];
const noop = () => {};

function Cards({ hearing }) {
  const actions = { canWrite: true, busy: false, hearing, hear: noop, stop: noop, write: noop };
  return (
    <>
      <HarmonyCard harmony={harmony} onHarmony={noop} actions={actions} />
      <GenerateCard set={set} target={{ track: 0, slot: 0 }} held={held} actions={actions} />
    </>
  );
}

describe("the cards' plans", () => {
  it("are worked out again for a moved slider, not for a re-render of the page", () => {
    const { rerender } = render(<Cards hearing={false} />);
    const before = { ...planned };
    rerender(<Cards hearing />);
    rerender(<Cards hearing={false} />);
    expect(planned).toEqual(before);

    const sliders = screen.getAllByRole("slider", { name: "Feel" });
    fireEvent.change(sliders[0], { target: { value: "0.5" } });
    fireEvent.change(sliders[1], { target: { value: "0.5" } });
    expect(planned).toEqual({ harmony: before.harmony + 1, generate: before.generate + 1 });
  });
});
