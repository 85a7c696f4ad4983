// The built page under the in-page fake back-end, fully offline: the page as the launcher
// serves it (with its content security policy), its files from the build output, and
// any other request refused and failing the test.
import type { BrowserContext, Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { readFile } from "node:fs/promises";
import path from "node:path";
import type { FakeBridgeGlobal } from "../../src/bridge/fake";
import { DEFAULT_SETTINGS, SETTINGS_KEY, storedForm, type Settings } from "../../src/stores/settings-form";
import { expect, test as guarded } from "./guard";

export { expect };

export const site = "http://orvikan.test";
const dist = process.env.ORVIKAN_FRONTEND_DIST ?? path.resolve("dist");

// The clock every page starts at, unless a test names another.
export const FIXED_NOW = new Date("2025-06-15T12:00:00Z");

// The fake back-end a page starts with; everything in it crosses into the page as JSON.
export interface FakeSetup {
  // Command (or plug-in command) → its answer, over DEFAULT_ANSWERS.
  answers?: Record<string, unknown>;
  // Command → the error text it fails with.
  failures?: Record<string, string>;
  // Commands that never answer.
  pending?: string[];
  // The window label; null as outside any shell. Default "main".
  label?: string | null;
  // The stored settings (written as the store writes them), over the defaults.
  settings?: Partial<Settings>;
  // Other local-storage entries, as stored.
  storage?: Record<string, string>;
  // Commands that openApp's `handlers` answer.
  byTest?: string[];
}

// What the fake answers unless a test says otherwise: what the frame asks at every start
// (no accounts, all three Java majors present, no update), and empty lists and searches.
export const DEFAULT_ANSWERS: Readonly<Record<string, unknown>> = {
  list_profiles: [],
  detect_java_installs: [8, 17, 21].map((major) => ({
    path: `/fake/Orvikan/java/jdk-${major}/bin/java`,
    majorVersion: major,
    vendor: "Eclipse Adoptium",
    arch: "x64",
  })),
  get_data_dir: "/fake/Orvikan",
  list_instances: [],
  get_running_instances: [],
  search_modrinth: { hits: [], offset: 0, limit: 20, totalHits: 0 },
  search_curseforge: { data: [], totalCount: 0 },
};

let embeddedPage: Promise<Buffer> | null = null;

// The page exactly as the launcher embeds it (the build adds the policy to it).
function launcherPage(): Promise<Buffer> {
  embeddedPage ??= (async () => {
    const host = process.env.ORVIKAN_TEST_HOST;
    if (!host) throw new Error("ORVIKAN_TEST_HOST names the test host program (the C++ build sets it)");
    return execFileSync(host, ["--print-asset", "/index.html"]);
  })();
  return embeddedPage;
}

// Serves the site to every page of the context; what else the pages ask for is refused
// and noted.
export async function serveSite(context: BrowserContext): Promise<string[]> {
  const outside: string[] = [];
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== site) {
      outside.push(url.href);
      return route.abort();
    }
    // Addresses that name no file get the page, as the launcher serves them.
    if (!url.pathname.startsWith("/assets/")) {
      return route.fulfill({ contentType: "text/html", body: await launcherPage() });
    }
    const type = url.pathname.endsWith(".js") ? "text/javascript" : url.pathname.endsWith(".css") ? "text/css" : undefined;
    return route.fulfill({ contentType: type, body: await readFile(path.join(dist, url.pathname)) });
  });
  return outside;
}

