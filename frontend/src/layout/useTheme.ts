import { useEffect } from "react";
import { useSettingsStore } from "../stores/settings";

const darkQuery = "(prefers-color-scheme: dark)";

// Puts the theme setting on the root element as data-theme; "system" follows the
// operating system's scheme, at once on every switch, until the setting changes.
export function useTheme() {
  const theme = useSettingsStore((state) => state.theme);
  useEffect(() => {
    const root = document.documentElement;
    if (theme !== "system") {
      root.dataset.theme = theme === "light" ? "light" : "dark";
      return;
    }
    const query = window.matchMedia(darkQuery);
    const follow = () => {
      root.dataset.theme = query.matches ? "dark" : "light";
    };
    follow();
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [theme]);
}
