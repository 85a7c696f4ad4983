// Signing in with a device code, and the account button and menu, under the fake back-end.
import type { Page } from "@playwright/test";
import { readFile } from "node:fs/promises";
import path from "node:path";
import type { AuthProfile, DeviceCodeInfo } from "../src/bindings";
import { authProfile } from "../src/testing/records";
import { calls, expect, FIXED_NOW, heldCalls, openApp, test, type OpenOptions } from "./support/app";
import { screenStates } from "./support/screen";

const code = (userCode: string, changes: Partial<DeviceCodeInfo> = {}): DeviceCodeInfo => ({
  deviceCode: `device-${userCode}`,
  userCode,
  verificationUri: "https://www.microsoft.com/link",
  expiresIn: 900,
  interval: 5,
  message: "",
  ...changes,
});

const dialog = (page: Page) => page.getByRole("dialog");
const accountButton = (page: Page) => page.getByRole("navigation").getByRole("button", { name: /^(Sign in|Anmelden|Player.*)$/ });
const menu = (page: Page) => page.getByRole("menu");
const modalOpen = (page: Page) =>
  page.evaluate(() => (window.__ORVIKAN_FAKE_BRIDGE__!.stores!.auth!.getState() as { modalOpen: boolean }).modalOpen);
const callsOf = async (page: Page, cmd: string) => (await calls(page)).filter((call) => call.cmd === cmd);


// The app on a clock that moves only when the test moves it.
async function openPaused(page: Page, options: OpenOptions) {
  await page.clock.install({ time: FIXED_NOW });
  await openApp(page, "/", { now: null, ...options });
  await page.clock.pauseAt(new Date(FIXED_NOW.getTime() + 60_000));
}

async function headPicture(): Promise<string> {
  return `data:image/png;base64,${(await readFile(path.resolve("e2e/support/picture.png"))).toString("base64")}`;
}

// The accounts' avatar addresses get a picture.
test.beforeEach(async ({ context }) => {
  const body = await readFile(path.resolve("e2e/support/picture.png"));
  await context.route("https://mc-heads.net/**", (route) => route.fulfill({ contentType: "image/png", body }));
});

