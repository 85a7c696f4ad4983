// The mods and screenshots dialogs of a Library card under the fake back-end.
import type { Page } from "@playwright/test";
import { readFile } from "node:fs/promises";
import path from "node:path";
import type { ModFile, ModpackUpdateInfo, ModUpdateInfo } from "../src/bindings";
import { instanceRecord } from "../src/testing/records";
import { calls, expect, heldCalls, openApp, test, type OpenOptions } from "./support/app";
import { screenStates } from "./support/screen";

const alpha = instanceRecord("a", { name: "Alpha" });
const pack = instanceRecord("p", {
  name: "Pack World",
  loader: "fabric",
  modpackSource: "modrinth",
  modpackProjectId: "1KVo5zza",
  modpackVersionId: "v1",
});

const mod = (filename: string, source: string, modId: string | null = null): ModFile => ({ filename, source, modId });
const modUpdate = (filename: string, latestVersionName: string): ModUpdateInfo => ({
  filename,
  source: "modrinth",
  projectId: `project-${filename}`,
  modId: `id-${filename}`,
  latestVersionId: `version-${latestVersionName}`,
  latestVersionName,
  latestFilename: filename.replace(".jar", `-${latestVersionName}.jar`),
  downloadUrl: `https://cdn.modrinth.com/data/x/${filename}`,
  sha1: "a".repeat(40),
  sha512: null,
});
const packUpdate: ModpackUpdateInfo = {
  source: "modrinth",
  projectId: "1KVo5zza",
  currentVersionId: "v1",
  newVersionId: "v2",
  newVersionName: "Pack World 2.0",
  downloadUrl: "https://cdn.modrinth.com/data/1KVo5zza/versions/v2/pack.mrpack",
  changelog: null,
};

const MODS = [mod("fabric-api.jar", "modrinth", "m1"), mod("jei.jar", "curseforge", "m2"), mod("local-thing.jar", "local")];

const dialog = (page: Page) => page.getByRole("dialog");
const row = (page: Page, name: string) => dialog(page).getByTestId("mod-row").filter({ hasText: name });
const spinner = (scope: ReturnType<Page["locator"]>) => scope.locator(".animate-spin");
const argsOf = async (page: Page, cmd: string) =>
  (await calls(page)).filter((call) => call.cmd === cmd).map((call) => call.args as Record<string, unknown>);
const sendProgress = (page: Page, channel: unknown, url: string, status: string) =>
  page.evaluate(
    ({ channel, record }) => window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.channel(channel).send(record),
    { channel, record: { url, dest: url, status: { status }, downloaded: 0, total: null } },
  );

// The local-file route: every address answered with the same 16:9 picture.
async function serveLocalFiles(page: Page): Promise<string[]> {
  const body = await readFile(path.resolve("e2e/support/picture.png"));
  const asked: string[] = [];
  await page.route(/^asset:/, (route) => {
    asked.push(route.request().url());
    return route.fulfill({ contentType: "image/png", body });
  });
  return asked;
}

async function openDialog(page: Page, item: "Mods" | "Screenshots", options: OpenOptions = {}, instance = alpha) {
  await openApp(page, "/library", { ...options, answers: { list_instances: [instance], ...options.answers } });
  const card = page.getByRole("article", { name: instance.name, exact: true });
  await card.hover();
  await card.getByRole("button", { name: "More actions" }).click();
  await page.getByRole("menuitem", { name: item }).click();
  await expect(dialog(page)).toBeVisible();
}

