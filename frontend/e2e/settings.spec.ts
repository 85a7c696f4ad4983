// The Settings page under the fake back-end.
import type { Locator, Page } from "@playwright/test";
import type { DownloadProgress, JavaInstall } from "../src/bindings";
import { authProfile, javaInstall } from "../src/testing/records";
import { calls, expect, heldCalls, openApp, storedSettings, test } from "./support/app";
import { send } from "./support/game";
import { screenStates } from "./support/screen";

const update = { rid: 7, version: "0.1.0", currentVersion: "0.0.3", date: "2025-06-01T00:00:00Z", body: "Fixes" };
const stored = (page: Page) => page.evaluate(() => localStorage.getItem("orvik-settings"));
const javaRow = (page: Page, major: number) => page.getByTestId(`java-${major}`);
const callsOf = async (page: Page, cmd: string) => (await calls(page)).filter((call) => call.cmd === cmd);

// Moves a range input to a value as a person would leave it: the browser snaps it to the
// input's own steps, and the page gets its change event.
async function slide(slider: Locator, value: number) {
  await slider.evaluate((input: HTMLInputElement, value) => {
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    set.call(input, String(value));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }, value);
}

// The start-up offer of the missing majors, declined.
async function skipJava(page: Page) {
  await page.getByRole("dialog").getByRole("button", { name: /^(Skip|Überspringen)$/ }).click();
  await expect(page.getByRole("dialog")).toHaveCount(0);
}


const progress = (downloaded: number, total: number | null): DownloadProgress => ({
  url: "https://api.adoptium.net/jdk.tar.gz",
  dest: "/fake/jdk.tar.gz",
  status: { status: "downloading" },
  downloaded,
  total,
});

test.describe("appearance", () => {
  test("theme, language and sidebar labels change the whole window at once and are stored as such", async ({ page }) => {
    await openApp(page, "/settings", { answers: { "plugin:updater|check": update } });
    await page.getByRole("group", { name: "Theme" }).getByRole("button", { name: "Light" }).click();
    await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
    expect(await stored(page)).toBe(storedSettings({ theme: "light" }));

    await page.getByRole("group", { name: "Language" }).getByRole("button", { name: "Deutsch" }).click();
    await expect(page.getByRole("heading", { name: "Einstellungen" })).toBeVisible();
    await expect(page.getByRole("navigation").getByRole("link", { name: "Bibliothek" })).toContainText("Bibliothek");
    await expect(page.getByRole("button", { name: /Update verfügbar/ })).toBeVisible();
    const languages = page.getByRole("group", { name: "Sprache" }).getByRole("button");
    await expect(languages).toHaveText(["Deutsch", "English"]);
    await expect(languages.nth(0)).toHaveAttribute("aria-pressed", "true");
    expect(await stored(page)).toBe(storedSettings({ theme: "light", language: "de" }));

    const labels = page.getByRole("switch", { name: "Sidebar mit Labels" });
    await expect(labels).toHaveAttribute("aria-checked", "true");
    await labels.click();
    await expect(labels).toHaveAttribute("aria-checked", "false");
    await expect(page.getByRole("navigation").getByText("Bibliothek")).toHaveCount(0);
    expect(await stored(page)).toBe(storedSettings({ theme: "light", language: "de", sidebarExpanded: false }));
  });
});

