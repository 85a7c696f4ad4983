// The CurseForge dialog under the fake back-end: the file list and its filters, direct
// installs, the manual route through the browser and the Downloads folder, pack installs,
// and the server pack and strip dialogs over it.
import type { Page } from "@playwright/test";
import type { CurseForgeMod } from "../src/bindings";
import { instanceRecord } from "../src/testing/records";
import { calls, expect, FIXED_NOW, openApp, test, type OpenOptions } from "./support/app";
import { curseForgeAnswer, curseForgeFile, curseForgeMod, FORGECDN, held, installedMod, servePictures } from "./support/catalogue";
import { screenStates } from "./support/screen";

const fabric = instanceRecord("i1", { name: "Fabric 1.21.4", loader: "fabric", minecraftVersion: "1.21.4" });
const vanilla = instanceRecord("i2", { name: "Vanilla 1.20.1", loader: "vanilla", minecraftVersion: "1.20.1" });
const PACK = 4471;

const sodium = curseForgeMod(394468, { name: "Sodium", slug: "sodium", authors: [{ name: "jellysquid3" }, { name: "IMS" }] });
const pack = curseForgeMod(520914, { name: "Better MC", slug: "better-mc", classId: PACK, downloadCount: 8_400_000 });

// The Browse page with one CurseForge hit, whose dialog is then opened.
async function openMod(page: Page, mod: CurseForgeMod, options: OpenOptions = {}): Promise<void> {
  await openApp(page, "/browse", {
    ...options,
    answers: {
      search_curseforge: curseForgeAnswer([mod]),
      list_instances: [fabric],
      get_installed_mods: [],
      get_curseforge_files: [],
      "plugin:shell|open": null,
      ...options.answers,
    },
  });
  await page.getByRole("button", { name: "CurseForge", exact: true }).click();
  await page.getByRole("button", { name: new RegExp(mod.name) }).click();
  await expect(page.getByRole("dialog")).toBeVisible();
}

const argsOf = async (page: Page, cmd: string) =>
  (await calls(page)).filter((call) => call.cmd === cmd).map((call) => call.args as Record<string, unknown>);
const countOf = async (page: Page, cmd: string) => (await argsOf(page, cmd)).length;
const dialog = (page: Page) => page.getByRole("dialog").first();
const row = (page: Page, name: string) => dialog(page).getByTestId("file-row").filter({ hasText: name });
const sendRecord = (page: Page, channel: unknown, record: unknown) =>
  page.evaluate(({ channel, record }) => window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.channel(channel).send(record), { channel, record });
const sendProgress = (page: Page, channel: unknown, url: string, status: string, downloaded: number, total: number | null) =>
  sendRecord(page, channel, { url, dest: url, status: { status }, downloaded, total });
const withoutChannel = (args: Record<string, unknown>) => {
  const { channel: _channel, ...rest } = args;
  return rest;
};

