// The CurseForge dialog against the real back-end through the test host, with the
// CurseForge service a loopback stand-in serving real CurseForge answers: a direct
// install, the manual route through a Downloads folder of the test's own, and a server
// pack saved and stripped of its client-only mods.
import type { Page } from "@playwright/test";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import type { CurseForgeFile, CurseForgeMod } from "../src/bindings";
import { servePictures } from "./support/catalogue";
import { expect, test as base } from "./support/guard";
import { callOverOwnSocket, useHost, type TestHost } from "./support/host";
import { standIn, type StandIn } from "./support/services";
import { storedZip, zipNames } from "./support/zip";

const data = async (name: string) =>
  JSON.parse(await readFile(new URL(`../../tests/data/curseforge/api/${name}`, import.meta.url), "utf8"));
const hex = (algorithm: string, body: Buffer) => createHash(algorithm).update(body).digest("hex");

// The file the stand-in serves for every mod file of the answers.
const jar = Buffer.from("PK\u0005\u0006" + "\u0000".repeat(18), "binary");
const MOD_ID = 420561;
const FABRIC_FILE = "mclogs-fabric-26.1-3.3.4.jar";
const CURSEFORGE_SITE = "https://www.curseforge.com";

// The real search answer and the real file list of its first hit, which a test may change
// before it opens the page and then publishes. The files are served by the stand-in, with
// their hashes made those of what it serves.
interface Catalogue {
  services: StandIn;
  answers: Record<string, { type: string; body: string | Buffer }>;
  search: { data: CurseForgeMod[] };
  files: { data: CurseForgeFile[] };
  serve(pathname: string, body: Buffer): string;
  publish(): void;
}

const test = base.extend<{ catalogue: Catalogue; downloads: string; withDownloads: boolean; host: TestHost }>({
  withDownloads: [true, { option: true }],
  catalogue: async ({}, use) => {
    const answers: Catalogue["answers"] = {};
    const services = await standIn(answers);
    const catalogue: Catalogue = {
      services,
      answers,
      search: await data("search_mods_mclogs.json"),
      files: await data("mod_files_420561.json"),
      serve: (pathname, body) => {
        answers[pathname] = { type: "application/octet-stream", body };
        return `${services.origin}${pathname}`;
      },
      publish: () => {
        answers["/v1/cf/mods/search"] = { type: "application/json", body: JSON.stringify(catalogue.search) };
        answers[`/v1/cf/mods/${MOD_ID}/files`] = { type: "application/json", body: JSON.stringify(catalogue.files) };
      },
    };
    for (const file of catalogue.files.data) {
      file.downloadUrl = catalogue.serve(new URL(file.downloadUrl!).pathname, jar);
      file.hashes = [
        { value: hex("sha1", jar), algo: 1 },
        { value: hex("md5", jar), algo: 2 },
      ];
    }
    await use(catalogue);
    await services.close();
  },
  downloads: async ({}, use) => {
    const folder = await mkdtemp(path.join(tmpdir(), "orvikan-downloads-"));
    await use(folder);
    await rm(folder, { recursive: true, force: true });
  },
  // The download pages are built on the real site's address, which only the browser
  // would open: the host notes it and opens nothing.
  host: async ({ catalogue, downloads, withDownloads }, use) =>
    useHost(
      {
        services: catalogue.services.origin,
        endpoints: { curseforge_site: CURSEFORGE_SITE },
        ...(withDownloads && { downloadsDir: downloads }),
      },
      use,
    ),
});

async function createFabricInstance(page: Page, host: TestHost): Promise<string> {
  await page.goto(host.address);
  // Home's first load has answered before the test's own socket replaces the page's.
  await expect(page.getByText("No instances yet.")).toBeVisible();
  const [created, instance] = await callOverOwnSocket(page, "create_instance", {
    req: { name: "Fabric world", minecraftVersion: "1.21.11", loader: "fabric", loaderVersion: null, memoryMinMb: 512, memoryMaxMb: 2048, icon: null },
  });
  expect(created, String(instance)).toBe(true);
  return (instance as { id: string }).id;
}

