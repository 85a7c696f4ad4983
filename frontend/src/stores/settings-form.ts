// The stored preferences: their defaults, their ranges, and how a stored state is taken
// over. Kept apart from the store so tests outside the page can use them.
import type { Language } from "../i18n/translations";

export type Theme = "dark" | "light" | "system";

// The preferences kept in local storage, in the order of their stored form.
export interface Settings {
  theme: Theme;
  language: Language;
  sidebarExpanded: boolean;
  memoryMinMb: number;
  memoryMaxMb: number;
  downloadConcurrency: number;
  closeLauncherOnGameStart: boolean;
  keepLauncherOpen: boolean;
}

export const DEFAULT_SETTINGS: Readonly<Settings> = {
  theme: "dark",
  language: "en",
  sidebarExpanded: true,
  memoryMinMb: 512,
  memoryMaxMb: 2048,
  downloadConcurrency: 8,
  closeLauncherOnGameStart: false,
  keepLauncherOpen: true,
};

// The ranges of the Settings page's controls.
export const MEMORY_MIN_MB = 256;
export const MEMORY_MAX_MB = 16384;
export const DOWNLOAD_CONCURRENCY_MIN = 1;
export const DOWNLOAD_CONCURRENCY_MAX = 32;

export const SETTINGS_KEY = "orvik-settings";

// The eight members, in the order of the stored form.
export function storedForm(state: Settings): Settings {
  return {
    theme: state.theme,
    language: state.language,
    sidebarExpanded: state.sidebarExpanded,
    memoryMinMb: state.memoryMinMb,
    memoryMaxMb: state.memoryMaxMb,
    downloadConcurrency: state.downloadConcurrency,
    closeLauncherOnGameStart: state.closeLauncherOnGameStart,
    keepLauncherOpen: state.keepLauncherOpen,
  };
}

function wholeNumber(value: unknown, fallback: number, low: number, high: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(high, Math.max(low, Math.round(value)));
}

function flag(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

// A stored state over the defaults: members it lacks, or holds in another type, keep
// their defaults; numbers are brought into their ranges (the minimum memory never
// above the maximum), and an unknown theme or language falls back to the default.
export function restoreSettings(saved: unknown): Settings {
  const from: Record<string, unknown> = saved !== null && typeof saved === "object" ? (saved as Record<string, unknown>) : {};
  const d = DEFAULT_SETTINGS;
  const memoryMaxMb = wholeNumber(from.memoryMaxMb, d.memoryMaxMb, MEMORY_MIN_MB, MEMORY_MAX_MB);
  return {
    theme: from.theme === "dark" || from.theme === "light" || from.theme === "system" ? from.theme : d.theme,
    language: from.language === "de" || from.language === "en" ? from.language : d.language,
    sidebarExpanded: flag(from.sidebarExpanded, d.sidebarExpanded),
    memoryMinMb: wholeNumber(from.memoryMinMb, Math.min(d.memoryMinMb, memoryMaxMb), MEMORY_MIN_MB, memoryMaxMb),
    memoryMaxMb,
    downloadConcurrency: wholeNumber(
      from.downloadConcurrency,
      d.downloadConcurrency,
      DOWNLOAD_CONCURRENCY_MIN,
      DOWNLOAD_CONCURRENCY_MAX,
    ),
    closeLauncherOnGameStart: flag(from.closeLauncherOnGameStart, d.closeLauncherOnGameStart),
    keepLauncherOpen: flag(from.keepLauncherOpen, d.keepLauncherOpen),
  };
}
