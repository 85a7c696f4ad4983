// The frame around every page, in the built page under the in-page fake back-end.
import type { Page } from "@playwright/test";
import { calls, expect, openApp, site, storedSettings, test } from "./support/app";
import { screenStates } from "./support/screen";

const update = { rid: 7, version: "0.1.0", currentVersion: "0.0.3", date: "2025-06-01T00:00:00Z", body: "Fixes" };

// The settings store of the page, as the page holds it.
const settingsOf = (page: Page) =>
  page.evaluate(() => window.__ORVIKAN_FAKE_BRIDGE__!.stores!.settings!.getState() as Record<string, unknown>);
const updateSettings = (page: Page, changes: Record<string, unknown>) =>
  page.evaluate((changes) => window.__ORVIKAN_FAKE_BRIDGE__!.stores!.settings!.setState(changes), changes);

test.describe("routes", () => {
  test("every route renders under the frame, without reloading the page between them", async ({ page }) => {
    await openApp(page, "/");
    await page.evaluate(() => ((window as { loadMark?: number }).loadMark = 1));
    for (const [name, route] of [
      ["Library", "/library"],
      ["Browse", "/browse"],
      ["Settings", "/settings"],
      ["Home", "/"],
    ] as const) {
      await page.getByRole("navigation").getByRole("link", { name }).click();
      await expect(page).toHaveURL(`${site}${route}`);
      await expect(page.locator(`[data-page="${route}"]`)).toBeVisible();
      await expect(page.getByRole("navigation").getByRole("link", { name })).toHaveAttribute("aria-current", "page");
    }
    expect(await page.evaluate(() => (window as { loadMark?: number }).loadMark)).toBe(1);
  });

  test("a reload keeps the page; Library is selected there, Home only on /", async ({ page }) => {
    await openApp(page, "/library");
    await page.reload();
    await expect(page.locator("[data-page]")).toHaveAttribute("data-page", "/library");
    await expect(page.getByRole("navigation").getByRole("link", { name: "Library" })).toHaveAttribute("aria-current", "page");
    await expect(page.getByRole("navigation").getByRole("link", { name: "Home" })).not.toHaveAttribute("aria-current", "page");
    await page.getByRole("navigation").getByRole("link", { name: "Home" }).click();
    await expect(page.getByRole("navigation").getByRole("link", { name: "Home" })).toHaveAttribute("aria-current", "page");
    await expect(page.getByRole("navigation").getByRole("link", { name: "Library" })).not.toHaveAttribute("aria-current", "page");
  });
});