test.describe("files", () => {
  test("a mod: the target's filter, release chips, game versions and the installed mark", async ({ page }) => {
    await openMod(page, sodium, {
      answers: {
        list_instances: [fabric, vanilla],
        get_installed_mods: [installedMod("m1", "394468", "5001")],
        get_curseforge_files: [
          curseForgeFile(5001, { releaseType: 1, gameVersions: ["1.21.4", "1.21.3", "Fabric", "Client", "Server"] }),
          curseForgeFile(5002, { releaseType: 2 }),
          curseForgeFile(5003, { releaseType: 3 }),
          curseForgeFile(5004, { releaseType: 7 }),
        ],
      },
    });
    await expect(dialog(page)).toContainText("by jellysquid3, IMS");
    await expect(dialog(page).getByTestId("file-row")).toHaveCount(4);
    await expect(dialog(page).getByTestId("file-row").locator("span").filter({ hasText: /^(Release|Beta|Alpha|\?)$/ })).toHaveText([
      "Release",
      "Beta",
      "Alpha",
      "?",
    ]);
    await expect(row(page, "File 5001")).toContainText("1.21.4, 1.21.3, Fabric +2");
    await expect(row(page, "File 5001").getByTestId("file-action")).toHaveText("Installiert");
    await expect(row(page, "File 5002").getByRole("button", { name: "Install" })).toBeEnabled();
    expect(await argsOf(page, "get_curseforge_files")).toContainEqual({ modId: 394468, gameVersion: "1.21.4", loader: "fabric" });

    await dialog(page).getByRole("combobox").selectOption("i2");
    await expect.poll(() => argsOf(page, "get_curseforge_files")).toContainEqual({ modId: 394468, gameVersion: "1.20.1", loader: "" });
    expect(await argsOf(page, "get_installed_mods")).toEqual([{ instanceId: "i1" }, { instanceId: "i2" }]);
  });

  test("a modpack: no drop-down, no filter, pack installs or the manual mark; present only when made from this pack", async ({ page }) => {
    const files = [curseForgeFile(6001), curseForgeFile(6002, { downloadUrl: null })];
    for (const [instance, present] of [
      [instanceRecord("x", { name: "Better MC" }), false],
      [instanceRecord("x", { name: "Better MC (1a2b3c4d)", modpackSource: "modrinth", modpackProjectId: "520914" }), false],
      [instanceRecord("x", { name: "Something else", modpackSource: "curseforge", modpackProjectId: "999" }), false],
      [instanceRecord("x", { name: "Renamed", modpackSource: "curseforge", modpackProjectId: "520914" }), true],
    ] as const) {
      await openMod(page, pack, { answers: { list_instances: [instance], get_curseforge_files: files } });
      await expect(dialog(page).getByTestId("file-row")).toHaveCount(2);
      await expect(dialog(page).getByRole("combobox")).toHaveCount(0);
      // Asked again once the store's list came, never with a filter.
      for (const args of await argsOf(page, "get_curseforge_files")) expect(args).toEqual({ modId: 520914, gameVersion: "", loader: "" });
      expect(await countOf(page, "get_installed_mods")).toBe(0);
      if (present) {
        await expect(row(page, "File 6001").getByTestId("file-action")).toHaveText("✓ Installed");
        await expect(row(page, "File 6002").getByTestId("file-action")).toHaveText("✓ Installed");
      } else {
        await expect(row(page, "File 6001").getByRole("button", { name: "Install as Modpack" })).toBeEnabled();
        await expect(row(page, "File 6002").getByTestId("file-action")).toHaveText("Manual");
      }
    }
  });

  test("resource packs and shaders are listed without an install action, asked without a loader", async ({ page }) => {
    for (const classId of [12, 6552]) {
      await openMod(page, curseForgeMod(77, { name: "Faithful", classId }), {
        answers: { get_curseforge_files: [curseForgeFile(1), curseForgeFile(2, { downloadUrl: null })] },
      });
      await expect(dialog(page).getByTestId("file-row")).toHaveCount(2);
      await expect(dialog(page).getByTestId("file-row").getByRole("button")).toHaveCount(0);
      expect((await argsOf(page, "get_curseforge_files")).at(-1)).toEqual({ modId: 77, gameVersion: "1.21.4", loader: "" });
    }
  });

  test("loading, a failed file list and an empty one", async ({ page, guard }) => {
    guard.allow(/^Failed to load resource/);
    const answer = held<unknown>();
    await openMod(page, sodium, { handlers: { get_curseforge_files: () => answer.promise } });
    await expect(dialog(page).getByTestId("list-loading")).toBeVisible();
    answer.reject("Request failed: 503 Service Unavailable");
    await expect(dialog(page).getByRole("alert")).toHaveText("Request failed: 503 Service Unavailable");
    await openMod(page, sodium);
    await expect(dialog(page)).toContainText("No files found");
  });

  test("a late installed list or file list for an earlier target never replaces the current one", async ({ page }) => {
    const other = instanceRecord("i3", { name: "Other", loader: "fabric", minecraftVersion: "1.20.1" });
    const firstInstalled = held<unknown>();
    const firstFiles = held<unknown>();
    await openMod(page, sodium, {
      answers: { list_instances: [fabric, other] },
      handlers: {
        get_installed_mods: ({ instanceId }) => (instanceId === "i1" ? firstInstalled.promise : []),
        get_curseforge_files: ({ gameVersion }) => (gameVersion === "1.21.4" ? firstFiles.promise : [curseForgeFile(1), curseForgeFile(2)]),
      },
    });
    await dialog(page).getByRole("combobox").selectOption("i3");
    await expect(row(page, "File 2")).toBeVisible();
    firstInstalled.resolve([installedMod("m1", "394468", "1")]);
    firstFiles.resolve([curseForgeFile(99)]);
    await page.waitForTimeout(300);
    await expect(row(page, "File 99")).toHaveCount(0);
    await expect(row(page, "File 1").getByRole("button", { name: "Install" })).toBeVisible();
    await expect(dialog(page).getByText("Installiert")).toHaveCount(0);
  });
});

