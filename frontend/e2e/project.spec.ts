// The Modrinth project dialog under the fake back-end: the description tab, the
// versions and their filters, installs with dependencies, removal and pack installs.
import type { Page } from "@playwright/test";
import type { SearchHit } from "../src/bindings";
import { instanceRecord } from "../src/testing/records";
import { calls, expect, FIXED_NOW, openApp, test, type OpenOptions } from "./support/app";
import { CDN, held, hit, installedMod, modrinthFile, project, searchAnswer, servePictures, version } from "./support/catalogue";
import { screenStates } from "./support/screen";

const fabric = instanceRecord("i1", { name: "Fabric 1.21.4", loader: "fabric", minecraftVersion: "1.21.4" });
const vanilla = instanceRecord("i2", { name: "Vanilla 1.21.4", loader: "vanilla", minecraftVersion: "1.21.4" });

// The Browse page with one hit, whose dialog is then opened.
async function openProject(page: Page, shown: SearchHit, options: OpenOptions = {}): Promise<void> {
  await openApp(page, "/browse", {
    ...options,
    answers: {
      search_modrinth: searchAnswer([shown]),
      list_instances: [fabric],
      get_installed_mods: [],
      get_modrinth_project: project(),
      ...options.answers,
    },
  });
  await page.getByRole("button", { name: new RegExp(shown.title) }).click();
  await expect(page.getByRole("dialog")).toBeVisible();
}

const argsOf = async (page: Page, cmd: string) =>
  (await calls(page)).filter((call) => call.cmd === cmd).map((call) => call.args as Record<string, unknown>);
const dialog = (page: Page) => page.getByRole("dialog");
const row = (page: Page, name: string) => dialog(page).getByTestId("version-row").filter({ hasText: name });
// A download record on one of the page's channels.
const sendProgress = (page: Page, channel: unknown, url: string, status: string, downloaded: number, total: number | null) =>
  page.evaluate(
    ({ channel, record }) => window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.channel(channel).send(record),
    { channel, record: { url, dest: url, status: { status }, downloaded, total } },
  );
const versionsTab = (page: Page) => dialog(page).getByRole("tab", { name: /^Versions?(en)?$/ }).click();