test.describe("settings", () => {
  test("a collapsed rail survives a reload in the exact stored form, its labels as hover titles", async ({ page }) => {
    // Storing the detected runtimes would write the settings too.
    await openApp(page, "/", { pending: ["detect_java_installs"] });
    const rail = page.getByRole("navigation");
    await expect(rail).toHaveCSS("width", "180px");
    expect(await page.evaluate(() => localStorage.getItem("orvik-settings"))).toBeNull();

    await page.getByRole("button", { name: "Collapse sidebar" }).click();
    expect(await page.evaluate(() => localStorage.getItem("orvik-settings"))).toBe(
      '{"state":{"theme":"dark","language":"en","sidebarExpanded":false,"memoryMinMb":512,"memoryMaxMb":2048,' +
        '"downloadConcurrency":8,"closeLauncherOnGameStart":false,"keepLauncherOpen":true},"version":0}',
    );
    await page.reload();
    await expect(rail).toHaveCSS("width", "56px");
    for (const label of ["Home", "Library", "Browse", "Settings"]) {
      const link = page.getByRole("navigation").getByRole("link", { name: label });
      await expect(link).toHaveAttribute("title", label);
      await expect(link).not.toContainText(label);
    }
    await expect(page.getByRole("button", { name: "Sign in" })).not.toContainText("Sign in");
    await page.getByRole("button", { name: "Expand sidebar" }).click();
    await expect(rail).toHaveCSS("width", "180px");
    await expect(page.getByRole("navigation").getByRole("link", { name: "Library" })).toContainText("Library");
    await expect(page.getByRole("navigation").getByRole("link", { name: "Library" })).not.toHaveAttribute("title");
  });

  test("a stored German, light setting shows after a reload", async ({ page }) => {
    await openApp(page, "/library", { settings: { language: "de", theme: "light" } });
    await page.reload();
    await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
    await expect(page.locator("html")).toHaveAttribute("lang", "de");
    await expect(page.getByRole("navigation").getByRole("link", { name: "Bibliothek" })).toHaveAttribute("aria-current", "page");
    await expect(page.getByRole("button", { name: "Sidebar einklappen" })).toBeVisible();
    await expect(page.locator("body")).toHaveCSS("background-color", "rgb(246, 247, 249)");
  });

  test("the system theme follows the colour scheme, and stops once set to light", async ({ page }) => {
    await page.emulateMedia({ colorScheme: "dark" });
    await openApp(page, "/", { settings: { theme: "system" } });
    const root = page.locator("html");
    await expect(root).toHaveAttribute("data-theme", "dark");
    await page.emulateMedia({ colorScheme: "light" });
    await expect(root).toHaveAttribute("data-theme", "light");
    await page.emulateMedia({ colorScheme: "dark" });
    await expect(root).toHaveAttribute("data-theme", "dark");

    await updateSettings(page, { theme: "light" });
    await expect(root).toHaveAttribute("data-theme", "light");
    await page.emulateMedia({ colorScheme: "light" });
    await page.emulateMedia({ colorScheme: "dark" });
    await expect(root).toHaveAttribute("data-theme", "light");
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("orvik-settings")))!).state.theme).toBe("light");
  });

  test("an unreadable stored value starts with the defaults and is overwritten at the first change", async ({ page }) => {
    await openApp(page, "/", { storage: { "orvik-settings": "{broken" } });
    await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
    await expect(page.getByRole("navigation").getByRole("link", { name: "Library" })).toContainText("Library");
    await page.getByRole("button", { name: "Collapse sidebar" }).click();
    expect(await page.evaluate(() => localStorage.getItem("orvik-settings"))).toBe(
      storedSettings({ sidebarExpanded: false }),
    );
  });
});