test.describe("direct install", () => {
  test("progress from its channel; the SHA-1 or null for an MD5-only file; the other rows wait", async ({ page }) => {
    const answer = held<unknown>();
    await openMod(page, sodium, {
      answers: {
        get_curseforge_files: [
          curseForgeFile(1),
          curseForgeFile(2, { hashes: [{ value: "d41d8cd98f00b204e9800998ecf8427e", algo: 2 }] }),
        ],
      },
      handlers: { install_curseforge_file: ({ fileId }) => (fileId === 1 ? answer.promise : installedMod("m2", "394468", "2")) },
    });
    await row(page, "File 1").getByRole("button", { name: "Install" }).click();
    await expect(row(page, "File 1").getByTestId("install-progress")).toBeVisible();
    await expect(row(page, "File 2").getByRole("button", { name: "Install" })).toBeDisabled();
    const [first] = await argsOf(page, "install_curseforge_file");
    expect(withoutChannel(first!)).toEqual({
      instanceId: "i1",
      modId: 394468,
      fileId: 1,
      filename: "file-1.jar",
      downloadUrl: `${FORGECDN}/1/file-1.jar`,
      sha1: "sha1-1",
    });
    await sendProgress(page, first!.channel, `${FORGECDN}/1/file-1.jar`, "downloading", 300, 1200);
    await expect(row(page, "File 1").getByTestId("install-progress")).toHaveText("25%");
    answer.resolve(installedMod("m1", "394468", "1"));
    await expect(row(page, "File 1").getByTestId("file-action")).toHaveText("Installiert");

    await row(page, "File 2").getByRole("button", { name: "Install" }).click();
    await expect(row(page, "File 2").getByTestId("file-action")).toHaveText("Installiert");
    expect((await argsOf(page, "install_curseforge_file"))[1]!.sha1).toBeNull();
  });

  test("a failed install shows the back-end's text on its row and gives the button back", async ({ page, guard }) => {
    guard.allow(/^install_curseforge_file /);
    await openMod(page, sodium, {
      answers: { get_curseforge_files: [curseForgeFile(1), curseForgeFile(2)] },
      failures: { install_curseforge_file: "Download fehlgeschlagen: checksum mismatch" },
    });
    await row(page, "File 2").getByRole("button", { name: "Install" }).click();
    await expect(row(page, "File 2").getByRole("alert")).toHaveText("Download fehlgeschlagen: checksum mismatch");
    await expect(row(page, "File 1").getByRole("alert")).toHaveCount(0);
    await expect(row(page, "File 2").getByRole("button", { name: "Install" })).toBeEnabled();
  });

  test("no target: no action on any row", async ({ page }) => {
    await openMod(page, sodium, { answers: { list_instances: [], get_curseforge_files: [curseForgeFile(1)] } });
    await expect(row(page, "File 1")).toBeVisible();
    await expect(dialog(page).getByRole("combobox")).toHaveCount(0);
    await expect(row(page, "File 1").getByRole("button")).toHaveCount(0);
    expect(await argsOf(page, "get_curseforge_files")).toContainEqual({ modId: 394468, gameVersion: "", loader: "" });
  });
});