test.describe("description", () => {
  test("the gallery in its ordering; one image has no controls", async ({ page }) => {
    await servePictures(page);
    const image = (ordering: number, title: string | null) => ({
      url: `${CDN}/p/images/${ordering}.png`,
      featured: false,
      title,
      description: null,
      created: "2025-01-01T00:00:00Z",
      ordering,
    });
    await openProject(page, hit("p"), {
      answers: { get_modrinth_project: project({ gallery: [image(3, "three"), image(1, "one"), image(2, null)] }) },
    });
    const gallery = dialog(page).getByTestId("gallery");
    await expect(gallery.getByTestId("thumbnails").getByRole("img")).toHaveCount(3);
    expect(await gallery.getByTestId("thumbnails").getByRole("img").evaluateAll((images) => images.map((i) => i.getAttribute("alt")))).toEqual([
      "one",
      "Screenshot",
      "three",
    ]);
    await expect(gallery.getByRole("img").first()).toHaveAttribute("alt", "one");
    const previous = gallery.getByRole("button", { name: "Previous image" });
    const next = gallery.getByRole("button", { name: "Next image" });
    await expect(previous).toBeDisabled();
    await next.click();
    await next.click();
    await expect(gallery.getByRole("img").first()).toHaveAttribute("alt", "three");
    await expect(next).toBeDisabled();
    await gallery.getByTestId("thumbnails").getByRole("button").nth(1).click();
    await expect(gallery.getByRole("img").first()).toHaveAttribute("alt", "Screenshot");

    await openProject(page, hit("p"), { answers: { get_modrinth_project: project({ gallery: [image(5, "only")] }) } });
    await expect(dialog(page).getByTestId("gallery").getByRole("img")).toHaveAttribute("alt", "only");
    await expect(dialog(page).getByTestId("gallery").getByRole("button")).toHaveCount(0);
  });

  test("25 game versions give 20 chips and the rest as a count", async ({ page }) => {
    const gameVersions = Array.from({ length: 25 }, (_, i) => `1.${i}`);
    await openProject(page, hit("p"), { answers: { get_modrinth_project: project({ gameVersions }) } });
    const chips = dialog(page).getByTestId("game-versions");
    await expect(chips.locator("span").first()).toHaveText("1.0");
    await expect(chips.locator("span")).toHaveCount(21);
    await expect(chips.locator("span").nth(19)).toHaveText("1.19");
    await expect(chips.locator("span").last()).toHaveText("+5 more");
  });

  for (const [length, folds] of [
    [800, false],
    [801, true],
  ] as const) {
    test(`a body of ${length} characters is ${folds ? "folded" : "shown whole"}`, async ({ page }) => {
      const body = `${"word ".repeat(159)}done${"!".repeat(length - 799)}`;
      expect(body).toHaveLength(length);
      await openProject(page, hit("p"), { answers: { get_modrinth_project: project({ body }) } });
      const text = dialog(page).getByTestId("project-text");
      await expect(text).toHaveText(body);
      await expect(dialog(page).getByRole("button", { name: "Show more" })).toHaveCount(folds ? 1 : 0);
      if (!folds) return;
      await expect(text).toHaveCSS("max-height", "192px");
      await dialog(page).getByRole("button", { name: "Show more" }).click();
      await expect(text).toHaveCSS("max-height", "none");
      await dialog(page).getByRole("button", { name: "Show less" }).click();
      await expect(text).toHaveCSS("max-height", "192px");
    });
  }

  test("markup in the body stays literal text, line breaks kept", async ({ page }) => {
    const body = '# Title\n<img src=x onerror="window.hacked=1"><b>bold</b>\n<script>window.hacked=2</script>';
    await openProject(page, hit("p"), { answers: { get_modrinth_project: project({ body }) } });
    const text = dialog(page).getByTestId("project-text");
    await expect(text).toHaveText(body);
    await expect(text.locator("img, b, script")).toHaveCount(0);
    expect(await text.evaluate((element) => (element as HTMLElement).innerText.split("\n").length)).toBe(3);
    expect(await page.evaluate(() => (window as { hacked?: number }).hacked)).toBeUndefined();
  });

  test("the issues link opens only an https address, through the shell", async ({ page }) => {
    for (const [issuesUrl, opens] of [
      ["https://github.com/CaffeineMC/sodium/issues", true],
      ["http://github.com/CaffeineMC/sodium/issues", false],
      ["javascript:alert(1)", false],
      ["file:///etc/passwd", false],
      [null, false],
    ] as const) {
      await openProject(page, hit("p"), {
        answers: { get_modrinth_project: project({ issuesUrl, loaders: ["fabric", "quilt", "iris"] }), "plugin:shell|open": null },
      });
      await expect(dialog(page).getByTestId("project-loaders").locator("span")).toHaveText(["fabric", "quilt", "iris"]);
      const link = dialog(page).getByRole("button", { name: "Issues" });
      await expect(link, String(issuesUrl)).toHaveCount(opens ? 1 : 0);
      if (!opens) continue;
      await link.click();
      await expect.poll(() => argsOf(page, "plugin:shell|open")).toEqual([{ path: issuesUrl }]);
    }
  });

  test("a failed project load shows its text; the header keeps the hit's data", async ({ page, guard }) => {
    guard.allow(/^get_modrinth_project Request failed: 404 Not Found$/);
    await openProject(page, hit("p", { title: "Sodium", author: "jellysquid3", downloads: 1_050 }), {
      failures: { get_modrinth_project: "Request failed: 404 Not Found" },
    });
    await expect(dialog(page).getByRole("alert")).toHaveText("Request failed: 404 Not Found");
    await expect(dialog(page)).toContainText("by jellysquid3");
    await expect(dialog(page)).toContainText("1.1K");
    await expect(dialog(page).getByTestId("project-loaders")).toHaveCount(0);
  });
});

