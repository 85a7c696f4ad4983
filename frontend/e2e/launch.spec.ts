// Starting and stopping games from the Library and the log panel, under the fake back-end.
import type { Page } from "@playwright/test";
import { instanceRecord as instance } from "../src/testing/records";
import { expect, openApp, test } from "./support/app";
import { emit, gameLaunches, installRecord, instanceState, logLines, send } from "./support/game";

const alpha = instance("a", { name: "Alpha", playtimeSeconds: 0 });
const beta = instance("b", { name: "Beta", loader: "fabric" });
const HASH = "b7a1e2c3d4e5f60718293a4b5c6d7e8f90a1b2c3";

// The Library with two instances whose launches the test answers.
async function library(page: Page, options: { list?: () => unknown[] } = {}) {
  const game = gameLaunches();
  let list = options.list ?? (() => [alpha, beta]);
  await openApp(page, "/library", {
    handlers: {
      list_instances: () => list(),
      launch_instance_by_id: game.handler,
    },
  });
  return { game, setList: (next: () => unknown[]) => (list = next) };
}

const card = (page: Page, name: string) => page.getByRole("article", { name, exact: true });
const panel = (page: Page) => page.getByRole("region", { name: "Game log" });
const strip = (page: Page) => page.getByTestId("install-progress");
const rows = (page: Page) => page.getByTestId("log-lines").locator("[data-source]");

test.describe("the install", () => {
  test("counts distinct addresses, writes a line per downloaded file, none for assets, a red one for a failure", async ({ page }) => {
    const { game } = await library(page);
    await card(page, "Alpha").getByRole("button", { name: "Play" }).click();
    await expect(panel(page)).toContainText("Game log — Alpha");
    await expect(strip(page)).toContainText("Installing");
    await expect(strip(page)).toContainText("…");
    await expect(panel(page)).toContainText("Waiting for output");
    const launch = await game.nth(0);
    expect(launch.instanceId).toBe("a");

    const lib = "https://libraries.minecraft.net/org/lwjgl/lwjgl-3.3.3.jar";
    await send(page, launch.installChannel, [
      installRecord(lib, "/d/libraries/org/lwjgl/lwjgl-3.3.3.jar", { status: "queued" }),
      installRecord(lib, "/d/libraries/org/lwjgl/lwjgl-3.3.3.jar", { status: "downloading" }),
      installRecord(lib, "/d/libraries/org/lwjgl/lwjgl-3.3.3.jar", { status: "verifying" }),
      installRecord(`https://resources.download.minecraft.net/b7/${HASH}`, `/d/assets/objects/b7/${HASH}`, { status: "queued" }),
      installRecord("https://x/broken.jar", "C:\\Orvikan\\libraries\\broken.jar", { status: "queued" }),
    ]);
    await expect(strip(page)).toContainText("0 / 3");
    await send(page, launch.installChannel, [
      installRecord(lib, "/d/libraries/org/lwjgl/lwjgl-3.3.3.jar", { status: "complete" }),
      installRecord(`https://resources.download.minecraft.net/b7/${HASH}`, `/d/assets/objects/b7/${HASH}`, { status: "complete" }),
      installRecord("https://x/broken.jar", "C:\\Orvikan\\libraries\\broken.jar", { status: "failed", reason: "SHA-1 mismatch" }),
    ]);
    await expect(strip(page)).toContainText("2 / 3");
    await expect(strip(page).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "67");
    await expect(rows(page)).toHaveText(["[Install] lwjgl-3.3.3.jar ✓", "[Install] Fehler: broken.jar — SHA-1 mismatch"]);
    await expect(rows(page).nth(0).locator("span").first()).not.toHaveCSS("color", "oklch(0.704 0.191 22.216)");
    await expect(rows(page).nth(1).locator("span").first()).toHaveCSS("color", "oklch(0.704 0.191 22.216)");
    // Still launching after the pages reload the list, whose running games do not name it yet.
    await expect(card(page, "Alpha").getByRole("button", { name: "Launching…" })).toBeDisabled();
    await page.getByRole("link", { name: "Home" }).click();
    await expect(page.getByRole("listitem").filter({ hasText: "Alpha" }).getByRole("button", { name: "Launching…" })).toBeDisabled();
    await page.getByRole("link", { name: "Library" }).click();
    await expect(card(page, "Alpha").getByRole("button", { name: "Launching…" })).toBeDisabled();
    await expect(strip(page)).toContainText("2 / 3");
    launch.answer(1);
    await expect(card(page, "Alpha").getByRole("button", { name: "Stop" })).toBeEnabled();
  });

  test("all files present fill the bar with no line before the launch, which shows 100%", async ({ page }) => {
    const { game } = await library(page);
    await card(page, "Alpha").getByRole("button", { name: "Play" }).click();
    const launch = await game.nth(0);
    const files = ["client.jar", "lwjgl.jar", "log4j.jar"].map((name) => `https://x/${name}`);
    await send(page, launch.installChannel, files.map((url) => installRecord(url, `/d/${url.slice(9)}`, { status: "queued" })));
    await send(page, launch.installChannel, files.map((url) => installRecord(url, `/d/${url.slice(9)}`, { status: "skipped" })));
    await expect(strip(page)).toContainText("Installing");
    await expect(strip(page)).toContainText("3 / 3");
    await expect(strip(page).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "100");
    await expect(rows(page)).toHaveCount(0);

    launch.answer(4242);
    await expect(strip(page)).toContainText("Starting game");
    await expect(strip(page)).toContainText("100%");
    await expect(strip(page).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "100");
    await expect(rows(page)).toHaveCount(0);
  });
});