test.describe("manual route", () => {
  const page1 = "https://www.curseforge.com/minecraft/mc-mods/sodium/download/7";

  test("the page opens, then Not found and Retry for 4 s, then Check import; true gives installed", async ({ page }) => {
    await page.clock.install({ time: FIXED_NOW });
    const found = [false, true];
    await openMod(page, curseForgeMod(394468, { name: "Sodium", slug: "sodium", classId: null, allowModDistribution: false }), {
      now: null,
      answers: { get_curseforge_files: [curseForgeFile(7, { downloadUrl: null })], curseforge_download_url: page1 },
      handlers: {
        import_curseforge_download: () => found.shift(),
        get_installed_mods: () => [],
      },
    });
    await page.clock.pauseAt(new Date(FIXED_NOW.getTime() + 60_000));
    await expect(dialog(page)).toContainText("Manual download required");
    await row(page, "File 7").getByRole("button", { name: "Download manually" }).click();
    await expect(row(page, "File 7").getByRole("button", { name: "Check import" })).toBeVisible();
    expect(await argsOf(page, "curseforge_download_url")).toEqual([{ slug: "sodium", classId: 6, fileId: 7 }]);
    expect(await argsOf(page, "plugin:shell|open")).toEqual([{ path: page1 }]);

    await row(page, "File 7").getByRole("button", { name: "Check import" }).click();
    await expect(row(page, "File 7").getByTestId("file-action")).toContainText("Not found");
    expect(await argsOf(page, "import_curseforge_download")).toEqual([{ instanceId: "i1", modId: 394468, fileId: 7, filename: "file-7.jar" }]);
    await page.clock.runFor(3900);
    await expect(row(page, "File 7").getByRole("button", { name: "Retry" })).toBeVisible();
    await page.clock.runFor(100);
    await expect(row(page, "File 7").getByRole("button", { name: "Check import" })).toBeVisible();

    const installedLists = await countOf(page, "get_installed_mods");
    await row(page, "File 7").getByRole("button", { name: "Check import" }).click();
    await expect(row(page, "File 7").getByTestId("file-action")).toHaveText("Installiert");
    expect(await countOf(page, "get_installed_mods")).toBe(installedLists + 1);
  });

  test("a newer not-found mark cancels the older one's timer", async ({ page }) => {
    await page.clock.install({ time: FIXED_NOW });
    await openMod(page, sodium, {
      now: null,
      answers: {
        get_curseforge_files: [curseForgeFile(7, { downloadUrl: null })],
        curseforge_download_url: page1,
        import_curseforge_download: false,
      },
    });
    await page.clock.pauseAt(new Date(FIXED_NOW.getTime() + 60_000));
    await row(page, "File 7").getByRole("button", { name: "Download manually" }).click();
    await row(page, "File 7").getByRole("button", { name: "Check import" }).click();
    await page.clock.runFor(3000);
    await row(page, "File 7").getByRole("button", { name: "Retry" }).click();
    await expect.poll(() => countOf(page, "import_curseforge_download")).toBe(2);
    await page.clock.runFor(2000);
    await expect(row(page, "File 7").getByRole("button", { name: "Retry" })).toBeVisible();
    await page.clock.runFor(2000);
    await expect(row(page, "File 7").getByRole("button", { name: "Check import" })).toBeVisible();
  });

  test("an address off the CurseForge site, or not https, is never opened", async ({ page, guard }) => {
    guard.allow(/^curseforge_download_url /);
    for (const address of [
      "http://www.curseforge.com/minecraft/mc-mods/sodium/download/7",
      "https://evil.example/minecraft/mc-mods/sodium/download/7",
      "https://curseforge.com.evil.example/minecraft/mc-mods/x/download/7",
      "https://user@evil.example@www.curseforge.com/x",
      "javascript:alert(1)",
      "file:///etc/passwd",
      "not an address",
    ]) {
      await openMod(page, sodium, {
        answers: { get_curseforge_files: [curseForgeFile(7, { downloadUrl: null })], curseforge_download_url: address },
      });
      await row(page, "File 7").getByRole("button", { name: "Download manually" }).click();
      await expect.poll(() => countOf(page, "curseforge_download_url")).toBe(1);
      await page.waitForTimeout(100);
      expect(await countOf(page, "plugin:shell|open"), address).toBe(0);
      await expect(row(page, "File 7").getByRole("button", { name: "Download manually" })).toBeVisible();
    }
  });

  test("a failed import check shows the back-end's text on its row; the check is offered again", async ({ page, guard }) => {
    guard.allow(/^import_curseforge_download /);
    await openMod(page, sodium, {
      answers: { get_curseforge_files: [curseForgeFile(7, { downloadUrl: null })], curseforge_download_url: page1 },
      failures: { import_curseforge_download: "Downloads-Ordner nicht gefunden" },
    });
    await row(page, "File 7").getByRole("button", { name: "Download manually" }).click();
    await row(page, "File 7").getByRole("button", { name: "Check import" }).click();
    await expect(row(page, "File 7").getByRole("alert")).toHaveText("Downloads-Ordner nicht gefunden");
    await expect(row(page, "File 7").getByRole("button", { name: "Check import" })).toBeEnabled();
  });
});