test.describe("signing in", () => {
  test("the code is shown and copied, the page opened, polls come a period after each answer, and completion signs in", async ({
    page,
  }) => {
    const polls = heldCalls();
    const added = authProfile("new", { username: "Neuer", isActive: true });
    await openPaused(page, {
      answers: { start_auth: code("YZMYLD4K"), "plugin:shell|open": null, list_profiles: [authProfile("old", { isActive: true })] },
      handlers: { poll_auth: polls.handler },
    });
    await page.getByRole("navigation").getByRole("button", { name: "Playerold" }).click();
    await menu(page).getByRole("menuitem", { name: "Add account" }).click();
    await dialog(page).getByRole("button", { name: "Sign In" }).click();
    await expect(dialog(page).getByTestId("user-code")).toHaveText("YZMYLD4K");

    await dialog(page).getByRole("button", { name: "Copy code" }).click();
    await page.evaluate(() => {
      const field = document.createElement("textarea");
      field.id = "pasted";
      document.body.append(field);
      field.focus();
    });
    await page.keyboard.press("Control+V");
    await expect(page.locator("#pasted")).toHaveValue("YZMYLD4K");
    await page.evaluate(() => document.getElementById("pasted")!.remove());

    await dialog(page).getByRole("button", { name: "Open microsoft.com/link" }).click();
    await expect.poll(() => callsOf(page, "plugin:shell|open")).toEqual([
      { cmd: "plugin:shell|open", args: { path: "https://www.microsoft.com/link" } },
    ]);

    // An interval of 5 s: the first poll 6 s after the code shows.
    await page.clock.runFor(5_999);
    expect(polls.waiting).toHaveLength(0);
    await page.clock.runFor(1);
    expect((await polls.nth(0)).args).toEqual({ deviceCode: "device-YZMYLD4K" });
    // An answer 10 s late: no poll meanwhile, the next one 6 s after it.
    await page.clock.runFor(10_000);
    expect(polls.waiting).toHaveLength(1);
    polls.waiting[0]!.answer({ status: "pending" });
    await expect(dialog(page).getByText("Waiting for sign in…")).toBeVisible();
    await page.clock.runFor(5_999);
    expect(polls.waiting).toHaveLength(1);
    await page.clock.runFor(1);
    (await polls.nth(1)).answer({ status: "complete", profile: added });

    await expect.poll(() => modalOpen(page)).toBe(false);
    await page.clock.runFor(60_000);
    expect(polls.waiting).toHaveLength(2);
    await page.getByRole("navigation").getByRole("button", { name: "Neuer" }).click();
    await expect(menu(page).getByRole("menuitem")).toHaveText(["Playerold", "NeuerActive", "Add account", "Sign out"]);
  });

  test("closing while waiting stops the polls; opening again starts over", async ({ page }) => {
    await openPaused(page, { answers: { start_auth: code("FIRST"), poll_auth: { status: "pending" } } });
    await accountButton(page).click();
    await dialog(page).getByRole("button", { name: "Sign In" }).click();
    await expect(dialog(page).getByTestId("user-code")).toHaveText("FIRST");
    await page.clock.runFor(6_000);
    await expect.poll(async () => (await callsOf(page, "poll_auth")).length).toBe(1);
    await dialog(page).getByRole("button", { name: "Close" }).click();
    await expect.poll(() => modalOpen(page)).toBe(false);
    await page.clock.runFor(60_000);
    expect(await callsOf(page, "poll_auth")).toHaveLength(1);

    await accountButton(page).click();
    await expect(dialog(page).getByRole("button", { name: "Sign In" })).toBeVisible();
    await expect(dialog(page).getByTestId("user-code")).toHaveCount(0);
  });

  test("an expired code shows the back-end's text; retry gets a new code", async ({ page }) => {
    const codes = [code("FIRST"), code("SECOND")];
    await openPaused(page, {
      answers: { poll_auth: { status: "error", message: "Device code expired" } },
      handlers: { start_auth: () => codes.shift() },
    });
    await accountButton(page).click();
    await dialog(page).getByRole("button", { name: "Sign In" }).click();
    await expect(dialog(page).getByTestId("user-code")).toHaveText("FIRST");
    await page.clock.runFor(6_000);
    await expect(dialog(page).getByText("Device code expired")).toBeVisible();
    await page.clock.runFor(60_000);
    expect(await callsOf(page, "poll_auth")).toHaveLength(1);
    await dialog(page).getByRole("button", { name: "Try again" }).click();
    await expect(dialog(page).getByTestId("user-code")).toHaveText("SECOND");
  });

  for (const address of ["http://www.microsoft.com/link", "javascript:alert(1)", "not an address"]) {
    test(`the address ${address} is shown to copy, never opened`, async ({ page }) => {
      await openApp(page, "/", {
        answers: { start_auth: code("CODE", { verificationUri: address }), poll_auth: { status: "pending" }, "plugin:shell|open": null },
      });
      await accountButton(page).click();
      await dialog(page).getByRole("button", { name: "Sign In" }).click();
      await expect(dialog(page).getByTestId("verification-address")).toHaveText(address);
      await expect(dialog(page).getByRole("button", { name: "Open microsoft.com/link" })).toHaveCount(0);
      expect(await callsOf(page, "plugin:shell|open")).toEqual([]);
    });
  }

  test("a page the shell cannot open is shown as text, not opened in the app; Tab reaches copy and open", async ({ page, guard }) => {
    guard.allow(/open sign-in page no browser/);
    await openApp(page, "/", {
      answers: { start_auth: code("CODE"), poll_auth: { status: "pending" } },
      failures: { "plugin:shell|open": "no browser" },
    });
    await accountButton(page).click();
    await dialog(page).getByRole("button", { name: "Sign In" }).click();
    await expect(dialog(page).getByTestId("user-code")).toHaveText("CODE");
    const seen: string[] = [];
    for (let step = 0; step < 3; step++) {
      await page.keyboard.press("Tab");
      seen.push(await page.evaluate(() => document.activeElement?.getAttribute("title") ?? document.activeElement?.textContent ?? ""));
    }
    expect(seen).toEqual(expect.arrayContaining(["Copy code", "Open microsoft.com/link"]));
    const pages = page.context().pages().length;
    await dialog(page).getByRole("button", { name: "Open microsoft.com/link" }).click();
    await expect(dialog(page).getByTestId("verification-address")).toHaveText("https://www.microsoft.com/link");
    expect(page.context().pages()).toHaveLength(pages);
  });
});