// The Browse page on CurseForge with the first hit's dialog open.
async function openFirstHit(page: Page, host: TestHost) {
  await servePictures(page);
  await page.goto(`${host.origin}/browse`);
  // The fresh data folder has no Java runtimes: the start-up dialog offers them first.
  await page.getByRole("dialog", { name: "Java missing" }).getByRole("button", { name: "Skip" }).click();
  await page.getByRole("button", { name: "CurseForge", exact: true }).click();
  // Both real hits are called the same; the first is the mod.
  await page.getByRole("button", { name: /^Mclogs - mclo\.gs/ }).first().click();
  const dialog = page.getByRole("dialog", { name: "Mclogs - mclo.gs" });
  await expect(dialog).toBeVisible();
  return dialog;
}

const installedFile = (host: TestHost, name: string) => path.join(host.dataDir, "instances", "Fabric world", "mods", name);

test("a direct install puts the file into the instance and shows it installed from then on", async ({ page, host, catalogue }) => {
  catalogue.publish();
  const instanceId = await createFabricInstance(page, host);
  let dialog = await openFirstHit(page, host);
  await expect(dialog.getByRole("combobox")).toHaveValue(instanceId);
  // Asked for the target's game version and loader (4: Fabric's mod loader type) once the
  // instance list came.
  const filters = () =>
    catalogue.services.requests
      .map((r) => new URL(r, catalogue.services.origin))
      .filter((url) => url.pathname === `/v1/cf/mods/${MOD_ID}/files`)
      .map((url) => [url.searchParams.get("gameVersion"), url.searchParams.get("modLoaderType")]);
  await expect.poll(filters).toContainEqual(["1.21.11", "4"]);

  const row = () => dialog.getByTestId("file-row").filter({ hasText: "Fabric" });
  await row().getByRole("button", { name: "Install" }).click();
  await expect(row().getByTestId("file-action")).toHaveText("Installiert");
  expect(await readFile(installedFile(host, FABRIC_FILE))).toEqual(jar);
  await expect(dialog.getByTestId("file-row").filter({ hasText: "NeoForge" }).getByRole("button", { name: "Install" })).toBeEnabled();

  // Opened again, the row is known installed from the back-end's record of it.
  await dialog.getByRole("button", { name: "Close" }).click();
  await expect(dialog).toHaveCount(0);
  await page.getByRole("button", { name: /^Mclogs - mclo\.gs/ }).first().click();
  dialog = page.getByRole("dialog", { name: "Mclogs - mclo.gs" });
  await expect(row().getByTestId("file-action")).toHaveText("Installiert");
});

test("the manual route: the download page is noted, not found, then taken over once the file is there", async ({ page, host, catalogue, downloads }) => {
  catalogue.search.data[0]!.allowModDistribution = false;
  const file = catalogue.files.data.find((f) => f.fileName === FABRIC_FILE)!;
  const served = new URL(file.downloadUrl!).pathname;
  file.downloadUrl = null;
  catalogue.publish();
  await createFabricInstance(page, host);
  const dialog = await openFirstHit(page, host);
  await expect(dialog).toContainText("Manual download required");
  const row = dialog.getByTestId("file-row").filter({ hasText: "Fabric" });

  await row.getByRole("button", { name: "Download manually" }).click();
  await expect(row.getByRole("button", { name: "Check import" })).toBeVisible();
  expect((await host.desktop()).filter((op) => op.op === "open_uri")).toEqual([
    { op: "open_uri", uri: `${CURSEFORGE_SITE}/minecraft/mc-mods/mclo-gs/download/${file.id}` },
  ]);

  await row.getByRole("button", { name: "Check import" }).click();
  await expect(row.getByTestId("file-action")).toContainText("Not found");
  await expect(row.getByRole("button", { name: "Retry" })).toBeVisible();
  await expect(row.getByRole("button", { name: "Check import" })).toBeVisible({ timeout: 10_000 });
  expect(existsSync(installedFile(host, FABRIC_FILE))).toBe(false);

  // The browser saved it; a file of another name beside it is left alone.
  const saved = path.join(downloads, FABRIC_FILE);
  await writeFile(saved, jar);
  await writeFile(path.join(downloads, "unrelated.jar"), "other");
  await row.getByRole("button", { name: "Check import" }).click();
  await expect(row.getByTestId("file-action")).toHaveText("Installiert");
  expect(await readFile(installedFile(host, FABRIC_FILE))).toEqual(jar);
  expect(existsSync(installedFile(host, "unrelated.jar"))).toBe(false);
  // The file never came from the network.
  expect(catalogue.services.requests.filter((r) => r.startsWith(served))).toEqual([]);
});