// Before the page's script runs: the fake back-end and local storage.
export async function installFake(page: Page, setup: FakeSetup = {}): Promise<void> {
  const storage = { ...setup.storage };
  if (setup.settings) storage[SETTINGS_KEY] = storedSettings(setup.settings);
  const answers = { ...DEFAULT_ANSWERS, ...setup.answers };
  for (const cmd of [...Object.keys(setup.failures ?? {}), ...(setup.pending ?? []), ...(setup.byTest ?? [])]) {
    delete answers[cmd];
  }
  await page.addInitScript(
    ({ setup, answers, storage }) => {
      // A reload keeps what the page stored meanwhile.
      if (!sessionStorage.getItem("orvikan-test-storage")) {
        for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
        sessionStorage.setItem("orvikan-test-storage", "1");
      }
      const handlers: NonNullable<FakeBridgeGlobal["handlers"]> = {};
      for (const [cmd, answer] of Object.entries(answers)) handlers[cmd] = () => answer;
      for (const [cmd, text] of Object.entries(setup.failures ?? {})) {
        handlers[cmd] = () => {
          throw text;
        };
      }
      for (const cmd of setup.pending ?? []) handlers[cmd] = () => new Promise(() => {});
      type Answer = { ok: true; value: unknown } | { ok: false; error: string };
      const answer = (window as unknown as { __orvikanAnswer: (cmd: string, args: unknown) => Promise<Answer> })
        .__orvikanAnswer;
      for (const cmd of setup.byTest ?? []) {
        handlers[cmd] = async (args) => {
          const result = await answer(cmd, args);
          if (!result.ok) throw result.error;
          return result.value;
        };
      }
      window.__ORVIKAN_FAKE_BRIDGE__ = { handlers, label: setup.label === undefined ? "main" : setup.label };
    },
    { setup, answers, storage },
  );
}

// The stored form of the settings store, over its defaults.
export function storedSettings(settings: Partial<Settings>): string {
  return JSON.stringify({ state: storedForm({ ...DEFAULT_SETTINGS, ...settings }), version: 0 });
}

export interface OpenOptions extends FakeSetup {
  // The clock's fixed time; null leaves the real clock.
  now?: Date | null;
  // Commands answered by the test itself, in Node: the answer (or the promise of one),
  // or a thrown error text. These win over the answers above.
  handlers?: Record<string, (args: Record<string, unknown>) => unknown>;
}

// The guarded test with the site served to every page; a test fails when a page asked
// for anything outside it.
export const test = guarded.extend<{ servedSite: void }>({
  servedSite: [
    async ({ context }, use) => {
      const outside = await serveSite(context);
      await use();
      expect(outside, "requests outside the site").toEqual([]);
    },
    { auto: true },
  ],
});

// Opens the app at `route` under a fake back-end, on a fixed clock unless told otherwise.
export async function openApp(page: Page, route = "/", options: OpenOptions = {}): Promise<void> {
  const { now = FIXED_NOW, handlers, ...setup } = options;
  if (now) await page.clock.setFixedTime(now);
  if (handlers) {
    await page.exposeFunction("__orvikanAnswer", async (cmd: string, args: Record<string, unknown>) => {
      try {
        return { ok: true, value: await handlers[cmd]!(args) };
      } catch (error) {
        return { ok: false, error: typeof error === "string" ? error : String(error) };
      }
    });
  }
  await installFake(page, { ...setup, byTest: Object.keys(handlers ?? {}) });
  await page.goto(`${site}${route}`);
  await expect(page.locator("[data-page]")).toHaveCount(1);
}

// The calls the page made, in order.
export function calls(page: Page): Promise<{ cmd: string; args: unknown }[]> {
  return page.evaluate(() =>
    window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.calls.map((call) => ({ cmd: call.cmd, args: call.args })),
  );
}

// A command whose answers the test gives, one call at a time, with the arguments of each call.
export function heldCalls() {
  const waiting: { args: Record<string, unknown>; answer(value?: unknown): void; refuse(text: string): void }[] = [];
  return {
    waiting,
    handler: (args: Record<string, unknown>) =>
      new Promise((resolve, reject) => waiting.push({ args, answer: resolve, refuse: reject })),
    async nth(index: number) {
      await expect.poll(() => waiting.length).toBeGreaterThan(index);
      return waiting[index]!;
    },
  };
}