test.describe("pack install", () => {
  test("files done of files seen, then the files reload and every one shows installed", async ({ page }) => {
    await servePictures(page);
    const answer = held<unknown>();
    let instances = [fabric];
    const files = [curseForgeFile(1), curseForgeFile(2), curseForgeFile(3, { downloadUrl: null })];
    let filesAnswer: Promise<unknown> | unknown = files;
    await openMod(page, { ...pack, logo: { url: "https://media.forgecdn.net/avatars/1/logo.png", thumbnailUrl: "https://media.forgecdn.net/avatars/thumbnails/1/logo.png" } }, {
      handlers: {
        install_curseforge_modpack: () => answer.promise,
        list_instances: () => instances,
        get_curseforge_files: () => filesAnswer,
      },
    });
    await row(page, "File 2").getByRole("button", { name: "Install as Modpack" }).click();
    await expect(row(page, "File 1").getByRole("button", { name: "Install as Modpack" })).toBeDisabled();
    const progress = row(page, "File 2").getByTestId("pack-progress");
    await expect(progress).toHaveText("…");
    const [{ channel, ...args }] = (await argsOf(page, "install_curseforge_modpack")) as [Record<string, unknown>];
    expect(args).toEqual({
      name: "Better MC",
      downloadUrl: `${FORGECDN}/2/file-2.jar`,
      iconUrl: "https://media.forgecdn.net/avatars/thumbnails/1/logo.png",
      projectId: 520914,
      fileId: 2,
    });
    await sendProgress(page, channel, "a", "downloading", 50, 200);
    await expect(progress).toHaveText("25%0 / 1");
    await sendProgress(page, channel, "a", "complete", 200, 200);
    await sendProgress(page, channel, "b", "skipped", 0, null);
    await expect(progress).toHaveText("…2 / 2");

    const reload = held<unknown>();
    filesAnswer = reload.promise;
    instances = [fabric, instanceRecord("new", { name: "Better MC", modpackSource: "curseforge", modpackProjectId: "520914" })];
    answer.resolve(instances[1]);
    await expect(dialog(page).getByTestId("list-loading")).toBeVisible();
    reload.resolve(files);
    for (const name of ["File 1", "File 2", "File 3"]) {
      await expect(row(page, name).getByTestId("file-action")).toHaveText("✓ Installed");
    }
  });

  test("a failed pack install shows its text above the files and gives the button back", async ({ page, guard }) => {
    guard.allow(/^install_curseforge_modpack /);
    await openMod(page, pack, {
      answers: { get_curseforge_files: [curseForgeFile(1)] },
      failures: { install_curseforge_modpack: "manifest.json enthält keine Minecraft-Version" },
    });
    await row(page, "File 1").getByRole("button", { name: "Install as Modpack" }).click();
    await expect(dialog(page).getByRole("alert")).toHaveText("manifest.json enthält keine Minecraft-Version");
    await expect(row(page, "File 1").getByRole("button", { name: "Install as Modpack" })).toBeEnabled();
  });
});

const serverPackFiles = [
  curseForgeFile(10, { displayName: "Better MC 1.0", serverPackFileId: 11, gameVersions: ["Forge", "1.21.4", "Server"] }),
  curseForgeFile(20, { displayName: "Better MC 0.9" }),
  curseForgeFile(30, { displayName: "Better MC 0.8", serverPackFileId: 31, gameVersions: ["Forge"], releaseType: 2 }),
];
const serverPacks = (page: Page) => page.getByRole("dialog").filter({ hasText: "Server Pack" }).last();
const strip = (page: Page) => page.getByRole("dialog").filter({ hasText: /Remove client-side mods/ });

async function openServerPacks(page: Page, options: OpenOptions = {}) {
  await openMod(page, pack, { ...options, answers: { get_curseforge_files: serverPackFiles, ...options.answers } });
  await dialog(page).getByRole("button", { name: "Server Pack" }).click();
  await expect(serverPacks(page).getByTestId("server-pack-row")).toHaveCount(2);
}

