// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { applyTheme, loadTheme, themes } from "../src/lib/themes.js";

const storage = (value) => ({ getItem: () => value, setItem() {} });
const broken = {
  getItem() {
    throw new Error("denied");
  },
  setItem() {
    throw new Error("denied");
  },
};

describe("loadTheme", () => {
  it.each([
    ["the query over storage", "forest", storage("ember"), "forest"],
    ["storage when the query names no theme", "neon", storage("ember"), "ember"],
    ["storage without a query", undefined, storage("graphite"), "graphite"],
    ["the default when neither names one", "neon", storage("neon"), "ombrafex"],
    ["the default when storage fails", undefined, broken, "ombrafex"],
    ["the default without storage", undefined, undefined, "ombrafex"],
  ])("takes %s", (_, query, store, expected) => {
    expect(loadTheme(query, store)).toBe(expected);
  });
});

describe("applyTheme", () => {
  it("keeps one theme class, none for the default, and stores the choice", () => {
    const root = document.createElement("html");
    root.classList.add("keep-me");
    const saved = [];
    const store = { setItem: (k, v) => saved.push([k, v]) };

    applyTheme(root, "ember", store);
    applyTheme(root, "forest", store);
    expect([...root.classList]).toEqual(["keep-me", "theme-forest"]);

    applyTheme(root, "ombrafex", broken);
    expect([...root.classList]).toEqual(["keep-me"]);
    expect(saved).toEqual([["velorin.theme", "ember"], ["velorin.theme", "forest"]]);
  });

  it("lists the default theme first", () => {
    expect(themes[0]).toEqual({ id: "ombrafex", label: "Ombrafex" });
    expect(themes.length).toBeGreaterThanOrEqual(3);
  });
});
