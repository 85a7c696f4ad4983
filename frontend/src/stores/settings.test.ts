import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { JavaInstall } from "../bindings";
import { installFakeBridge, resetBridge } from "../bridge";
import { javaInstall } from "../testing/records";
import { DEFAULT_SETTINGS, restoreSettings, SETTINGS_KEY, storedForm, useSettingsStore, type Settings } from "./settings";

const stored = () => localStorage.getItem(SETTINGS_KEY);
// The eight preferences, without the runtime list and the actions.
const settingsOf = () => storedForm(useSettingsStore.getState());

// The store as a fresh page load finds local storage.
async function startWith(value: string | null) {
  // Resetting the store writes it, so the storage is set up afterwards.
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, javaInstalls: [], javaInstallsLoaded: false });
  localStorage.clear();
  if (value !== null) localStorage.setItem(SETTINGS_KEY, value);
  await useSettingsStore.persist.rehydrate();
}

const valueOf = (state: Partial<Settings>, version: unknown = 0) => JSON.stringify({ state, version });

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe("persistence", () => {
  it("starts with the defaults and writes the stored form at the first change, in the table's order", async () => {
    await startWith(null);
    expect(settingsOf()).toEqual(DEFAULT_SETTINGS);
    expect(stored()).toBeNull();

    useSettingsStore.getState().update({ sidebarExpanded: false });
    expect(stored()).toBe(
      '{"state":{"theme":"dark","language":"en","sidebarExpanded":false,"memoryMinMb":512,"memoryMaxMb":2048,' +
        '"downloadConcurrency":8,"closeLauncherOnGameStart":false,"keepLauncherOpen":true},"version":0}',
    );
  });

  it("writes after a change of the members it does not store too, and never stores them", async () => {
    await startWith(null);
    useSettingsStore.getState().setJavaInstalls([{ path: "/j/bin/java", majorVersion: 21, vendor: "Eclipse Adoptium", arch: "x64" }]);
    expect(useSettingsStore.getState().javaInstallsLoaded).toBe(true);
    expect(JSON.parse(stored()!)).toEqual({ state: DEFAULT_SETTINGS, version: 0 });
  });

  it("takes a stored state over the defaults, keeping the defaults of members it lacks", async () => {
    const { downloadConcurrency: _, ...withoutConcurrency } = {
      ...DEFAULT_SETTINGS,
      theme: "light",
      language: "de",
      memoryMaxMb: 4096,
      downloadConcurrency: 3,
    } satisfies Settings;
    await startWith(valueOf(withoutConcurrency));
    expect(settingsOf()).toEqual({ ...DEFAULT_SETTINGS, theme: "light", language: "de", memoryMaxMb: 4096 });
    // Restoring writes nothing.
    expect(JSON.parse(stored()!).state).toEqual(withoutConcurrency);
  });

  it("keeps the defaults for a stored value of another version and says so in the console", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await startWith(valueOf({ theme: "light" }, 1));
    expect(settingsOf()).toEqual(DEFAULT_SETTINGS);
    expect(logged).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["not JSON", "{not json"],
    ["JSON null", "null"],
    ["a number", "7"],
    ["no state", '{"version":0}'],
    ["a state that is a list", '{"state":[1,2],"version":0}'],
  ])("ignores a stored value that is %s, quietly, and overwrites it at the next change", async (_, value) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await startWith(value);
    expect(settingsOf()).toEqual(DEFAULT_SETTINGS);
    expect(logged).not.toHaveBeenCalled();
    useSettingsStore.getState().update({ theme: "system" });
    expect(JSON.parse(stored()!)).toEqual({ state: { ...DEFAULT_SETTINGS, theme: "system" }, version: 0 });
  });

  it("a version that is not a number counts as none", async () => {
    await startWith(valueOf({ theme: "light" }, "1"));
    expect(settingsOf().theme).toBe("light");
  });

  it("works on when local storage refuses every use", async () => {
    await startWith(null);
    const refuse = () => {
      throw new DOMException("denied", "SecurityError");
    };
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(refuse);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(refuse);
    await useSettingsStore.persist.rehydrate();
    expect(() => useSettingsStore.getState().update({ language: "de" })).not.toThrow();
    expect(useSettingsStore.getState().language).toBe("de");
  });
});