test.describe("the account button and menu", () => {
  const two = (): AuthProfile[] => [authProfile("a", { username: "Alex", isActive: true }), authProfile("b", { username: "Steve" })];

  test("with no account it opens the sign-in dialog; with one the menu, closed by a second click or a press outside", async ({
    page,
  }) => {
    await openApp(page, "/");
    await expect(accountButton(page)).toHaveAttribute("title", "Sign in");
    await accountButton(page).click();
    await expect(dialog(page).getByText("Sign in with Microsoft")).toBeVisible();
    await expect(menu(page)).toHaveCount(0);

    const other = await page.context().newPage();
    await openApp(other, "/", { answers: { list_profiles: [authProfile("a", { username: "Alex", isActive: true })] } });
    const button = other.getByRole("navigation").getByRole("button", { name: "Alex" });
    await button.click();
    await expect(menu(other)).toBeVisible();
    await expect(dialog(other)).toHaveCount(0);
    await button.click();
    await expect(menu(other)).toHaveCount(0);
    await button.click();
    await other.locator("main").click({ position: { x: 400, y: 300 } });
    await expect(menu(other)).toHaveCount(0);
  });

  test("switching makes the chosen account active and closes the menu at once", async ({ page }) => {
    const switched = heldCalls();
    await openApp(page, "/", { answers: { list_profiles: two() }, handlers: { set_active_profile: switched.handler } });
    await page.getByRole("navigation").getByRole("button", { name: "Alex" }).click();
    await menu(page).getByRole("menuitem", { name: "Steve" }).click();
    await expect(menu(page)).toHaveCount(0);
    (await switched.nth(0)).answer(null);
    expect(switched.waiting[0]!.args).toEqual({ profileId: "b" });
    await page.getByRole("navigation").getByRole("button", { name: "Steve" }).click();
    await expect(menu(page).getByRole("menuitem")).toHaveText(["Alex", "SteveActive", "Add account", "Sign out"]);
  });

  test("signing out of the active account shows the remaining one active; of the only one, the sign-in icon and label", async ({
    page,
  }) => {
    let listed = two();
    await openApp(page, "/", {
      settings: { sidebarExpanded: true },
      answers: { logout: null },
      handlers: { list_profiles: () => listed },
    });
    await page.getByRole("navigation").getByRole("button", { name: "Alex" }).click();
    // The back-end makes the next account active.
    listed = [authProfile("b", { username: "Steve", isActive: true })];
    await menu(page).getByRole("menuitem", { name: "Sign out" }).click();
    await expect(menu(page)).toHaveCount(0);
    const steve = page.getByRole("navigation").getByRole("button", { name: "Steve" });
    await expect(steve).toContainText("Steve");
    await steve.click();
    await expect(menu(page).getByRole("menuitem")).toHaveText(["SteveActive", "Add account", "Sign out"]);

    listed = [];
    await menu(page).getByRole("menuitem", { name: "Sign out" }).click();
    await expect(menu(page)).toHaveCount(0);
    await expect(accountButton(page)).toHaveText("Sign in");
    await expect(accountButton(page).locator("svg")).toHaveCount(1);
  });

  for (const [username, initial] of [
    ["alex", "A"],
    ["", "?"],
    ["élan", "É"],
  ] as const) {
    test(`a head that cannot be fetched shows "${initial}" for "${username}"`, async ({ page }) => {
      await openApp(page, "/", {
        answers: { list_profiles: [authProfile("a", { username, isActive: true })] },
        failures: { fetch_skin_head: "skin server unreachable" },
      });
      await expect(page.getByRole("navigation").getByTestId("head-initial")).toHaveText(initial);
    });
  }

  test("the head is the back-end's picture; an avatar that does not load is a grey square", async ({ page, guard }) => {
    guard.allow(/404/);
    await page.route("https://mc-heads.net/**", (route) => route.fulfill({ status: 404, body: "" }));
    const head = await headPicture();
    await openApp(page, "/", { answers: { list_profiles: two(), fetch_skin_head: head } });
    await expect(page.getByRole("navigation").locator("img")).toHaveAttribute("src", head);
    expect((await callsOf(page, "fetch_skin_head"))[0]!.args).toEqual({ uuid: two()[0]!.mcUuid });
    await page.getByRole("navigation").getByRole("button", { name: "Alex" }).click();
    await expect(menu(page).getByTestId("avatar-failed")).toHaveCount(2);
  });
});

async function showCode(page: Page) {
  await accountButton(page).click();
  await dialog(page).getByRole("button", { name: /Sign In|Anmelden/ }).click();
  await expect(dialog(page).getByTestId("user-code")).toBeVisible();
}

screenStates([
  { name: "sign-in-idle", route: "/", show: (page) => accountButton(page).click() },
  {
    name: "sign-in-connecting",
    route: "/",
    options: { pending: ["start_auth"] },
    show: async (page) => {
      await accountButton(page).click();
      await dialog(page).getByRole("button", { name: /Sign In|Anmelden/ }).click();
    },
  },
  { name: "sign-in-code", route: "/", options: { answers: { start_auth: code("YZMYLD4K") }, pending: ["poll_auth"] }, show: showCode },
  {
    name: "sign-in-error",
    route: "/",
    options: { failures: { start_auth: "Microsoft sign-in is not configured in this build" } },
    show: async (page) => {
      await accountButton(page).click();
      await dialog(page).getByRole("button", { name: /Sign In|Anmelden/ }).click();
      await expect(dialog(page).getByText("Microsoft sign-in is not configured in this build")).toBeVisible();
    },
  },
  {
    name: "account-menu",
    route: "/",
    options: {
      answers: {
        list_profiles: [authProfile("a", { username: "Alex", isActive: true }), authProfile("b", { username: "Steve" })],
      },
      failures: { fetch_skin_head: "offline" },
    },
    prepare: async (page) => {
      const body = await readFile(path.resolve("e2e/support/picture.png"));
      await page.route("https://mc-heads.net/**", (route) => route.fulfill({ contentType: "image/png", body }));
    },
    show: async (page) => {
      await page.getByRole("navigation").getByRole("button", { name: "Alex" }).click();
      await expect(menu(page)).toBeVisible();
    },
  },
]);