test.describe("mods", () => {
  for (const [files, description, check] of [
    [[mod("one.jar", "modrinth")], "Alpha · 1 Mod", true],
    [MODS, "Alpha · 3 Mods", true],
    [[], "Alpha", false],
  ] as const) {
    test(`${files.length} files: "${description}", ${check ? "a" : "no"} check button`, async ({ page }) => {
      await openDialog(page, "Mods", { answers: { list_instance_mods: files } });
      await expect(dialog(page).getByTestId("mod-list").or(dialog(page).getByText("No mods installed"))).toBeVisible();
      await expect(dialog(page).getByRole("heading", { name: "Mods" })).toBeVisible();
      await expect(dialog(page).getByText(description, { exact: true })).toBeVisible();
      await expect(dialog(page).getByRole("button", { name: "Check for updates" })).toHaveCount(check ? 1 : 0);
      expect(await argsOf(page, "list_instance_mods")).toEqual([{ id: "a" }]);
      // Nothing is looked for until asked.
      expect(await argsOf(page, "check_mod_updates")).toEqual([]);
    });
  }

  test("rows show their source; a tracked file goes with uninstall_mod, another with delete_mod_file", async ({ page }) => {
    await openDialog(page, "Mods", {
      answers: { list_instance_mods: MODS, uninstall_mod: null, delete_mod_file: null },
    });
    await expect(row(page, "fabric-api.jar")).toContainText("Modrinth");
    await expect(row(page, "jei.jar")).toContainText("Curseforge");
    await expect(row(page, "local-thing.jar")).toContainText("Local");

    await row(page, "jei.jar").getByRole("button", { name: "Remove" }).click();
    await expect(row(page, "jei.jar")).toHaveCount(0);
    await row(page, "local-thing.jar").getByRole("button", { name: "Remove" }).click();
    await expect(row(page, "local-thing.jar")).toHaveCount(0);
    expect(await argsOf(page, "uninstall_mod")).toEqual([{ modId: "m2" }]);
    expect(await argsOf(page, "delete_mod_file")).toEqual([{ instanceId: "a", filename: "local-thing.jar" }]);
    await expect(dialog(page).getByText("Alpha · 1 Mod", { exact: true })).toBeVisible();
  });

  test("updates: the banner and the rows; removing the last file with one turns it to up to date", async ({ page }) => {
    await openDialog(page, "Mods", {
      answers: {
        list_instance_mods: MODS,
        check_mod_updates: [modUpdate("fabric-api.jar", "0.119.0")],
        uninstall_mod: null,
      },
    });
    await dialog(page).getByRole("button", { name: "Check for updates" }).click();
    await expect(dialog(page).getByTestId("mods-banner")).toHaveText("1 update(s) found");
    expect(await argsOf(page, "check_mod_updates")).toEqual([{ instanceId: "a" }]);
    await expect(row(page, "fabric-api.jar")).toContainText("Modrinth→ 0.119.0");
    await expect(row(page, "fabric-api.jar").getByRole("button", { name: "Update" })).toBeVisible();
    await expect(row(page, "jei.jar").getByRole("button", { name: "Update" })).toHaveCount(0);

    await row(page, "fabric-api.jar").getByRole("button", { name: "Remove" }).click();
    await expect(row(page, "fabric-api.jar")).toHaveCount(0);
    await expect(dialog(page).getByTestId("mods-banner")).toHaveText("All mods are up to date.");
  });

  test("a failed check shows its text with a retry, never up to date", async ({ page, guard }) => {
    guard.allow(/^check_mod_updates /);
    let fail = true;
    await openDialog(page, "Mods", {
      answers: { list_instance_mods: MODS },
      handlers: {
        check_mod_updates: () => {
          if (fail) throw "Modrinth antwortete mit 503";
          return [];
        },
      },
    });
    await dialog(page).getByRole("button", { name: "Check for updates" }).click();
    await expect(dialog(page).getByRole("alert")).toHaveText("Modrinth antwortete mit 503");
    await expect(dialog(page).getByText("All mods are up to date.")).toHaveCount(0);
    fail = false;
    await dialog(page).getByRole("button", { name: "Retry" }).click();
    await expect(dialog(page).getByTestId("mods-banner")).toHaveText("All mods are up to date.");
    await expect(dialog(page).getByRole("alert")).toHaveCount(0);
  });

  test("two removals at once keep their own spinners; a failure shows its text at its row", async ({ page, guard }) => {
    guard.allow(/^remove mod /);
    const uninstall = heldCalls();
    await openDialog(page, "Mods", { answers: { list_instance_mods: MODS }, handlers: { uninstall_mod: uninstall.handler } });
    await row(page, "fabric-api.jar").getByRole("button", { name: "Remove" }).click();
    await row(page, "jei.jar").getByRole("button", { name: "Remove" }).click();
    const first = await uninstall.nth(0);
    const second = await uninstall.nth(1);
    expect([first.args, second.args]).toEqual([{ modId: "m1" }, { modId: "m2" }]);
    await expect(spinner(row(page, "fabric-api.jar"))).toHaveCount(1);
    await expect(spinner(row(page, "jei.jar"))).toHaveCount(1);
    await expect(row(page, "jei.jar").getByRole("button", { name: "Remove" })).toBeDisabled();

    second.refuse("Datei ist gesperrt: jei.jar");
    await expect(row(page, "jei.jar").getByRole("alert")).toHaveText("Datei ist gesperrt: jei.jar");
    await expect(spinner(row(page, "jei.jar"))).toHaveCount(0);
    await expect(row(page, "jei.jar").getByRole("button", { name: "Remove" })).toBeEnabled();
    // The other removal still runs.
    await expect(spinner(row(page, "fabric-api.jar"))).toHaveCount(1);
    first.answer(null);
    await expect(row(page, "fabric-api.jar")).toHaveCount(0);
    await expect(dialog(page).getByTestId("mod-row")).toHaveCount(2);
  });

  test("updating a mod sends the record as received and reads the list again; a failure stays at its row", async ({ page, guard }) => {
    guard.allow(/^update_mod /);
    const update = heldCalls();
    const updates = [modUpdate("fabric-api.jar", "0.119.0"), modUpdate("jei.jar", "19.1")];
    let files = MODS;
    await openDialog(page, "Mods", {
      answers: { check_mod_updates: updates },
      handlers: { list_instance_mods: () => files, update_mod: update.handler },
    });
    await dialog(page).getByRole("button", { name: "Check for updates" }).click();
    await expect(dialog(page).getByTestId("mods-banner")).toHaveText("2 update(s) found");
    await row(page, "fabric-api.jar").getByRole("button", { name: "Update" }).click();
    await row(page, "jei.jar").getByRole("button", { name: "Update" }).click();
    const first = await update.nth(0);
    const second = await update.nth(1);
    expect(first.args).toEqual({ instanceId: "a", update: updates[0] });
    await expect(row(page, "fabric-api.jar").getByRole("button", { name: "Updating…" })).toBeDisabled();
    await expect(row(page, "jei.jar").getByRole("button", { name: "Updating…" })).toBeDisabled();

    second.refuse("Prüfsumme stimmt nicht");
    await expect(row(page, "jei.jar").getByRole("alert")).toHaveText("Prüfsumme stimmt nicht");
    await expect(row(page, "jei.jar").getByRole("button", { name: "Update" })).toBeEnabled();
    await expect(row(page, "fabric-api.jar").getByRole("button", { name: "Updating…" })).toBeVisible();

    files = [mod("fabric-api-0.119.0.jar", "modrinth", "m1"), MODS[1]!, MODS[2]!];
    first.answer(null);
    await expect(row(page, "fabric-api-0.119.0.jar")).toBeVisible();
    await expect(dialog(page).getByTestId("mods-banner")).toHaveText("1 update(s) found");
    expect(await argsOf(page, "list_instance_mods")).toHaveLength(2);
  });

  test("no modpack project, no modpack section", async ({ page }) => {
    await openDialog(page, "Mods", { answers: { list_instance_mods: MODS } });
    await expect(dialog(page).getByTestId("mod-row")).toHaveCount(3);
    await expect(dialog(page).getByTestId("modpack-section")).toHaveCount(0);
    await expect(dialog(page).getByText("Modpack", { exact: true })).toHaveCount(0);
  });
});