test.describe("versions", () => {
  test("the filter follows the target: its loader, none for vanilla; a pack asks for all and has no drop-down", async ({ page }) => {
    await openProject(page, hit("p"), { answers: { list_instances: [fabric, vanilla], get_modrinth_versions: [] } });
    await versionsTab(page);
    await expect(dialog(page).getByText("No versions found")).toBeVisible();
    await dialog(page).getByRole("combobox").selectOption("i2");
    await expect.poll(() => argsOf(page, "get_modrinth_versions")).toEqual([
      { projectId: "p", loaders: ["fabric"], gameVersions: ["1.21.4"] },
      { projectId: "p", loaders: [], gameVersions: ["1.21.4"] },
    ]);
    expect((await argsOf(page, "get_installed_mods")).map((a) => a.instanceId)).toEqual(["i1", "i2"]);

    await openProject(page, hit("pack", { projectType: "modpack" }), {
      answers: { list_instances: [fabric, vanilla], get_modrinth_versions: [version("v1")] },
    });
    await expect(dialog(page).getByRole("combobox")).toHaveCount(0);
    await versionsTab(page);
    await expect(row(page, "Version v1").getByRole("button", { name: "Install as Modpack" })).toBeVisible();
    expect((await argsOf(page, "get_modrinth_versions")).at(-1)).toEqual({ projectId: "pack", loaders: [], gameVersions: [] });
  });

  test("without an instance the versions list all versions with no install buttons", async ({ page }) => {
    await openProject(page, hit("p"), {
      answers: { list_instances: [], get_modrinth_versions: [version("v1"), version("v2", { versionType: "beta" })] },
    });
    await versionsTab(page);
    await expect(row(page, "Version v2")).toContainText("Beta");
    await expect(dialog(page).getByTestId("version-action").getByRole("button")).toHaveCount(0);
    expect(await argsOf(page, "get_modrinth_versions")).toEqual([{ projectId: "p", loaders: [], gameVersions: [] }]);
    await expect(dialog(page).getByRole("combobox")).toHaveCount(0);
    // The dialog asks the empty store to load its instances.
    expect((await calls(page)).filter((call) => call.cmd === "list_instances")).toHaveLength(1);
  });

  test("a resource pack lists its versions for the game version, with no install action", async ({ page }) => {
    await openProject(page, hit("rp", { projectType: "resourcepack" }), {
      answers: { get_modrinth_versions: [version("v1", { loaders: ["minecraft"] })] },
    });
    await versionsTab(page);
    await expect(row(page, "Version v1")).toBeVisible();
    await expect(row(page, "Version v1").getByRole("button")).toHaveCount(0);
    expect(await argsOf(page, "get_modrinth_versions")).toEqual([{ projectId: "rp", loaders: [], gameVersions: ["1.21.4"] }]);
  });

  test("a failed versions load shows its text", async ({ page }) => {
    await openProject(page, hit("p"), { failures: { get_modrinth_versions: "Request failed: 500 Internal Server Error" } });
    await versionsTab(page);
    await expect(dialog(page).getByRole("alert")).toHaveText("Request failed: 500 Internal Server Error");
  });
});

