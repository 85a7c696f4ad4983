import { create } from "zustand";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import { commands, type JavaInstall } from "../bindings";
import { errorText } from "../bridge";
import { DEFAULT_SETTINGS, restoreSettings, SETTINGS_KEY, storedForm, type Settings } from "./settings-form";

export * from "./settings-form";

export interface SettingsState extends Settings {
  // The Java runtimes found at start-up; not stored.
  javaInstalls: JavaInstall[];
  javaInstallsLoaded: boolean;
  // The start-up detection failed (the Settings page then reads the list itself).
  javaDetectionFailed: boolean;
  update(changes: Partial<Settings>): void;
  setJavaInstalls(installs: JavaInstall[]): void;
  // Detects the runtimes again and stores the answer (after installs); the answer of an
  // older read that arrives late is dropped. A failure keeps the list and answers its
  // text (null on success).
  reloadJavaInstalls(): Promise<string | null>;
}

let javaReads = 0;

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

// Restored when the script loads, before anything is drawn: a stored value of another
// version is not taken over (the defaults stay, and the console says so), one that is
// not JSON is ignored. Every change writes {"state": {the eight members}, "version": 0}.
export const useSettingsStore = create<SettingsState>()(
  persist<SettingsState, [], [], Settings>(
    (set) => ({
      ...DEFAULT_SETTINGS,
      javaInstalls: [],
      javaInstallsLoaded: false,
      javaDetectionFailed: false,
      update: (changes) => set(changes),
      setJavaInstalls: (installs) => set({ javaInstalls: installs, javaInstallsLoaded: true }),
      reloadJavaInstalls: async () => {
        const read = ++javaReads;
        try {
          const installs = await commands.detectJavaInstalls();
          if (read === javaReads) set({ javaInstalls: installs, javaInstallsLoaded: true });
          return null;
        } catch (error) {
          const text = errorText(error);
          console.error("detect_java_installs", text);
          return text;
        }
      },
    }),
    {
      name: SETTINGS_KEY,
      version: 0,
      storage: createJSONStorage(() => pageStorage),
      partialize: storedForm,
      merge: (saved, current) => ({ ...current, ...restoreSettings(saved) }),
    },
  ),
);