test.describe("the modpack update", () => {
  test("counts files done of files seen with its bar, then reads up to date and reloads the instances", async ({ page }) => {
    const apply = heldCalls();
    await openDialog(
      page,
      "Mods",
      { answers: { list_instance_mods: MODS, check_modpack_update: packUpdate }, handlers: { apply_modpack_update: apply.handler } },
      pack,
    );
    const section = dialog(page).getByTestId("modpack-section");
    await section.getByRole("button", { name: "Check for update" }).click();
    await expect(section).toContainText("Update available: Pack World 2.0");
    expect(await argsOf(page, "check_modpack_update")).toEqual([{ instanceId: "p" }]);

    await section.getByRole("button", { name: "Update", exact: true }).click();
    const running = await apply.nth(0);
    const { channel, ...args } = running.args;
    expect(args).toEqual({ instanceId: "p", update: packUpdate });
    const button = section.getByTestId("modpack-update").getByRole("button");
    await expect(button).toHaveText("Updating…");
    await expect(button).toBeDisabled();
    await expect(section.getByRole("button", { name: "Check for update" })).toBeDisabled();

    const bar = section.getByRole("progressbar");
    for (const [url, status, text, percent] of [
      ["a", "downloading", "0/1", "0"],
      ["a", "complete", "1/1", "100"],
      ["b", "queued", "1/2", "50"],
      ["c", "skipped", "2/3", "67"],
      // A seen file finishing adds to done only.
      ["b", "complete", "3/3", "100"],
    ] as const) {
      await sendProgress(page, channel, url, status);
      await expect(button).toHaveText(text);
      await expect(bar).toHaveAttribute("aria-valuenow", percent);
    }

    const loadsBefore = (await argsOf(page, "list_instances")).length;
    running.answer(pack);
    await expect(section).toContainText("Up to date");
    await expect(section.getByTestId("modpack-update")).toHaveCount(0);
    await expect.poll(async () => (await argsOf(page, "list_instances")).length).toBe(loadsBefore + 1);
    expect(await argsOf(page, "list_instance_mods")).toHaveLength(1);
  });

  test("a failed check shows its text with a retry; a null answer reads up to date", async ({ page, guard }) => {
    guard.allow(/^check_modpack_update /);
    let fail = true;
    await openDialog(
      page,
      "Mods",
      {
        answers: { list_instance_mods: [] },
        handlers: {
          check_modpack_update: () => {
            if (fail) throw "Projekt nicht gefunden";
            return null;
          },
        },
      },
      pack,
    );
    const section = dialog(page).getByTestId("modpack-section");
    await section.getByRole("button", { name: "Check for update" }).click();
    await expect(section.getByRole("alert")).toHaveText("Projekt nicht gefunden");
    await expect(section.getByText("Up to date")).toHaveCount(0);
    fail = false;
    await section.getByRole("button", { name: "Retry" }).click();
    await expect(section.getByText("Up to date")).toBeVisible();
    await expect(section.getByRole("alert")).toHaveCount(0);
  });

  test("a failed apply shows its text in the box and gives the button back", async ({ page, guard }) => {
    guard.allow(/^apply_modpack_update /);
    await openDialog(
      page,
      "Mods",
      {
        answers: { list_instance_mods: MODS, check_modpack_update: packUpdate },
        failures: { apply_modpack_update: "Download fehlgeschlagen: pack.mrpack" },
      },
      pack,
    );
    const section = dialog(page).getByTestId("modpack-section");
    await section.getByRole("button", { name: "Check for update" }).click();
    await section.getByRole("button", { name: "Update", exact: true }).click();
    await expect(section.getByRole("alert")).toHaveText("Download fehlgeschlagen: pack.mrpack");
    await expect(section.getByRole("button", { name: "Update", exact: true })).toBeEnabled();
    await expect(section).toContainText("Update available: Pack World 2.0");
  });

  test("is disabled while the instance's game runs", async ({ page }) => {
    await openDialog(
      page,
      "Mods",
      { answers: { list_instance_mods: MODS, check_modpack_update: packUpdate, get_running_instances: ["p"] } },
      pack,
    );
    const section = dialog(page).getByTestId("modpack-section");
    await section.getByRole("button", { name: "Check for update" }).click();
    await expect(section).toContainText("Update available: Pack World 2.0");
    await expect(section.getByRole("button", { name: "Update", exact: true })).toBeDisabled();
  });
});