test.describe("installs", () => {
  test("required dependencies go first, one level, skipping what is installed, unnamed, optional or unmatched", async ({ page }) => {
    const mod = version("mod-v1", {
      dependencies: [
        { versionId: null, projectId: "have", fileName: null, dependencyType: "required" },
        { versionId: "x", projectId: null, fileName: null, dependencyType: "required" },
        { versionId: null, projectId: "optional", fileName: null, dependencyType: "optional" },
        { versionId: null, projectId: "clash", fileName: null, dependencyType: "incompatible" },
        { versionId: "ignored", projectId: "api", fileName: null, dependencyType: "required" },
        { versionId: null, projectId: "none", fileName: null, dependencyType: "required" },
      ],
    });
    const second = version("mod-v2", { dependencies: [{ versionId: null, projectId: "api", fileName: null, dependencyType: "required" }] });
    let next = 0;
    await openProject(page, hit("p"), {
      answers: { get_installed_mods: [installedMod("m0", "have", "have-v1")] },
      handlers: {
        get_modrinth_versions: ({ projectId }) =>
          projectId === "p" ? [mod, second] : projectId === "api" ? [version("api-v9"), version("api-v8")] : [],
        install_mod: (args) => installedMod(`new${++next}`, String(args.projectId), String(args.versionId)),
      },
    });
    await versionsTab(page);
    await row(page, "Version mod-v1").getByRole("button", { name: "Install" }).click();
    await expect(row(page, "Version mod-v1").getByRole("button", { name: "✓ Installed" })).toBeVisible();
    const installs = await argsOf(page, "install_mod");
    expect(installs.map(({ channel: _channel, ...rest }) => rest)).toEqual([
      {
        instanceId: "i1",
        projectId: "api",
        versionId: "api-v9",
        filename: "api-v9.jar",
        downloadUrl: `${CDN}/p/versions/api-v9.jar`,
        sha1: "sha1-api-v9",
        sha512: "sha512-api-v9",
      },
      {
        instanceId: "i1",
        projectId: "p",
        versionId: "mod-v1",
        filename: "mod-v1.jar",
        downloadUrl: `${CDN}/p/versions/mod-v1.jar`,
        sha1: "sha1-mod-v1",
        sha512: "sha512-mod-v1",
      },
    ]);
    expect((await argsOf(page, "get_modrinth_versions")).slice(1)).toEqual([
      { projectId: "api", loaders: ["fabric"], gameVersions: ["1.21.4"] },
      { projectId: "none", loaders: ["fabric"], gameVersions: ["1.21.4"] },
    ]);

    // The dependency joined the installed list: the second version installs alone, beside the first.
    await row(page, "Version mod-v2").getByRole("button", { name: "Install" }).click();
    await expect(row(page, "Version mod-v2").getByRole("button", { name: "✓ Installed" })).toBeVisible();
    await expect(row(page, "Version mod-v1").getByRole("button", { name: "✓ Installed" })).toBeVisible();
    expect((await argsOf(page, "install_mod")).map((a) => a.versionId)).toEqual(["api-v9", "mod-v1", "mod-v2"]);
    expect(await argsOf(page, "uninstall_mod")).toEqual([]);
  });

  test("a version without a primary file installs its first; one without files does nothing", async ({ page }) => {
    await openProject(page, hit("p"), {
      answers: {
        get_modrinth_versions: [
          version("plain", { files: [modrinthFile("first", false), modrinthFile("second", false)] }),
          version("empty", { files: [] }),
          version("primary", { files: [modrinthFile("sources", false), modrinthFile("main", true)] }),
        ],
      },
      handlers: { install_mod: (args) => installedMod("n", String(args.projectId), String(args.versionId)) },
    });
    await versionsTab(page);
    await row(page, "Version empty").getByRole("button", { name: "Install" }).click();
    await row(page, "Version plain").getByRole("button", { name: "Install" }).click();
    await expect(row(page, "Version plain").getByRole("button", { name: "✓ Installed" })).toBeVisible();
    await row(page, "Version primary").getByRole("button", { name: "Install" }).click();
    await expect(row(page, "Version primary").getByRole("button", { name: "✓ Installed" })).toBeVisible();
    expect((await argsOf(page, "install_mod")).map((a) => a.filename)).toEqual(["first.jar", "main.jar"]);
  });

  test("an install shows its progress and holds the other rows; Installed removes", async ({ page }) => {
    const answer = held<unknown>();
    await openProject(page, hit("p"), {
      answers: { get_modrinth_versions: [version("v1"), version("v2")], uninstall_mod: null },
      handlers: { install_mod: () => answer.promise },
    });
    await versionsTab(page);
    await row(page, "Version v1").getByRole("button", { name: "Install" }).click();
    await expect(row(page, "Version v1").getByTestId("install-progress")).toBeVisible();
    await expect(row(page, "Version v2").getByRole("button", { name: "Install" })).toBeDisabled();
    const { channel } = (await argsOf(page, "install_mod"))[0]!;
    await sendProgress(page, channel, "u", "downloading", 300, 1200);
    await expect(row(page, "Version v1").getByTestId("install-progress")).toHaveText("25%");
    answer.resolve(installedMod("m1", "p", "v1"));
    const installed = row(page, "Version v1").getByRole("button", { name: "✓ Installed" });
    await installed.hover();
    await expect(installed).toHaveCSS("color", "oklch(0.704 0.191 22.216)");
    await installed.click();
    await expect(row(page, "Version v1").getByRole("button", { name: "Install" })).toBeEnabled();
    expect(await argsOf(page, "uninstall_mod")).toEqual([{ modId: "m1" }]);
  });

  test("failures of an install, a dependency and a removal show the back-end's text", async ({ page, guard }) => {
    guard.allow(/^(install_mod|uninstall_mod) /);
    const dependent = version("dep", { dependencies: [{ versionId: null, projectId: "api", fileName: null, dependencyType: "required" }] });
    await openProject(page, hit("p"), {
      answers: { get_installed_mods: [installedMod("m1", "p", "v1")] },
      handlers: {
        get_modrinth_versions: ({ projectId }) => {
          if (projectId === "api") throw "Request failed: 502 Bad Gateway";
          return [version("v1"), version("v2"), dependent];
        },
        install_mod: () => {
          throw "Download fehlgeschlagen: checksum mismatch";
        },
        uninstall_mod: () => {
          throw "Datei konnte nicht gelöscht werden: Permission denied";
        },
      },
    });
    await versionsTab(page);
    for (const [name, button, text] of [
      ["Version v2", "Install", "Download fehlgeschlagen: checksum mismatch"],
      ["Version dep", "Install", "Request failed: 502 Bad Gateway"],
      ["Version v1", "✓ Installed", "Datei konnte nicht gelöscht werden: Permission denied"],
    ] as const) {
      await row(page, name).getByRole("button", { name: button }).click();
      await expect(dialog(page).getByRole("alert")).toHaveText(text);
      await expect(row(page, name).getByRole("button", { name: button })).toBeEnabled();
    }
    expect((await argsOf(page, "install_mod")).length).toBe(1);
  });

  test("a late installed list or versions answer for an earlier target never replaces the current one", async ({ page }) => {
    const otherInstance = instanceRecord("i3", { name: "Other", loader: "fabric", minecraftVersion: "1.20.1" });
    const firstInstalled = held<unknown>();
    const firstVersions = held<unknown>();
    await openProject(page, hit("p"), {
      answers: { list_instances: [fabric, otherInstance], uninstall_mod: null },
      handlers: {
        get_installed_mods: ({ instanceId }) => (instanceId === "i1" ? firstInstalled.promise : []),
        get_modrinth_versions: ({ gameVersions }) =>
          (gameVersions as string[])[0] === "1.21.4" ? firstVersions.promise : [version("v1"), version("v2")],
      },
    });
    await versionsTab(page);
    await dialog(page).getByRole("combobox").selectOption("i3");
    await expect(row(page, "Version v2")).toBeVisible();
    firstInstalled.resolve([installedMod("m1", "p", "v1")]);
    firstVersions.resolve([version("old-only")]);
    await page.waitForTimeout(300);
    await expect(row(page, "Version old-only")).toHaveCount(0);
    await expect(row(page, "Version v1").getByRole("button", { name: "Install" })).toBeVisible();
    await expect(dialog(page).getByRole("button", { name: "✓ Installed" })).toHaveCount(0);
  });

  test("a pack install: files done of files seen beside the percentage, then Installed for 3 s", async ({ page }) => {
    await page.clock.install({ time: FIXED_NOW });
    await servePictures(page);
    const answer = held<unknown>();
    await openProject(page, hit("pack", { projectType: "modpack", title: "Fabulously Optimized", iconUrl: `${CDN}/pack/icon.png` }), {
      now: null,
      answers: { get_modrinth_versions: [version("v1"), version("v2", { files: [modrinthFile("pack", false)] })] },
      handlers: { install_modpack: () => answer.promise },
    });
    await page.clock.pauseAt(new Date(FIXED_NOW.getTime() + 60_000));
    await versionsTab(page);
    await row(page, "Version v2").getByRole("button", { name: "Install as Modpack" }).click();
    await expect(row(page, "Version v1").getByRole("button", { name: "Install as Modpack" })).toBeDisabled();
    const progress = row(page, "Version v2").getByTestId("pack-progress");
    await expect(progress).toHaveText("…");
    const { channel, ...args } = (await argsOf(page, "install_modpack"))[0]!;
    expect(args).toEqual({
      name: "Fabulously Optimized",
      downloadUrl: `${CDN}/p/versions/pack.jar`,
      iconUrl: `${CDN}/pack/icon.png`,
      projectId: "pack",
      versionId: "v2",
    });
    const send = (url: string, status: string, downloaded: number, total: number | null) =>
      sendProgress(page, channel, url, status, downloaded, total);
    await send("a", "downloading", 50, 200);
    await expect(progress).toHaveText("25%0 / 1");
    await send("b", "downloading", 10, 1000);
    await send("a", "complete", 200, 200);
    await expect(progress).toHaveText("100%1 / 2");
    await send("c", "skipped", 0, null);
    await expect(progress).toHaveText("…2 / 3");
    const listsBefore = (await calls(page)).filter((call) => call.cmd === "list_instances").length;
    answer.resolve(instanceRecord("new"));
    await expect(row(page, "Version v2")).toContainText("✓ Installed");
    await expect(row(page, "Version v1").getByRole("button", { name: "Install as Modpack" })).toBeEnabled();
    expect((await calls(page)).filter((call) => call.cmd === "list_instances").length).toBe(listsBefore + 1);
    await page.clock.runFor(2900);
    await expect(row(page, "Version v2")).toContainText("✓ Installed");
    await page.clock.runFor(100);
    await expect(row(page, "Version v2").getByRole("button", { name: "Install as Modpack" })).toBeVisible();
  });

  test("a failed pack install shows its text and gives the button back", async ({ page, guard }) => {
    guard.allow(/^install_modpack /);
    await openProject(page, hit("pack", { projectType: "modpack" }), {
      answers: { get_modrinth_versions: [version("v1")] },
      failures: { install_modpack: "Modpack-Download fehlgeschlagen: https://cdn.modrinth.com/data/p/versions/v1.jar" },
    });
    await versionsTab(page);
    await row(page, "Version v1").getByRole("button", { name: "Install as Modpack" }).click();
    await expect(dialog(page).getByRole("alert")).toHaveText(
      "Modpack-Download fehlgeschlagen: https://cdn.modrinth.com/data/p/versions/v1.jar",
    );
    await expect(row(page, "Version v1").getByRole("button", { name: "Install as Modpack" })).toBeEnabled();
  });
});

