// The colour theme: the query's, else the stored one, else the default;
// each change goes onto the root element and into storage.
import { useEffect, useState } from "react";
import { applyTheme, loadTheme } from "../lib/themes.js";

export function useTheme(queryTheme, storage) {
  const [theme, setTheme] = useState(() => loadTheme(queryTheme, storage));
  useEffect(() => applyTheme(document.documentElement, theme, storage), [theme, storage]);
  return [theme, setTheme];
}