test.describe("memory and behaviour", () => {
  test("the sliders bound each other; the summary and the texts follow", async ({ page }) => {
    await openApp(page, "/settings");
    const min = page.getByRole("slider", { name: "Min" });
    const max = page.getByRole("slider", { name: "Max" });
    await expect(page.getByTestId("memory-summary")).toHaveText("512 MB Min – 2.0 GB Max");
    await expect(min).toHaveAttribute("max", "2048");
    await expect(max).toHaveAttribute("min", "512");

    await slide(min, 4096);
    await expect(page.getByTestId("memory-summary")).toHaveText("2.0 GB Min – 2.0 GB Max");
    await slide(min, 768);
    await expect(page.getByTestId("memory-min")).toHaveText("768 MB");
    // From 768 the Max positions are 768 + k × 512: 16384 is not one of them.
    await slide(max, 16384);
    await expect(page.getByTestId("memory-max")).toHaveText("15.8 GB");
    await expect.poll(async () => JSON.parse((await stored(page))!).state.memoryMaxMb).toBe(16128);
    await slide(max, 1300);
    await expect(page.getByTestId("memory-max")).toHaveText("1.3 GB");
    await expect.poll(async () => JSON.parse((await stored(page))!).state.memoryMaxMb).toBe(1280);
  });

  test("a stored maximum of 16384 reads 16.0 GB; parallelism runs 1 to 32 and shows in the sub-text", async ({ page }) => {
    await openApp(page, "/settings", { settings: { memoryMaxMb: 16384 } });
    await expect(page.getByTestId("memory-max")).toHaveText("16.0 GB");
    const parallel = page.getByRole("slider", { name: "Download parallelism" });
    await expect(page.getByText("Max simultaneous downloads (current: 8)")).toBeVisible();
    for (const [to, shown] of [
      [0, 1],
      [40, 32],
      [12, 12],
    ] as const) {
      await slide(parallel, to);
      await expect(page.getByText(`Max simultaneous downloads (current: ${shown})`)).toBeVisible();
    }
    await page.getByRole("switch", { name: "Close on launch" }).click();
    expect(await stored(page)).toBe(storedSettings({ memoryMaxMb: 16384, downloadConcurrency: 12, closeLauncherOnGameStart: true }));
  });
});

test.describe("Java", () => {
  const list: JavaInstall[] = [javaInstall(17), javaInstall(11)];

  test("rows for 8, 17 and 21 only; two 21s show the first", async ({ page }) => {
    await openApp(page, "/settings", {
      answers: {
        detect_java_installs: [
          ...list,
          javaInstall(21, { vendor: "Eclipse Adoptium", arch: "x64" }),
          javaInstall(21, { vendor: "Azul Zulu", arch: "aarch64" }),
        ],
      },
    });
    await skipJava(page);
    await expect(page.locator("[data-testid^=java-]")).toHaveCount(3);
    await expect(javaRow(page, 21)).toContainText("Eclipse Adoptium · x64");
    await expect(javaRow(page, 21).getByRole("button")).toHaveCount(0);
    await expect(javaRow(page, 8).getByRole("button", { name: "Install" })).toBeVisible();
  });

  test("8 and 21 download at once with their own percentages; failure on its row, success reads the list again", async ({
    page,
    guard,
  }) => {
    guard.allow(/download_java_version Adoptium has no JDK 21/);
    const downloads = heldCalls();
    let detected = list;
    await openApp(page, "/settings", {
      handlers: { download_java_version: downloads.handler, detect_java_installs: () => detected },
    });
    await skipJava(page);
    await expect(javaRow(page, 17).getByRole("button")).toHaveCount(0);
    await javaRow(page, 8).getByRole("button", { name: "Install" }).click();
    await javaRow(page, 21).getByRole("button", { name: "Install" }).click();
    const eight = await downloads.nth(0);
    const twentyOne = await downloads.nth(1);
    expect([eight.args.major, twentyOne.args.major]).toEqual([8, 21]);

    await send(page, String(eight.args.channel), [progress(25, 100)]);
    await send(page, String(twentyOne.args.channel), [progress(3, 4)]);
    await expect(javaRow(page, 8).getByRole("button")).toHaveText("25%");
    await expect(javaRow(page, 21).getByRole("button")).toHaveText("75%");
    await expect(javaRow(page, 8).getByRole("button")).toBeDisabled();
    // Without a total the percentage stays.
    await send(page, String(eight.args.channel), [progress(50, null), progress(60, 0)]);
    await expect(javaRow(page, 8).getByRole("button")).toHaveText("25%");

    twentyOne.refuse("Adoptium has no JDK 21 for this system");
    await expect(javaRow(page, 21)).toContainText("Adoptium has no JDK 21 for this system");
    await expect(javaRow(page, 21).getByRole("button", { name: "Try again" })).toBeEnabled();
    await expect(javaRow(page, 8).getByRole("button")).toHaveText("25%");

    const reads = (await callsOf(page, "detect_java_installs")).length;
    detected = [...list, javaInstall(8, { vendor: "Eclipse Adoptium", arch: "x64" })];
    eight.answer("/fake/Orvikan/java/jdk-8");
    await expect(javaRow(page, 8)).toContainText("Eclipse Adoptium · x64");
    await expect(javaRow(page, 8).getByRole("button")).toHaveCount(0);
    expect((await callsOf(page, "detect_java_installs")).length).toBe(reads + 1);
  });

  test("a failed start-up detection: the page reads its own and shows a failure with a retry", async ({ page, guard }) => {
    guard.allow(/detect_java_installs java search failed/);
    let fail = true;
    await openApp(page, "/settings", {
      handlers: {
        detect_java_installs: () => {
          if (fail) throw "java search failed";
          return list;
        },
      },
    });
    await expect(page.getByTestId("java-detect-error")).toContainText("java search failed");
    await expect(javaRow(page, 8).locator(".animate-spin")).toHaveCount(0);
    fail = false;
    await page.getByTestId("java-detect-error").getByRole("button", { name: "Try again" }).click();
    await expect(page.getByTestId("java-detect-error")).toHaveCount(0);
    await expect(javaRow(page, 8).getByRole("button", { name: "Install" })).toBeVisible();
  });
});