describe("restoreSettings", () => {
  it.each<[string, Record<string, unknown>, Partial<Settings>]>([
    ["an unknown theme", { theme: "solarized" }, { theme: "dark" }],
    ["an unknown language", { language: "fr" }, { language: "en" }],
    ["a flag of another type", { sidebarExpanded: "false", keepLauncherOpen: 0 }, {}],
    ["numbers of another type", { memoryMinMb: "1024", downloadConcurrency: null }, {}],
    ["a number that is not finite", { memoryMaxMb: 1e400 }, {}],
    ["too little memory", { memoryMinMb: 0, memoryMaxMb: 100 }, { memoryMinMb: 256, memoryMaxMb: 256 }],
    ["too much memory", { memoryMaxMb: 65536 }, { memoryMaxMb: 16384 }],
    ["a minimum above the maximum", { memoryMinMb: 8192, memoryMaxMb: 4096 }, { memoryMinMb: 4096, memoryMaxMb: 4096 }],
    ["a maximum below the default minimum", { memoryMaxMb: 300 }, { memoryMinMb: 300, memoryMaxMb: 300 }],
    ["fractions", { memoryMinMb: 767.6, downloadConcurrency: 2.4 }, { memoryMinMb: 768, downloadConcurrency: 2 }],
    ["a parallelism out of range", { downloadConcurrency: 0 }, { downloadConcurrency: 1 }],
    ["a parallelism out of range", { downloadConcurrency: 99 }, { downloadConcurrency: 32 }],
    ["values in range", { memoryMinMb: 256, memoryMaxMb: 16384, downloadConcurrency: 32 }, { memoryMinMb: 256, memoryMaxMb: 16384, downloadConcurrency: 32 }],
  ])("%s", (_, saved, expected) => {
    expect(restoreSettings({ ...saved, unknown: 1 })).toEqual({ ...DEFAULT_SETTINGS, ...expected });
  });

  it("applies when the store is restored", async () => {
    await startWith(valueOf({ memoryMinMb: 100000, memoryMaxMb: 4096, theme: "neon" } as never));
    expect(settingsOf()).toEqual({ ...DEFAULT_SETTINGS, memoryMinMb: 4096, memoryMaxMb: 4096 });
  });
});

describe("reloadJavaInstalls", () => {
  afterEach(resetBridge);

  it("keeps the answer of the latest read when an older one answers last, and the list when a read fails", async () => {
    useSettingsStore.setState({ javaInstalls: [javaInstall(8)], javaInstallsLoaded: true });
    const answers: ((installs: JavaInstall[]) => void)[] = [];
    const fails = [false, false, true];
    installFakeBridge({
      handlers: {
        detect_java_installs: () => {
          if (fails[answers.length]) throw "background task failed";
          return new Promise((resolve) => answers.push(resolve));
        },
      },
    });
    const older = useSettingsStore.getState().reloadJavaInstalls();
    const newer = useSettingsStore.getState().reloadJavaInstalls();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]!([javaInstall(8), javaInstall(17)]);
    await newer;
    answers[0]!([javaInstall(8)]);
    await older;
    expect(useSettingsStore.getState().javaInstalls).toEqual([javaInstall(8), javaInstall(17)]);

    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await useSettingsStore.getState().reloadJavaInstalls()).toBe("background task failed");
    expect(logged).toHaveBeenCalledWith("detect_java_installs", "background task failed");
    expect(useSettingsStore.getState()).toMatchObject({ javaInstalls: [javaInstall(8), javaInstall(17)], javaInstallsLoaded: true });
  });
});
