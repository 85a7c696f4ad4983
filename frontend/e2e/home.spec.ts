// The Home page under the fake back-end.
import { instanceRecord as instance } from "../src/testing/records";
import { calls, expect, openApp, test } from "./support/app";
import { gameLaunches } from "./support/game";
import { screenStates } from "./support/screen";

// A 1x1 PNG.
const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

// Six instances, two of them played; the clock stands at 2025-06-15 12:00 UTC.
const six = [
  instance("a", { name: "Old Survival", createdAt: "2024-01-01T00:00:00Z" }),
  instance("b", { name: "Skyblock", playtimeSeconds: 59, lastPlayed: "2025-06-14 11:00:00", createdAt: "2024-01-02T00:00:00Z" }),
  instance("c", { name: "Create Mod", loader: "fabric", createdAt: "2025-06-01T00:00:00Z", icon: "" }),
  instance("d", { name: "Hardcore", playtimeSeconds: 3660, lastPlayed: "2025-06-08T12:00:00Z", createdAt: "2024-01-03T00:00:00Z" }),
  instance("e", { name: "Redstone Lab", createdAt: "2025-05-01T00:00:00Z", icon: "https://cdn.modrinth.com/icon.png" }),
  instance("f", { name: "Pixelmon", playtimeSeconds: 60, createdAt: "2025-04-01T00:00:00Z", icon: "/home/player/icon.png" }),
];

test("lists the five latest: played first, then the newest created, with play time and day", async ({ page }) => {
  await page.route("https://cdn.modrinth.com/icon.png", (route) => route.fulfill({ contentType: "image/png", body: PIXEL }));
  await page.route(/^asset:/, (route) => route.fulfill({ contentType: "image/png", body: PIXEL }));
  await openApp(page, "/", { answers: { list_instances: six } });
  const rows = page.getByRole("listitem");
  await expect(rows).toHaveCount(5);
  await expect(rows.locator("p.font-semibold")).toHaveText(["Skyblock", "Hardcore", "Create Mod", "Redstone Lab", "Pixelmon"]);
  // 59 s is not yet played; the database's stamp is UTC, 25 hours ago.
  await expect(rows.nth(0)).toContainText("Never played· Yesterday");
  await expect(rows.nth(1)).toContainText("1h 1m played· Jun 8");
  await expect(rows.nth(2)).toContainText("1.21.4 · fabric");
  await expect(rows.nth(4)).toContainText("1m played");

  // Icons: "default" and empty draw the block, https is taken as it is, a path goes
  // through the local-file route.
  await expect(rows.nth(0).locator("svg rect")).toHaveCount(8);
  await expect(rows.nth(2).locator("svg rect").nth(1)).toHaveAttribute("fill", "#38bdf8");
  await expect(rows.nth(3).locator("img")).toHaveAttribute("src", "https://cdn.modrinth.com/icon.png");
  await expect(rows.nth(4).locator("img")).toHaveAttribute("src", "asset://localhost/%2Fhome%2Fplayer%2Ficon.png");

  await expect(page.getByRole("link", { name: "All Instances" })).toHaveAttribute("href", "/library");
  await expect(page.getByRole("link", { name: "Search Mods" })).toHaveAttribute("href", "/browse");
  expect((await calls(page)).filter((call) => call.cmd === "list_instances")).toHaveLength(1);
});

test("a running instance shows Running and cannot start again; another launches from its row", async ({ page }) => {
  const game = gameLaunches();
  await openApp(page, "/", {
    answers: { list_instances: six.slice(0, 2), get_running_instances: ["b"] },
    handlers: { launch_instance_by_id: game.handler },
  });
  const running = page.getByRole("listitem").filter({ hasText: "Skyblock" });
  await expect(running.getByRole("button", { name: "Running" })).toBeDisabled();

  const other = page.getByRole("listitem").filter({ hasText: "Old Survival" });
  await other.getByRole("button", { name: "Play" }).click();
  // The button keeps the instance from a second start while it is being installed.
  await expect(other.getByRole("button", { name: "Launching…" })).toBeDisabled();
  const launch = await game.nth(0);
  launch.refuse("No active auth profile. Please log in first.");
  await expect(other.getByRole("alert")).toHaveText("No active auth profile. Please log in first.");
  await expect(other.getByRole("button", { name: "Play" })).toBeEnabled();
  expect(game.launches).toHaveLength(1);
});

test("with no instances shows the way to the Library and no link cards", async ({ page }) => {
  await openApp(page, "/");
  await expect(page.getByText("No instances yet.")).toBeVisible();
  await expect(page.getByRole("link", { name: "All Instances" })).toHaveCount(0);
  await page.getByRole("link", { name: "Go to Library" }).click();
  await expect(page.locator('[data-page="/library"]')).toBeVisible();
});

screenStates([
  { name: "home", route: "/", options: { answers: { list_instances: six.slice(0, 4) } } },
  { name: "home-empty", route: "/" },
]);