test.describe("server packs", () => {
  test("no file with a server pack: no button", async ({ page }) => {
    await openMod(page, pack, { answers: { get_curseforge_files: [curseForgeFile(1), curseForgeFile(2, { serverPackFileId: null })] } });
    await expect(row(page, "File 2")).toBeVisible();
    await expect(dialog(page).getByRole("button", { name: "Server Pack" })).toHaveCount(0);
  });

  test("the rows: only files with a server pack, game versions that are versions", async ({ page }) => {
    await openServerPacks(page);
    const rows = serverPacks(page).getByTestId("server-pack-row");
    await expect(rows.nth(0)).toHaveText(/^ReleaseBetter MC 1\.01\.21\.4Download$/);
    await expect(rows.nth(1)).toHaveText(/^BetaBetter MC 0\.8Download$/);
  });

  for (const [metadata, proposed] of [
    ["BetterMC-Server-1.0.zip", "BetterMC-Server-1.0.zip"],
    ["../../.bashrc", ".bashrc"],
    [null, "better-mc-serverpack.zip"],
  ] as const) {
    test(`the proposed name ${proposed}; a cancelled save changes nothing`, async ({ page, guard }) => {
      guard.allow(/^get_curseforge_file /);
      await openServerPacks(page, {
        answers: { "plugin:dialog|save": null, ...(metadata !== null && { get_curseforge_file: curseForgeFile(11, { fileName: metadata }) }) },
        ...(metadata === null && { failures: { get_curseforge_file: "Request failed: 404 Not Found" } }),
      });
      await serverPacks(page).getByTestId("server-pack-row").first().getByRole("button", { name: "Download" }).click();
      await expect.poll(() => argsOf(page, "plugin:dialog|save")).toEqual([
        { options: { defaultPath: proposed, filters: [{ name: "ZIP Archive", extensions: ["zip"] }] } },
      ]);
      expect(await argsOf(page, "get_curseforge_file")).toEqual([{ modId: 520914, fileId: 11 }]);
      await page.waitForTimeout(100);
      expect(await countOf(page, "download_curseforge_server_pack")).toBe(0);
      await expect(serverPacks(page).getByRole("button", { name: "Download" })).toHaveCount(2);
      await expect(serverPacks(page).getByRole("button", { name: "Download" }).first()).toBeEnabled();
      await expect(serverPacks(page).getByRole("alert")).toHaveCount(0);
    });
  }

  test("a failed download shows its text and opens no strip dialog", async ({ page, guard }) => {
    guard.allow(/^download_curseforge_server_pack /);
    await openServerPacks(page, {
      answers: { get_curseforge_file: curseForgeFile(11), "plugin:dialog|save": "/home/p/pack.zip" },
      failures: { download_curseforge_server_pack: "Server Pack hat keinen öffentlichen Download-Link" },
    });
    await serverPacks(page).getByRole("button", { name: "Download" }).first().click();
    await expect(serverPacks(page).getByRole("alert")).toHaveText("Server Pack hat keinen öffentlichen Download-Link");
    await expect(strip(page)).toHaveCount(0);
    await expect(serverPacks(page).getByRole("button", { name: "Download" })).toHaveCount(2);
  });

  for (const [removed, summary] of [
    [[], "No client mods found"],
    [["mods/Xaeros_Minimap.jar"], "1 client mod removed"],
    [["mods/Xaeros_Minimap.jar", "mods/oculus-1.8.jar", "./mods/BetterF3.jar"], "3 client mods removed"],
  ] as const) {
    test(`a saved pack, stripped: progress by phase, then "${summary}"`, async ({ page }) => {
      const download = held<unknown>();
      const stripped = held<unknown>();
      await openServerPacks(page, {
        answers: { get_curseforge_file: curseForgeFile(11), "plugin:dialog|save": "/home/p/pack.zip" },
        handlers: { download_curseforge_server_pack: () => download.promise, strip_client_mods_from_server_pack: () => stripped.promise },
      });
      await serverPacks(page).getByRole("button", { name: "Download" }).first().click();
      const progress = serverPacks(page).getByTestId("server-pack-progress");
      await expect(progress).toHaveText("…");
      await expect(serverPacks(page).getByRole("button", { name: "Download" })).toBeDisabled();
      const [{ channel, ...args }] = (await argsOf(page, "download_curseforge_server_pack")) as [Record<string, unknown>];
      expect(args).toEqual({ modId: 520914, serverPackFileId: 11, destPath: "/home/p/pack.zip" });
      await sendProgress(page, channel, "s", "downloading", 1, 4);
      await expect(progress).toHaveText("25%");
      download.resolve(null);

      await expect(strip(page)).toContainText("The server pack will be extracted");
      // The strip dialog is modal: the list under it is found by its test id alone.
      await expect(page.getByTestId("server-pack-row").first()).toContainText("Saved");
      await strip(page).getByRole("button", { name: "Yes, remove" }).click();
      const [stripArgs] = await argsOf(page, "strip_client_mods_from_server_pack");
      expect(stripArgs!.zipPath).toBe("/home/p/pack.zip");
      const phase = strip(page).getByTestId("strip-phase");
      const percent = strip(page).getByTestId("strip-percent");
      const bar = strip(page).getByTestId("strip-bar");
      await expect(phase).toHaveText("Extracting…");
      await expect(percent).toHaveText("…");
      await expect(strip(page).getByRole("button", { name: "Close" })).toHaveCount(0);
      for (const [record, label, shown, width] of [
        [{ phase: "extracting", current: 1, total: 4 }, "Extracting…", "25%", "25%"],
        [{ phase: "extracting", current: 0, total: 0 }, "Extracting…", "…", "0%"],
        [{ phase: "repacking", current: 3, total: 3 }, "Repacking…", "100%", "100%"],
      ] as const) {
        await sendRecord(page, stripArgs!.channel, record);
        await expect(phase).toHaveText(label);
        await expect(percent).toHaveText(shown);
        await expect(bar).toHaveAttribute("style", `width: ${width};`);
      }
      await expect(strip(page).getByRole("button", { name: "Close" })).toHaveCount(0);
      stripped.resolve(removed);
      await expect(strip(page)).toContainText(summary);
      if (removed.length === 0) await expect(strip(page).getByTestId("removed-names")).toHaveCount(0);
      else await expect(strip(page).getByTestId("removed-names").locator("li")).toHaveText([...removed]);
      await strip(page).getByRole("button", { name: "Close" }).last().click();
      await expect(strip(page)).toHaveCount(0);
      await expect(serverPacks(page).getByTestId("server-pack-row").first()).toContainText("Saved");
      await expect(serverPacks(page).getByTestId("server-pack-row").nth(1).getByRole("button", { name: "Download" })).toBeEnabled();
    });
  }

  test("a failed strip shows its text; a click outside the strip dialog does not close it", async ({ page, guard }) => {
    guard.allow(/^strip_client_mods_from_server_pack /);
    await openServerPacks(page, {
      answers: { get_curseforge_file: curseForgeFile(11), "plugin:dialog|save": "/home/p/pack.zip", download_curseforge_server_pack: null },
      failures: { strip_client_mods_from_server_pack: "Invalid ZIP archive" },
    });
    await serverPacks(page).getByRole("button", { name: "Download" }).first().click();
    await expect(strip(page)).toBeVisible();
    await page.mouse.click(10, 10);
    await expect(strip(page)).toBeVisible();
    await strip(page).getByRole("button", { name: "Yes, remove" }).click();
    await expect(strip(page).getByRole("alert")).toHaveText("Invalid ZIP archive");
  });
});