test.describe("the log", () => {
  test("folds equal lines of one stream, keeps markup as text, and copies every kept line unfolded", async ({ page }) => {
    const { game } = await library(page);
    await card(page, "Alpha").getByRole("button", { name: "Play" }).click();
    const launch = await game.nth(0);
    launch.answer(1);
    await send(page, launch.logChannel, [
      ...logLines(["[Render thread/WARN]: Missing sound", "[Render thread/WARN]: Missing sound", "[Render thread/WARN]: Missing sound"]),
      { source: "stdout", line: "Same text" },
      { source: "stderr", line: "Same text" },
      { source: "stdout", line: '<img src=x onerror="window.injected=1"><b>bold</b>' },
    ]);
    await expect(rows(page)).toHaveCount(4);
    await expect(rows(page).nth(0)).toHaveText("[Render thread/WARN]: Missing sound×3");
    await expect(rows(page).nth(1)).toHaveText("Same text");
    await expect(rows(page).nth(2)).toHaveText("Same text");
    await expect(rows(page).nth(2)).toHaveAttribute("data-source", "stderr");
    await expect(rows(page).nth(3)).toHaveText('<img src=x onerror="window.injected=1"><b>bold</b>');
    await expect(panel(page).locator("img, b")).toHaveCount(0);
    expect(await page.evaluate(() => (window as { injected?: number }).injected)).toBeUndefined();

    await panel(page).getByRole("button", { name: "Copy all" }).click();
    // The page is no secure context, so no clipboard reading: paste into a field of the test's.
    await page.evaluate(() => {
      const field = document.createElement("textarea");
      field.id = "pasted";
      document.body.append(field);
      field.focus();
    });
    await page.keyboard.press("Control+V");
    await expect(page.locator("#pasted")).toHaveValue(
        [
          "[Render thread/WARN]: Missing sound",
          "[Render thread/WARN]: Missing sound",
          "[Render thread/WARN]: Missing sound",
          "Same text",
          "Same text",
          '<img src=x onerror="window.injected=1"><b>bold</b>',
        ].join("\n"),
      );

    await panel(page).getByRole("button", { name: "Clear" }).click();
    await expect(rows(page)).toHaveCount(0);
    await expect(panel(page)).toContainText("Waiting for output");
  });

  test("the 501st line drops the first and the view follows the end; scrolled up, the first kept lines are drawn", async ({ page }) => {
    const { game } = await library(page);
    await card(page, "Alpha").getByRole("button", { name: "Play" }).click();
    const launch = await game.nth(0);
    launch.answer(1);
    await send(page, launch.logChannel, logLines(Array.from({ length: 500 }, (_, i) => `line ${i + 1}`)));
    await expect(rows(page).last()).toHaveText("line 500");
    await expect(rows(page).last()).toBeInViewport();
    // Only the rows near the view and the newest hold their text.
    expect(await rows(page).count()).toBeLessThan(200);
    await send(page, launch.logChannel, logLines(["line 501"]));
    await expect(rows(page).last()).toHaveText("line 501");
    await expect(rows(page).last()).toBeInViewport();
    expect((await instanceState(page)).logs.a).toHaveLength(500);

    await page.getByTestId("log-lines").evaluate((view) => view.scrollTo({ top: 0 }));
    await expect(rows(page).first()).toHaveText("line 2");
    await expect(rows(page).first()).toBeInViewport();
    await page.getByTestId("log-lines").evaluate((view) => view.scrollTo({ top: view.scrollHeight / 2 }));
    await expect(rows(page).filter({ hasText: /^line 250$/ })).toHaveCount(1);
  });
});

