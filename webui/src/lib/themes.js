// The colour themes. Each is a class on the root element that overrides the
// nine colour tokens of tokens.css; the default theme has no class.

export const defaultThemeId = "ombrafex";
export const themeStorageKey = "velorin.theme";

/** In the picker's order; tokens.css holds each theme's tokens. */
export const themes = [
  { id: "ombrafex", label: "Ombrafex" },
  { id: "graphite", label: "Graphite" },
  { id: "forest", label: "Forest" },
  { id: "ember", label: "Ember" },
];

const known = (id) => themes.some((t) => t.id === id);

function stored(storage) {
  try {
    return storage?.getItem(themeStorageKey) ?? undefined;
  } catch {
    return undefined;
  }
}

/** The starting theme: the query's when it names one, else the stored one, else the default. */
export function loadTheme(queryTheme, storage) {
  if (known(queryTheme)) return queryTheme;
  const kept = stored(storage);
  return known(kept) ? kept : defaultThemeId;
}

/** Puts the theme's class on the root element (none for the default) and remembers the choice. */
export function applyTheme(root, id, storage) {
  for (const t of themes) root.classList.remove(`theme-${t.id}`);
  if (id !== defaultThemeId) root.classList.add(`theme-${id}`);
  try {
    storage?.setItem(themeStorageKey, id);
  } catch {
    // The choice holds for this page; it is just not remembered.
  }
}
