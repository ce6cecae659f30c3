// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import Dropdown from "../../src/components/Dropdown.jsx";

afterEach(cleanup);

const options = [
  { value: "a", label: "Alpha" },
  { value: "b", label: "Bravo", hint: "second" },
  { value: "c", label: "Charlie" },
];

function setup(value = "b") {
  const chosen = vi.fn();
  function Host() {
    const [v, setV] = useState(value);
    return (
      <>
        <Dropdown value={v} options={options} onChange={(next) => { chosen(next); setV(next); }} ariaLabel="Letter" />
        <button type="button">after</button>
      </>
    );
  }
  render(<Host />);
  return { user: userEvent.setup(), chosen, button: screen.getByRole("button", { name: "Letter" }) };
}

const activeLabel = () => document.querySelector(".dd__item--active")?.textContent;

describe("Dropdown", () => {
  it("opens on the current value with the list focused and chooses by keys", async () => {
    const { user, chosen, button } = setup("b");
    await user.click(button);
    const list = screen.getByRole("listbox");
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(button.getAttribute("aria-controls")).toBe(list.id);
    expect(document.activeElement).toBe(list);
    expect(activeLabel()).toBe("Bravosecond");
    expect(list.getAttribute("aria-activedescendant")).toBe(`${list.id.replace(/-list$/, "")}-opt-1`);
    expect(screen.getByRole("option", { name: /Bravo/ }).getAttribute("aria-selected")).toBe("true");

    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(activeLabel()).toBe("Charlie");
    await user.keyboard("{Home}");
    expect(activeLabel()).toBe("Alpha");
    await user.keyboard("{ArrowUp}");
    expect(activeLabel()).toBe("Alpha");
    await user.keyboard("{End}{Enter}");
    expect(chosen).toHaveBeenCalledWith("c");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(button.textContent).toContain("Charlie");
  });

  it("shows the first option for a value that matches none and makes it active", async () => {
    const { user, button } = setup("zulu");
    expect(button.textContent).toContain("Alpha");
    await user.keyboard("{Tab}{ArrowDown}");
    expect(screen.getByRole("listbox")).toBeTruthy();
    expect(activeLabel()).toBe("Alpha");
    await user.keyboard(" ");
    expect(button.textContent).toContain("Alpha");
  });

  it.each([
    ["Tab", async (user) => user.keyboard("{Tab}")],
    ["Escape", async (user) => user.keyboard("{Escape}")],
    ["a press outside", async (user) => user.click(screen.getByRole("button", { name: "after" }))],
    ["a second click on the button", async (user, button) => user.click(button)],
  ])("closes without a choice on %s", async (_, act) => {
    const { user, chosen, button } = setup("a");
    await user.click(button);
    await user.keyboard("{ArrowDown}");
    await act(user, button);
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(chosen).not.toHaveBeenCalled();
    expect(button.textContent).toContain("Alpha");
  });

  it("follows the pointer and chooses by click", async () => {
    const { user, chosen, button } = setup("a");
    await user.click(button);
    await user.hover(screen.getByRole("option", { name: "Charlie" }));
    expect(activeLabel()).toBe("Charlie");
    await user.click(screen.getByRole("option", { name: /Bravo/ }));
    expect(chosen).toHaveBeenCalledWith("b");
  });
});
