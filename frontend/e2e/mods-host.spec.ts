// The mods and screenshots dialogs and the Settings page against the real back-end,
// through the test host, on its fresh data directory.
import type { Page } from "@playwright/test";
import { copyFile, mkdir, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { callOverOwnSocket as call } from "./support/host";
import { expect, test } from "./support/manifest-host";

const dialog = (page: Page) => page.getByRole("dialog");

async function skipJava(page: Page) {
  await page.getByRole("dialog", { name: "Java missing" }).getByRole("button", { name: "Skip" }).click();
  await expect(dialog(page)).toHaveCount(0);
}

async function openFromCard(page: Page, name: string, entry: string) {
  const card = page.getByRole("article", { name, exact: true });
  await card.hover();
  await card.getByRole("button", { name: "More actions" }).click();
  await page.getByRole("menuitem", { name: entry }).click();
  await expect(dialog(page)).toBeVisible();
}

test("lists a seeded mods folder and removes a local jar; shows the seeded screenshots through the local-file route", async ({
  page,
  host,
  guard,
}) => {
  guard.allow(/The connection to the back-end was closed: replaced by a newer page$/);
  await page.goto(host.address);
  await skipJava(page);
  const request = { name: "Seeded", minecraftVersion: "1.21.4", loader: "vanilla", loaderVersion: null, memoryMinMb: 512, memoryMaxMb: 2048, icon: null };
  expect((await call(page, "create_instance", { req: request }))[0]).toBe(true);

  const folder = path.join(host.dataDir, "instances", "Seeded");
  await mkdir(path.join(folder, "mods"), { recursive: true });
  await mkdir(path.join(folder, "screenshots"), { recursive: true });
  for (const jar of ["beta-tweaks.jar", "alpha-tools.jar"]) await writeFile(path.join(folder, "mods", jar), "PK\u0003\u0004");
  await writeFile(path.join(folder, "mods", "notes.txt"), "not a mod");
  const picture = path.resolve("e2e/support/picture.png");
  await copyFile(picture, path.join(folder, "screenshots", "2025-06-01_10.00.00.png"));
  await copyFile(picture, path.join(folder, "screenshots", "2025-06-02_11.30.00.png"));

  // The seeding took the page's socket; a reload connects it again.
  await page.reload();
  await skipJava(page);
  await page.getByRole("navigation").getByRole("link", { name: "Library" }).click();

  await openFromCard(page, "Seeded", "Mods");
  const rows = dialog(page).getByTestId("mod-row");
  await expect(rows).toHaveCount(2);
  await expect(rows.nth(0)).toContainText("alpha-tools.jar");
  await expect(rows.nth(0)).toContainText("Local");
  await expect(dialog(page).getByText("Seeded · 2 Mods", { exact: true })).toBeVisible();
  await rows.filter({ hasText: "beta-tweaks.jar" }).getByRole("button", { name: "Remove" }).click();
  await expect(rows).toHaveCount(1);
  expect((await readdir(path.join(folder, "mods"))).sort()).toEqual(["alpha-tools.jar", "notes.txt"]);
  await dialog(page).getByRole("button", { name: "Close" }).click();
  await expect(dialog(page)).toHaveCount(0);

  await openFromCard(page, "Seeded", "Screenshots");
  const thumbnails = dialog(page).getByTestId("screenshot-grid").locator("img");
  await expect(thumbnails).toHaveCount(2);
  await expect(thumbnails.first()).toHaveAttribute("src", /^http:\/\/127\.0\.0\.1:\d+\//);
  for (const thumbnail of await thumbnails.all()) {
    await expect.poll(() => thumbnail.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBeGreaterThan(0);
  }
  await dialog(page).getByTestId("screenshot-grid").getByRole("button").nth(1).click();
  await expect(dialog(page).getByTestId("screenshot-name")).toHaveText("2025-06-02_11.30.00.png");
});

test("the Settings page shows the host's data directory and no account", async ({ page, host }) => {
  await page.goto(host.address);
  await skipJava(page);
  await page.getByRole("navigation").getByRole("link", { name: "Settings" }).click();
  await expect(page.getByTestId("data-dir")).toHaveText(host.dataDir);
  await expect(page.getByText("No account signed in.")).toBeVisible();
});
