// The instance dialogs against the real back-end, through the test host, with the version
// manifest and a Fabric loader list served by a stand-in.
import type { Page } from "@playwright/test";
import { readFile, stat } from "node:fs/promises";
import path from "node:path";
import { hostOverServices, type TestHost } from "./support/host";
import { expect, test as base } from "./support/guard";
import { standIn, type StandIn } from "./support/services";

const data = (name: string) => new URL(`../../tests/data/${name}`, import.meta.url);
const manifestText = readFile(data("mojang/version_manifest_v2.json"), "utf8");
const latestRelease = manifestText.then((text) => (JSON.parse(text) as { latest: { release: string } }).latest.release);

const test = base.extend<{ services: StandIn; host: TestHost }>({
  services: async ({}, use) => {
    const services = await standIn({
      "/mc/game/version_manifest_v2.json": { type: "application/json", body: await manifestText },
      [`/v2/versions/loader/${await latestRelease}`]: {
        type: "application/json",
        body: await readFile(data("loaders/fabric/doc-example_v2_versions_loader_game.json"), "utf8"),
      },
    });
    await use(services);
    await services.close();
  },
  host: hostOverServices,
});

const dialog = (page: Page) => page.getByRole("dialog");
const card = (page: Page, name: string) => page.getByRole("article", { name, exact: true });

async function create(page: Page, name: string, loader?: string) {
  await page.getByRole("button", { name: "New Instance" }).first().click();
  await expect(page.getByTestId("version-list").locator("[data-selected]")).toContainText(await latestRelease);
  await dialog(page).getByPlaceholder("My Instance").fill(name);
  if (loader) {
    await dialog(page).getByRole("button", { name: loader, exact: true }).click();
    await expect(page.getByTestId("loader-version-list").locator("[data-selected]")).toBeVisible();
  }
  await dialog(page).getByRole("button", { name: "Create" }).click();
}

test("creates vanilla and Fabric instances, refuses a taken name, renames and sets an icon through the dialogs", async ({
  page,
  host,
  services,
}) => {
  await page.goto(host.address);
  // A fresh data folder has no Java runtimes: the start offers them first.
  await page.getByRole("dialog", { name: "Java missing" }).getByRole("button", { name: "Skip" }).click();
  await expect(dialog(page)).toHaveCount(0);
  await page.getByRole("navigation").getByRole("link", { name: "Library" }).click();

  await create(page, "Plain");
  await expect(card(page, "Plain")).toBeVisible();
  await create(page, "Woven", "Fabric");
  await expect(card(page, "Woven")).toBeVisible();
  await expect(card(page, "Woven").getByTestId("loader-badge")).toHaveText("Fabric");
  expect(services.requests).toContain(`/v2/versions/loader/${await latestRelease}`);
  expect((await stat(path.join(host.dataDir, "instances", "Woven", "mods"))).isDirectory()).toBe(true);

  // A taken name: the back-end's text, the form kept.
  await create(page, "Plain");
  await expect(dialog(page).getByRole("alert")).toHaveText(
    'Eine Instance mit dem Namen "Plain" existiert bereits. Bitte wähle einen anderen Namen.',
  );
  await expect(dialog(page).getByPlaceholder("My Instance")).toHaveValue("Plain");
  await dialog(page).getByRole("button", { name: "Close" }).click();
  await expect(page.getByRole("article")).toHaveCount(2);

  // A rename moves the folder.
  await card(page, "Plain").hover();
  await card(page, "Plain").getByRole("button", { name: "More actions" }).click();
  await page.getByRole("menuitem", { name: "Instance Settings" }).click();
  await dialog(page).getByRole("textbox").first().fill("Renamed");

  // The icon through a dialog answer, shown through the local-file route.
  await host.answerDialogs([{ paths: [path.resolve("e2e/support/picture.png")] }]);
  await dialog(page).getByRole("button", { name: "Change Icon" }).click();
  const image = dialog(page).getByRole("button", { name: "Change Icon" }).locator("img");
  await expect(image).toHaveAttribute("src", /^http:\/\/127\.0\.0\.1:\d+\//);
  await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBeGreaterThan(0);

  await dialog(page).getByRole("button", { name: "Save" }).click();
  await expect(dialog(page)).toHaveCount(0);
  await expect(card(page, "Renamed")).toBeVisible();
  expect((await stat(path.join(host.dataDir, "instances", "Renamed", "mods"))).isDirectory()).toBe(true);
  await expect(stat(path.join(host.dataDir, "instances", "Plain"))).rejects.toThrow();
  await expect(card(page, "Renamed").locator("img")).toBeVisible();
});