const SHOTS = [
  "/fake/Orvikan/instances/Alpha/screenshots/2025-06-01_10.00.00.png",
  "/fake/Orvikan/instances/Alpha/screenshots/2025-06-02_11.30.00.png",
  "C:\\Users\\Spieler\\Orvikan\\instances\\Alpha\\screenshots\\2025-06-03_20.15.42.png",
];

test.describe("screenshots", () => {
  test("the grid through the local-file route, one image with its name, and back", async ({ page }) => {
    await serveLocalFiles(page);
    await openDialog(page, "Screenshots", { answers: { list_screenshots: SHOTS } });
    const cells = dialog(page).getByTestId("screenshot-grid").getByRole("button");
    await expect(cells).toHaveCount(3);
    expect(await cells.locator("img").evaluateAll((images) => images.map((image) => image.getAttribute("src")))).toEqual(
      SHOTS.map((shot) => `asset://localhost/${encodeURIComponent(shot)}`),
    );
    expect(await argsOf(page, "list_screenshots")).toEqual([{ id: "a" }]);
    for (const image of await cells.locator("img").all()) {
      await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(64);
    }

    // A backslash path shows only its last part.
    await cells.nth(2).click();
    await expect(dialog(page).getByTestId("screenshot-name")).toHaveText("2025-06-03_20.15.42.png");
    await expect(dialog(page).getByTestId("screenshot-view").getByRole("img")).toHaveAttribute(
      "src",
      `asset://localhost/${encodeURIComponent(SHOTS[2]!)}`,
    );
    await dialog(page).getByRole("button", { name: "← All screenshots" }).click();
    await cells.nth(0).click();
    await expect(dialog(page).getByTestId("screenshot-name")).toHaveText("2025-06-01_10.00.00.png");
  });

  test("none: the empty text and where they go", async ({ page }) => {
    await openDialog(page, "Screenshots", { answers: { list_screenshots: [] } });
    await expect(dialog(page).getByText("No screenshots yet.")).toBeVisible();
    await expect(dialog(page).getByText("Screenshots liegen unter instances/Alpha/screenshots/")).toBeVisible();
  });
});