const sodium = hit("AANobbMI", {
  title: "Sodium",
  author: "jellysquid3",
  description: "The fastest and most compatible rendering optimization mod for Minecraft. Now available for both NeoForge and Fabric!",
  downloads: 25_340_000,
  follows: 31_200,
  iconUrl: `${CDN}/AANobbMI/icon.png`,
});
const sodiumProject = project({
  id: "AANobbMI",
  loaders: ["fabric", "neoforge", "quilt"],
  issuesUrl: "https://github.com/CaffeineMC/sodium/issues",
  gameVersions: Array.from({ length: 24 }, (_, i) => `1.${16 + Math.floor(i / 6)}.${i % 6}`),
  body: "Sodium is a powerful rendering engine for Minecraft which greatly improves frame rates and micro-stutter, while fixing many graphical issues.\n\n<b>Not</b> markup.",
  gallery: [1, 2, 3].map((ordering) => ({
    url: `${CDN}/AANobbMI/images/${ordering}.png`,
    featured: ordering === 1,
    title: `Picture ${ordering}`,
    description: null,
    created: "2025-01-01T00:00:00Z",
    ordering,
  })),
});

screenStates([
  {
    name: "project-description",
    route: "/browse",
    options: {
      answers: {
        search_modrinth: searchAnswer([sodium]),
        list_instances: [fabric, vanilla],
        get_installed_mods: [],
        get_modrinth_project: sodiumProject,
      },
    },
    prepare: async (page) => void (await servePictures(page)),
    show: async (page) => {
      await page.getByRole("button", { name: /Sodium/ }).click();
      for (const image of await dialog(page).getByRole("img").all()) await expect(image).toHaveJSProperty("complete", true);
      await expect(dialog(page).getByTestId("thumbnails").getByRole("img")).toHaveCount(3);
    },
  },
  {
    name: "project-versions-installing",
    route: "/browse",
    options: {
      answers: {
        search_modrinth: searchAnswer([sodium]),
        list_instances: [fabric, vanilla],
        get_installed_mods: [installedMod("m1", "AANobbMI", "v3")],
        get_modrinth_project: sodiumProject,
        get_modrinth_versions: [
          version("v1", { name: "Sodium 0.6.13", versionNumber: "mc1.21.4-0.6.13-fabric", gameVersions: ["1.21.4", "1.21.3", "1.21.2", "1.21.1"], downloads: 1_250_000 }),
          version("v2", { name: "Sodium 0.6.12 beta", versionType: "beta", versionNumber: "mc1.21.4-0.6.12-beta", loaders: ["fabric", "quilt", "neoforge"] }),
          version("v3", { name: "Sodium 0.6.11", versionNumber: "mc1.21.4-0.6.11-fabric", versionType: "alpha" }),
        ],
      },
      pending: ["install_mod"],
    },
    prepare: async (page) => void (await servePictures(page)),
    show: async (page) => {
      await page.getByRole("button", { name: /Sodium/ }).click();
      await versionsTab(page);
      await row(page, "Sodium 0.6.13").getByRole("button", { name: /Install|Installieren/ }).click();
      const { channel } = (await argsOf(page, "install_mod"))[0]!;
      await sendProgress(page, channel, "u", "downloading", 420, 1000);
      await expect(row(page, "Sodium 0.6.13").getByTestId("install-progress")).toHaveText("42%");
      await page.mouse.move(0, 0);
    },
  },
]);