test.describe("title bar", () => {
  test("its buttons drive the current window labelled main; the bar drags, its buttons do not", async ({ page }) => {
    await openApp(page, "/", { answers: { "plugin:updater|check": update } });
    await page.getByRole("button", { name: "Minimize" }).click();
    await page.getByRole("button", { name: "Maximize" }).click();
    await page.getByRole("button", { name: "Close" }).click();
    const windowCalls = (await calls(page)).filter((call) => call.cmd.startsWith("plugin:window|"));
    expect(windowCalls).toEqual([
      { cmd: "plugin:window|show", args: { label: "main" } },
      { cmd: "plugin:window|minimize", args: { label: "main" } },
      { cmd: "plugin:window|toggle_maximize", args: { label: "main" } },
      { cmd: "plugin:window|close", args: { label: "main" } },
    ]);

    // The shell starts a drag only on a press whose target itself carries the attribute.
    const regions = page.locator("[data-vamon-drag-region]");
    await expect(regions).toHaveCount(1);
    await expect(regions).toHaveJSProperty("tagName", "HEADER");
    const pressed = async (x: number, y: number) =>
      page.evaluate(([x, y]) => document.elementFromPoint(x!, y!)?.hasAttribute("data-vamon-drag-region"), [x, y]);
    const name = (await page.getByText("Orvikan", { exact: true }).boundingBox())!;
    expect(await pressed(name.x + name.width / 2, name.y + name.height / 2)).toBe(true);
    for (const button of await regions.getByRole("button").all()) {
      const box = (await button.boundingBox())!;
      expect(await pressed(box.x + box.width / 2, box.y + box.height / 2)).toBe(false);
    }
  });

  test("without any shell the window buttons are drawn and do nothing", async ({ page, guard }) => {
    // Outside the shell every command fails; the loads the frame starts say so in the console.
    guard.allow(/^(loadProfiles|load instances) The launcher's back-end is not available here$/);
    await page.clock.setFixedTime(new Date("2025-06-15T12:00:00Z"));
    await page.goto(`${site}/`);
    await expect(page.locator("[data-page]")).toHaveCount(1);
    for (const name of ["Minimize", "Maximize", "Close"]) await page.getByRole("button", { name }).click();
    await expect(page.getByRole("button", { name: "Close" })).toBeVisible();
  });

  test("an update found at start shows the button with the new version as its hover title", async ({ page }) => {
    await openApp(page, "/", { answers: { "plugin:updater|check": update } });
    const pill = page.getByRole("button", { name: "Update available" });
    await expect(pill).toHaveAttribute("title", "Version 0.1.0 is available");
    await expect(pill).not.toHaveAttribute("data-vamon-drag-region");
    await updateSettings(page, { language: "de" });
    await expect(page.getByRole("button", { name: "Update verfügbar" })).toHaveAttribute(
      "title",
      "Version 0.1.0 ist verfügbar",
    );
  });

  test("a failed update check shows nothing", async ({ page }) => {
    let checks = 0;
    await openApp(page, "/", {
      handlers: {
        "plugin:updater|check": () => {
          checks++;
          throw "Self-update is not configured in this build";
        },
      },
    });
    await expect(page.getByRole("button", { name: "Minimize" })).toBeVisible();
    await expect.poll(() => checks).toBe(1);
    await expect(page.getByRole("button", { name: "Update available" })).toHaveCount(0);
  });
});

test.describe("start-up", () => {
  test("shows the window at once and detects the Java runtimes once per start", async ({ page }) => {
    // Every major the launcher needs, so no dialog covers the rail.
    const installs = [8, 11, 17, 21].map((major) => ({
      path: `/j/${major}/bin/java`,
      majorVersion: major,
      vendor: "Eclipse Adoptium",
      arch: "x64",
    }));
    let detections = 0;
    await openApp(page, "/", {
      handlers: {
        detect_java_installs: () => {
          detections++;
          return installs;
        },
      },
    });
    await expect.poll(async () => (await settingsOf(page)).javaInstallsLoaded).toBe(true);
    expect((await settingsOf(page)).javaInstalls).toEqual(installs);
    for (const name of ["Library", "Settings", "Home"]) await page.getByRole("navigation").getByRole("link", { name }).click();
    await expect(page.getByRole("navigation").getByRole("link", { name: "Home" })).toHaveAttribute("aria-current", "page");

    const made = (await calls(page)).map((call) => call.cmd);
    expect(made[0]).toBe("plugin:window|show");
    expect(detections).toBe(1);
    expect(made.filter((cmd) => cmd === "plugin:updater|check")).toHaveLength(1);
    // The rail's account slot reads the accounts once; the Settings page once more.
    expect(made.filter((cmd) => cmd === "list_profiles")).toHaveLength(2);

    // Each start of the application detects again.
    await page.reload();
    await expect.poll(() => detections).toBe(2);
  });

  test("a right-click opens no menu anywhere, in text fields neither", async ({ page }) => {
    await openApp(page, "/");
    const opened = await page.evaluate(() => {
      const field = document.createElement("input");
      document.querySelector("[data-page]")!.append(field);
      const targets = [field, document.querySelector("header")!, document.querySelector("nav")!, document.body];
      return targets.map((target) => {
        const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 });
        target.dispatchEvent(event);
        return !event.defaultPrevented;
      });
    });
    expect(opened).toEqual([false, false, false, false]);
  });
});

test.describe("keyboard", () => {
  test("Tab follows the visual order and every control shows its focus ring", async ({ page }) => {
    await openApp(page, "/library", { answers: { "plugin:updater|check": update } });
    await expect(page.getByRole("button", { name: "Update available" })).toBeVisible();
    const order: string[] = [];
    for (let i = 0; i < 10; i++) {
      await page.keyboard.press("Tab");
      const focused = await page.evaluate(() => {
        const element = document.activeElement as HTMLElement;
        const style = getComputedStyle(element);
        return {
          name: element.title || element.textContent?.trim() || "",
          ring: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0,
        };
      });
      expect(focused.ring, `focus ring on ${focused.name}`).toBe(true);
      order.push(focused.name);
    }
    expect(order).toEqual([
      "Version 0.1.0 is available",
      "Minimize",
      "Maximize",
      "Close",
      "Home",
      "Library",
      "Browse",
      "Settings",
      "Sign in",
      "Collapse sidebar",
    ]);
  });
});

screenStates([
  {
    name: "frame",
    route: "/library",
    options: { answers: { "plugin:updater|check": update } },
    show: (page) => expect(page.getByRole("button", { name: /Update/ })).toBeVisible(),
  },
  { name: "frame-collapsed", route: "/browse", options: { settings: { sidebarExpanded: false } } },
]);