const SCREEN_MODS = [
  mod("fabric-api-0.118.0+1.21.4.jar", "modrinth", "m1"),
  mod("jei-1.21.4-fabric-19.21.0.247.jar", "curseforge", "m2"),
  mod("sodium-fabric-0.6.5+mc1.21.4.jar", "modrinth", "m3"),
  mod("my-own-tweaks.jar", "local"),
];

screenStates([
  {
    name: "mods-updates",
    route: "/library",
    options: {
      answers: {
        list_instances: [pack],
        list_instance_mods: SCREEN_MODS,
        check_mod_updates: [modUpdate("fabric-api-0.118.0+1.21.4.jar", "0.119.2+1.21.4"), modUpdate("sodium-fabric-0.6.5+mc1.21.4.jar", "0.6.13")],
        check_modpack_update: packUpdate,
      },
    },
    show: async (page) => {
      const card = page.getByRole("article", { name: pack.name, exact: true });
      await card.hover();
      await card.getByRole("button", { name: /More actions|Weitere Aktionen/ }).click();
      await page.getByRole("menuitem", { name: "Mods" }).click();
      await expect(dialog(page).getByTestId("mod-row")).toHaveCount(4);
      await dialog(page).getByRole("button", { name: /Check for updates|Updates suchen/ }).click();
      await expect(dialog(page).getByTestId("mods-banner")).toBeVisible();
      await dialog(page).getByTestId("modpack-section").getByRole("button").click();
      await expect(dialog(page).getByTestId("modpack-update")).toBeVisible();
      await page.mouse.move(0, 0);
    },
  },
  {
    name: "screenshots-grid",
    route: "/library",
    prepare: async (page) => void (await serveLocalFiles(page)),
    options: { answers: { list_instances: [alpha], list_screenshots: [...SHOTS, ...SHOTS.map((shot) => shot.replace(".png", "-2.png"))] } },
    show: async (page) => {
      const card = page.getByRole("article", { name: alpha.name, exact: true });
      await card.hover();
      await card.getByRole("button", { name: /More actions|Weitere Aktionen/ }).click();
      await page.getByRole("menuitem", { name: "Screenshots" }).click();
      const images = dialog(page).getByTestId("screenshot-grid").locator("img");
      await expect(images).toHaveCount(6);
      for (const image of await images.all()) {
        await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(64);
      }
      await page.mouse.move(0, 0);
    },
  },
]);
