// The built page under the in-page fake back-end, fully offline: its files come from the
// build output, and any other request fails the test.
import { expect, test, type Page } from "@playwright/test";
import { readFile } from "node:fs/promises";
import path from "node:path";

const dist = process.env.ORVIKAN_FRONTEND_DIST ?? path.resolve("dist");
const site = "http://orvikan.test";

// Every request of the page: its own files from the build output, anything else refused
// and noted, so a test fails if the page reaches for the network.
let outside: string[] = [];

test.beforeEach(async ({ context }) => {
  outside = [];
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== site) {
      outside.push(url.href);
      return route.abort();
    }
    // Addresses that name no file get the page, as the launcher serves them.
    const file = path.join(dist, url.pathname.startsWith("/assets/") ? url.pathname : "index.html");
    const type = file.endsWith(".js") ? "text/javascript" : file.endsWith(".css") ? "text/css" : "text/html";
    return route.fulfill({ contentType: type, body: await readFile(file) });
  });
  await context.addInitScript(() => {
    window.__ORVIKAN_FAKE_BRIDGE__ = { handlers: { get_data_dir: () => "/fake/Orvikan" } };
  });
});

test.afterEach(() => expect(outside).toEqual([]));

const calls = (page: Page) =>
  page.evaluate(() => window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.calls.map((call) => ({ cmd: call.cmd, args: call.args })));

test("starts, shows the window and the data directory, and opens no context menu", async ({ page }) => {
  await page.goto(`${site}/`);
  await expect(page.getByTestId("data-dir")).toHaveText("/fake/Orvikan");
  expect(await calls(page)).toContainEqual({ cmd: "plugin:window|show", args: { label: "main" } });

  const prevented = await page.evaluate(() => {
    const input = document.createElement("input");
    document.body.append(input);
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    input.dispatchEvent(event);
    return event.defaultPrevented;
  });
  expect(prevented).toBe(true);
});

test("moves between the routes without reloading, and loads any of them directly", async ({ page }) => {
  await page.goto(`${site}/`);
  await page.evaluate(() => ((window as { loadMark?: number }).loadMark = 1));
  await page.getByRole("link", { name: "Library" }).click();
  await expect(page).toHaveURL(`${site}/library`);
  await expect(page.getByRole("link", { name: "Library" })).toHaveAttribute("aria-current", "page");
  await expect(page.getByRole("link", { name: "Home" })).not.toHaveAttribute("aria-current", "page");
  expect(await page.evaluate(() => (window as { loadMark?: number }).loadMark)).toBe(1);

  await page.goto(`${site}/settings`);
  await expect(page.getByRole("link", { name: "Settings" })).toHaveAttribute("aria-current", "page");
});

test("the title bar's buttons drive the current window", async ({ page }) => {
  await page.goto(`${site}/`);
  await expect(page.getByTestId("data-dir")).toHaveText("/fake/Orvikan");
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
  await expect(page.locator("[data-vamon-drag-region]")).toHaveCount(1);
});