// Screen states.
const screenFiles = [
  curseForgeFile(1, { displayName: "Sodium 0.6.5 for Fabric 1.21.4", gameVersions: ["1.21.4", "1.21.3", "1.21.2", "1.21.1", "Fabric"] }),
  curseForgeFile(2, { displayName: "Sodium 0.6.4 for Fabric 1.21.4", releaseType: 2, downloadUrl: null }),
  curseForgeFile(3, { displayName: "Sodium 0.6.3 for Fabric 1.21.3", releaseType: 3, downloadUrl: null }),
  curseForgeFile(4, { displayName: "Sodium 0.6.2 for Fabric 1.21.1" }),
];
const screenPackFiles = [
  curseForgeFile(10, { displayName: "Better MC [FORGE] 1.21.4 v42", serverPackFileId: 11, gameVersions: ["Forge", "1.21.4"], downloadCount: 82_000 }),
  curseForgeFile(20, { displayName: "Better MC [FORGE] 1.21.4 v41", releaseType: 2, serverPackFileId: 21, gameVersions: ["Forge", "1.21.4"] }),
  curseForgeFile(30, { displayName: "Better MC [FORGE] 1.21.1 v40", downloadUrl: null, gameVersions: ["Forge", "1.21.1"] }),
];
const screenOptions = (files: unknown, mod: CurseForgeMod): OpenOptions => ({
  answers: {
    search_curseforge: curseForgeAnswer([mod]),
    list_instances: [fabric],
    get_installed_mods: [installedMod("m1", String(mod.id), "4")],
    get_curseforge_files: files,
    curseforge_download_url: "https://www.curseforge.com/minecraft/mc-mods/sodium/download/2",
    "plugin:shell|open": null,
    get_curseforge_file: curseForgeFile(11, { fileName: "server.zip" }),
    "plugin:dialog|save": "/home/p/server.zip",
    download_curseforge_server_pack: null,
  },
  pending: ["strip_client_mods_from_server_pack"],
});
const openCard = async (page: Page, name: string) => {
  await page.getByRole("button", { name: "CurseForge", exact: true }).click();
  await page.getByRole("button", { name: new RegExp(name) }).click();
  await expect(page.getByRole("dialog")).toBeVisible();
};
const toStrip = async (page: Page) => {
  await openCard(page, "Better MC");
  await page.getByRole("dialog").getByRole("button", { name: "Server Pack" }).click();
  await page.getByRole("dialog").last().getByRole("button", { name: /Download|Herunterladen/ }).first().click();
  await expect(page.getByRole("dialog")).toHaveCount(3);
};