test.describe("without a Downloads folder", () => {
  test.use({ withDownloads: false });

  test("the import check shows the back-end's text on its row and is offered again", async ({ page, host, catalogue, guard }) => {
    guard.allow(/^import_curseforge_download /);
    catalogue.files.data.find((f) => f.fileName === FABRIC_FILE)!.downloadUrl = null;
    catalogue.publish();
    await createFabricInstance(page, host);
    const row = (await openFirstHit(page, host)).getByTestId("file-row").filter({ hasText: "Fabric" });
    await row.getByRole("button", { name: "Download manually" }).click();
    await row.getByRole("button", { name: "Check import" }).click();
    await expect(row.getByRole("alert")).toHaveText("Downloads-Ordner nicht gefunden");
    await expect(row.getByRole("button", { name: "Check import" })).toBeEnabled();
  });
});

test("a server pack is saved where the player chose and stripped of its client-only mods", async ({ page, host, catalogue }) => {
  const folder = await mkdtemp(path.join(tmpdir(), "orvikan-server-pack-"));
  try {
    const pack = storedZip({
      "mods/BetterF3-11.0.1-Fabric-1.21.jar": "client",
      "mods/Controlling-forge-1.21-19.0.3.jar": "client",
      "mods/create-1.21.1-6.0.4.jar": "server",
      "server.properties": "motd=Mclogs\n",
    });
    const SERVER_PACK_ID = 8946100;
    const first = catalogue.files.data[0]!;
    catalogue.search.data[0]!.classId = 4471;
    first.serverPackFileId = SERVER_PACK_ID;
    catalogue.answers[`/v1/cf/mods/${MOD_ID}/files/${SERVER_PACK_ID}`] = {
      type: "application/json",
      body: JSON.stringify({
        data: {
          ...first,
          id: SERVER_PACK_ID,
          displayName: "mclogs-integration 3.3.4 Server",
          fileName: "mclogs-server-3.3.4.zip",
          downloadUrl: catalogue.serve(`/files/8946/100/mclogs-server-3.3.4.zip`, pack),
          hashes: [{ value: hex("sha1", pack), algo: 1 }],
          serverPackFileId: null,
          isServerPack: true,
        },
      }),
    };
    catalogue.publish();
    await page.goto(host.address);
    const dialog = await openFirstHit(page, host);
    await expect(dialog.getByRole("combobox")).toHaveCount(0);
    await expect(dialog.getByTestId("file-row").first().getByRole("button", { name: "Install as Modpack" })).toBeEnabled();

    await dialog.getByRole("button", { name: "Server Pack" }).click();
    const packs = page.getByRole("dialog").filter({ hasText: "Server Pack" }).last();
    const rows = packs.getByTestId("server-pack-row");
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText("26.1, 26.1.1, 26.1.2");
    const dest = path.join(folder, "chosen.zip");
    await host.answerDialogs([{ paths: [dest] }]);
    await rows.first().getByRole("button", { name: "Download" }).click();

    const strip = page.getByRole("dialog").filter({ hasText: /Remove client-side mods/ });
    await expect(strip).toContainText("The server pack will be extracted");
    expect((await host.desktop()).find((op) => op.op === "choose_files")).toMatchObject({
      save: true,
      defaultPath: "mclogs-server-3.3.4.zip",
      filters: [{ name: "ZIP Archive", extensions: ["zip"] }],
    });
    expect(await readFile(dest)).toEqual(pack);

    await strip.getByRole("button", { name: "Yes, remove" }).click();
    await expect(strip).toContainText("2 client mods removed");
    await expect(strip.getByTestId("removed-names").locator("li")).toHaveText([
      "BetterF3-11.0.1-Fabric-1.21.jar",
      "Controlling-forge-1.21-19.0.3.jar",
    ]);
    expect(zipNames(await readFile(dest))).toEqual(["mods/create-1.21.1-6.0.4.jar", "server.properties"]);
    await strip.getByRole("button", { name: "Close" }).last().click();
    await expect(strip).toHaveCount(0);
    await expect(rows.first()).toContainText("Saved");
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});