test.describe("the game's end", () => {
  test("a stop of another instance changes nothing; this one's brings Play back with the new play time", async ({ page }) => {
    const { game, setList } = await library(page);
    await card(page, "Alpha").getByRole("button", { name: "Play" }).click();
    const launch = await game.nth(0);
    launch.answer(1);
    await expect(strip(page)).toContainText("100%");
    await send(page, launch.logChannel, logLines(["Stopping!"]));

    await emit(page, "instance-stopped", "b");
    await expect(card(page, "Alpha").getByRole("button", { name: "Stop" })).toBeVisible();
    await expect(strip(page)).toBeVisible();

    setList(() => [{ ...alpha, playtimeSeconds: 3660, lastPlayed: "2025-06-15T11:59:00Z" }, beta]);
    await emit(page, "instance-stopped", "a");
    await expect(card(page, "Alpha").getByRole("button", { name: "Play" })).toBeEnabled();
    await expect(card(page, "Alpha")).toContainText("1h 1m played");
    await expect(strip(page)).toHaveCount(0);
    // The panel keeps the final output.
    await expect(rows(page)).toHaveText(["Stopping!"]);
  });

  test("a game that ends before the launch answers leaves no progress", async ({ page }) => {
    const { game } = await library(page);
    await card(page, "Alpha").getByRole("button", { name: "Play" }).click();
    const launch = await game.nth(0);
    await send(page, launch.installChannel, [installRecord("https://x/a.jar", "/d/a.jar", { status: "skipped" })]);
    await expect(strip(page)).toContainText("1 / 1");
    await emit(page, "instance-stopped", "a");
    await expect(strip(page)).toHaveCount(0);
    launch.answer(1);
    await expect(card(page, "Alpha").getByRole("button", { name: "Play" })).toBeEnabled();
    await expect(strip(page)).toHaveCount(0);
    expect((await instanceState(page)).installProgress.a ?? null).toBeNull();
  });

  test("stop kills the game; a failed stop shows the back-end's text on the card", async ({ page, guard }) => {
    guard.allow(/^kill Instance is not running$/);
    const game = gameLaunches();
    let kill: () => unknown = () => null;
    await openApp(page, "/library", {
      answers: { list_instances: [alpha] },
      handlers: { launch_instance_by_id: game.handler, kill_instance_by_id: () => kill() },
    });
    await card(page, "Alpha").getByRole("button", { name: "Play" }).click();
    (await game.nth(0)).answer(1);
    kill = () => {
      throw "Instance is not running";
    };
    await card(page, "Alpha").getByRole("button", { name: "Stop" }).click();
    await expect(card(page, "Alpha").getByRole("alert")).toHaveText("Instance is not running");
    await expect(card(page, "Alpha").getByRole("button", { name: "Stop" })).toBeVisible();

    kill = () => null;
    await card(page, "Alpha").getByRole("button", { name: "Stop" }).click();
    await expect(card(page, "Alpha").getByRole("button", { name: "Play" })).toBeEnabled();
    await expect(card(page, "Alpha").getByRole("alert")).toHaveCount(0);
    // The progress goes with the exit the back-end reports.
    await expect(strip(page)).toBeVisible();
    await emit(page, "instance-stopped", "a");
    await expect(strip(page)).toHaveCount(0);
  });
});