screenStates([
  {
    name: "curseforge-mod",
    route: "/browse",
    options: screenOptions(screenFiles, curseForgeMod(394468, { name: "Sodium", allowModDistribution: false, authors: [{ name: "jellysquid3" }] })),
    show: async (page) => {
      await openCard(page, "Sodium");
      await page.getByRole("dialog").getByTestId("file-row").nth(2).getByRole("button").click();
      await expect(page.getByRole("dialog").getByTestId("file-row").nth(2).getByRole("button")).toHaveText(/Check import|Import prüfen/);
    },
  },
  {
    name: "curseforge-modpack",
    route: "/browse",
    options: screenOptions(screenPackFiles, pack),
    show: (page) => openCard(page, "Better MC"),
  },
  {
    name: "curseforge-server-pack",
    route: "/browse",
    options: screenOptions(screenPackFiles, pack),
    show: async (page) => {
      await openCard(page, "Better MC");
      await page.getByRole("dialog").getByRole("button", { name: "Server Pack" }).click();
      await expect(page.getByRole("dialog")).toHaveCount(2);
    },
  },
  {
    name: "curseforge-strip-prompt",
    route: "/browse",
    options: screenOptions(screenPackFiles, pack),
    show: toStrip,
  },
  {
    name: "curseforge-strip-running",
    route: "/browse",
    options: screenOptions(screenPackFiles, pack),
    show: async (page) => {
      await toStrip(page);
      await page.getByRole("dialog").last().getByRole("button", { name: /Yes, remove|Ja, entfernen/ }).click();
      const [stripCall] = (await calls(page)).filter((call) => call.cmd === "strip_client_mods_from_server_pack");
      await sendRecord(page, (stripCall!.args as { channel: unknown }).channel, { phase: "repacking", current: 120, total: 200 });
      await expect(page.getByRole("dialog").last().getByTestId("strip-percent")).toHaveText("60%");
    },
  },
  {
    name: "curseforge-strip-done",
    route: "/browse",
    options: {
      ...screenOptions(screenPackFiles, pack),
      pending: [],
      answers: {
        ...screenOptions(screenPackFiles, pack).answers,
        strip_client_mods_from_server_pack: ["mods/Xaeros_Minimap_25.0.jar", "mods/oculus-mc1.21.4-1.8.0.jar", "mods/BetterF3-13.0.jar"],
      },
    },
    show: async (page) => {
      await toStrip(page);
      await page.getByRole("dialog").last().getByRole("button", { name: /Yes, remove|Ja, entfernen/ }).click();
      await expect(page.getByRole("dialog").last().getByTestId("removed-names").locator("li")).toHaveCount(3);
    },
  },
]);