test.describe("accounts and the data directory", () => {
  test("the accounts: switch, sign out, failures at their row, add", async ({ page, guard }) => {
    guard.allow(/set_active_profile Profil nicht gefunden/);
    let listed = [authProfile("a", { username: "Alex", isActive: true }), authProfile("b", { username: "steve" })];
    let refuse: string | null = null;
    await openApp(page, "/settings", {
      failures: { fetch_skin_head: "offline" },
      handlers: {
        list_profiles: () => listed,
        set_active_profile: (args) => {
          if (refuse) throw refuse;
          listed = listed.map((p) => ({ ...p, isActive: p.id === args.profileId }));
          return null;
        },
        logout: (args) => {
          listed = listed.filter((p) => p.id !== args.profileId);
          listed = listed.map((p, i) => ({ ...p, isActive: i === 0 }));
          return null;
        },
      },
    });
    const alex = page.getByTestId("account-a");
    const steve = page.getByTestId("account-b");
    await expect(alex).toContainText("Active");
    await expect(steve.getByTestId("head-initial")).toHaveText("S");
    refuse = "Profil nicht gefunden";
    await steve.getByRole("button", { name: "Set active" }).click();
    await expect(steve).toContainText("Profil nicht gefunden");
    refuse = null;
    await steve.getByRole("button", { name: "Set active" }).click();
    await expect(steve).toContainText("Active");
    await expect(alex.getByRole("button", { name: "Set active" })).toBeVisible();

    await steve.getByRole("button", { name: "Sign out" }).click();
    await expect(steve).toHaveCount(0);
    await expect(alex).toContainText("Active");
    await alex.getByRole("button", { name: "Sign out" }).click();
    await expect(page.getByText("No account signed in.")).toBeVisible();
    await page.getByRole("button", { name: "Add account" }).click();
    await expect(page.getByRole("dialog").getByText("Sign in with Microsoft")).toBeVisible();
  });

  test('the data directory reads "…" until answered; the open button spins while it opens', async ({ page, guard }) => {
    guard.allow(/open_data_dir xdg-open failed/);
    const dir = heldCalls();
    const opened = heldCalls();
    await openApp(page, "/settings", { handlers: { get_data_dir: dir.handler, open_data_dir: opened.handler } });
    await expect(page.getByTestId("data-dir")).toHaveText("…");
    (await dir.nth(0)).answer("/home/player/.local/share/Orvikan");
    await expect(page.getByTestId("data-dir")).toHaveText("/home/player/.local/share/Orvikan");
    const open = page.getByRole("button", { name: "Open", exact: true });
    await open.click();
    await expect(open).toBeDisabled();
    await expect(open.locator(".animate-spin")).toHaveCount(1);
    (await opened.nth(0)).refuse("xdg-open failed");
    await expect(open).toBeEnabled();
    await expect(open.locator(".animate-spin")).toHaveCount(0);
  });
});

screenStates([
  {
    name: "settings-top",
    route: "/settings",
    options: { answers: { list_profiles: [authProfile("a", { username: "Alex", isActive: true })] }, failures: { fetch_skin_head: "offline" } },
  },
  {
    name: "settings-end",
    route: "/settings",
    options: {
      answers: {
        list_profiles: [authProfile("a", { username: "Alex", isActive: true }), authProfile("b", { username: "steve" })],
        detect_java_installs: [javaInstall(17), javaInstall(21)],
      },
      failures: { fetch_skin_head: "offline" },
    },
    show: async (page) => {
      await skipJava(page);
      await page.getByTestId("data-dir").scrollIntoViewIfNeeded();
    },
  },
]);