test.describe("the panel", () => {
  test("closing it keeps the launch; the Logs entry, there once a line arrived, opens it again", async ({ page }) => {
    const { game } = await library(page);
    // No Logs entry before any line.
    await card(page, "Alpha").hover();
    await card(page, "Alpha").getByRole("button", { name: "More actions" }).click();
    await expect(page.getByRole("menuitem", { name: "Logs" })).toHaveCount(0);
    await page.getByRole("heading", { name: "Library" }).click();
    await expect(page.getByRole("menu")).toHaveCount(0);

    await card(page, "Alpha").getByRole("button", { name: "Play" }).click();
    const launch = await game.nth(0);
    await panel(page).getByRole("button", { name: "Close" }).click();
    await expect(panel(page)).toHaveCount(0);
    await send(page, launch.logChannel, logLines(["while closed"]));
    launch.answer(1);
    await expect(card(page, "Alpha").getByRole("button", { name: "Stop" })).toBeVisible();

    await card(page, "Alpha").hover();
    await card(page, "Alpha").getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Logs" }).click();
    await expect(rows(page)).toHaveText(["while closed"]);
    await expect(strip(page)).toContainText("100%");
  });

  test("a launch without an account shows the back-end's text on the card and keeps the panel", async ({ page }) => {
    const { game } = await library(page);
    await card(page, "Beta").getByRole("button", { name: "Play" }).click();
    // The game cannot be stopped while it is being installed.
    await expect(card(page, "Beta").getByRole("button", { name: "Launching…" })).toBeDisabled();
    (await game.nth(0)).refuse("No active auth profile. Please log in first.");
    await expect(card(page, "Beta").getByRole("alert")).toHaveText("No active auth profile. Please log in first.");
    await expect(card(page, "Beta").getByRole("button", { name: "Play" })).toBeEnabled();
    await expect(panel(page)).toContainText("Game log — Beta");
    await expect(strip(page)).toHaveCount(0);
    // The next attempt clears the text.
    await card(page, "Beta").getByRole("button", { name: "Play" }).click();
    await expect(card(page, "Beta").getByRole("alert")).toHaveCount(0);
  });

  test("follows the collapsed rail to 56 px, and the page above it still scrolls to its end", async ({ page }) => {
    const many = Array.from({ length: 24 }, (_, i) => instance(`i${i}`, { name: `World ${i + 1}` }));
    const game = gameLaunches();
    await openApp(page, "/library", { answers: { list_instances: many }, handlers: { launch_instance_by_id: game.handler } });
    await card(page, "World 1").getByRole("button", { name: "Play" }).click();
    await expect(panel(page)).toBeVisible();
    await expect.poll(async () => (await panel(page).boundingBox())?.x).toBe(180);
    await page.getByRole("button", { name: "Collapse sidebar" }).click();
    await expect.poll(async () => (await panel(page).boundingBox())?.x).toBe(56);
    const top = (await panel(page).boundingBox())!.y;
    expect(top).toBeCloseTo(600 - 240, 0);

    const container = page.locator('[data-page="/library"]');
    await container.evaluate((element) => element.scrollTo({ top: element.scrollHeight }));
    const last = await card(page, "World 24").boundingBox();
    expect(last!.y + last!.height).toBeLessThanOrEqual(top);
    await expect(card(page, "World 24").getByRole("button", { name: "Play" })).toBeInViewport();
  });
});
