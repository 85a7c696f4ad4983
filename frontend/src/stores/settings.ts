import { create } from "zustand";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import type { JavaInstall } from "../bindings";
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

export interface SettingsState extends Settings {
  // The Java runtimes found at start-up; not stored.
  javaInstalls: JavaInstall[];
  javaInstallsLoaded: boolean;
  update(changes: Partial<Settings>): void;
  setJavaInstalls(installs: JavaInstall[]): void;
}

// Local storage, or nothing when the web view forbids it: the settings then last as
// long as the page.
const pageStorage: StateStorage = {
  getItem: (name) => {
    try {
      return window.localStorage.getItem(name);
    } catch {
      return null;
    }
  },
  setItem: (name, value) => {
    try {
      window.localStorage.setItem(name, value);
    } catch {
      // Full or forbidden: keep the settings in memory only.
    }
  },
  removeItem: (name) => {
    try {
      window.localStorage.removeItem(name);
    } catch {
      // As above.
    }
  },
};

function stored(state: Settings): Settings {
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

// Restored when the script loads, before anything is drawn: a stored value of another
// version is not taken over (the defaults stay, and the console says so), one that is
// not JSON is ignored. Every change writes {"state": {the eight members}, "version": 0}.
export const useSettingsStore = create<SettingsState>()(
  persist<SettingsState, [], [], Settings>(
    (set) => ({
      ...DEFAULT_SETTINGS,
      javaInstalls: [],
      javaInstallsLoaded: false,
      update: (changes) => set(changes),
      setJavaInstalls: (installs) => set({ javaInstalls: installs, javaInstallsLoaded: true }),
    }),
    {
      name: SETTINGS_KEY,
      version: 0,
      storage: createJSONStorage(() => pageStorage),
      partialize: stored,
      merge: (saved, current) => ({ ...current, ...restoreSettings(saved) }),
    },
  ),
);
