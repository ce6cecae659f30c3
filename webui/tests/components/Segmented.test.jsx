// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import Segmented from "../../src/components/Segmented.jsx";
import Toggle from "../../src/components/Toggle.jsx";

afterEach(cleanup);

function Host({ start }) {
  const [index, setIndex] = useState(start);
  return <Segmented options={["One", "Two", "Three"]} index={index} onChange={setIndex} classes={["", "extra", ""]} />;
}

const radios = () => screen.getAllByRole("radio");
const checked = () => radios().findIndex((r) => r.getAttribute("aria-checked") === "true");

describe("Segmented", () => {
  it.each([
    ["ArrowRight", 0, 1],
    ["ArrowDown", 2, 0],
    ["ArrowLeft", 0, 2],
    ["ArrowUp", 1, 0],
    ["Home", 2, 0],
    ["End", 0, 2],
  ])("%s from option %i selects option %i and focuses it", async (key, from, to) => {
    render(<Host start={from} />);
    radios()[from].focus();
    await userEvent.setup().keyboard(`{${key}}`);
    expect(checked()).toBe(to);
    expect(document.activeElement).toBe(radios()[to]);
    expect(radios().map((r) => r.tabIndex)).toEqual([0, 1, 2].map((i) => (i === to ? 0 : -1)));
    expect([...radios()[to].classList]).toEqual(expect.arrayContaining(["is-active"]));
  });

  it("puts the first option in the tab order when none is selected, ignores other keys, and selects by click", async () => {
    render(<Host start={-1} />);
    expect(radios().map((r) => r.tabIndex)).toEqual([0, -1, -1]);
    const user = userEvent.setup();
    await user.tab();
    await user.keyboard("a");
    expect(checked()).toBe(-1);
    await user.click(radios()[1]);
    expect(checked()).toBe(1);
    expect([...radios()[1].classList]).toEqual(expect.arrayContaining(["extra"]));
    expect([...screen.getByRole("radiogroup").classList]).toEqual(expect.arrayContaining(["segmented"]));
  });
});

describe("Toggle", () => {
  it("reports the opposite value and shows its state", async () => {
    function ToggleHost() {
      const [on, setOn] = useState(false);
      return <Toggle label="Loop" value={on} onChange={setOn} warn />;
    }
    render(<ToggleHost />);
    const button = screen.getByRole("button", { name: "Loop" });
    expect(button.getAttribute("aria-pressed")).toBe("false");
    await userEvent.setup().click(button);
    expect(button.getAttribute("aria-pressed")).toBe("true");
    expect([...button.classList]).toEqual(expect.arrayContaining(["toggle", "toggle--on", "toggle--warn"]));
  });
});
