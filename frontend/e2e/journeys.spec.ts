// A player's journeys through the whole launcher: the real page in Chromium, the real
// back-end in the test host, every web service the loopback stand-in of support/world.
import type { Page } from "@playwright/test";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, stat, symlink, writeFile } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Instance } from "../src/bindings";
import { servePictures } from "./support/catalogue";
import { expect, test as base } from "./support/guard";
import { callOverOwnSocket as call, startHost, useHost, type HostOptions, type TestHost } from "./support/host";
import { startWorld, systemJdk, type World } from "./support/world";

const CLIENT_ID = "0a1b2c3d-0000-4000-8000-00000000cafe";

const test = base.extend<{ world: World; host: TestHost }>({
  world: async ({}, use) => {
    const world = await startWorld();
    await use(world);
    await world.close();
  },
  host: ({ world }, use) => useHost(hostOptions(world), use),
});

// The journeys run the game and the back-end under the sanitizers: give them room.
test.describe.configure({ timeout: 90_000 });

// The catalogues' real answers point their pictures at the catalogues' own hosts.
test.beforeEach(async ({ page }) => void (await servePictures(page)));
// A load still on its way when the host stops would fail in the page.
test.afterEach(async ({ page }) => page.close());

const hostOptions = (world: World, more: HostOptions = {}): HostOptions => ({ services: world.origin, microsoftClientId: CLIENT_ID, ...more });

const nav = (page: Page, name: string) => page.getByRole("navigation").getByRole("link", { name });
const card = (page: Page, name: string) => page.getByRole("article", { name, exact: true });
const panel = (page: Page) => page.getByRole("region", { name: "Game log" });
const logRows = (page: Page) => page.getByTestId("log-lines").locator("[data-source]");

// The machine's JDK as a runtime of the data folder, so the detection finds it (Java 17).
async function lendJdk(host: TestHost) {
  await mkdir(path.join(host.dataDir, "java"), { recursive: true });
  await symlink(await systemJdk(), path.join(host.dataDir, "java", "system-jdk"));
}

// Opens the page; the start-up dialog offers the Java majors the data folder lacks.
async function open(page: Page, address: string, missing: string[]) {
  await page.goto(address);
  const dialog = page.getByRole("dialog", { name: "Java missing" });
  await expect(dialog.getByRole("listitem")).toHaveText(missing.map((major) => `Java ${major}Missing`));
  await dialog.getByRole("button", { name: "Skip" }).click();
  await expect(page.getByRole("dialog")).toHaveCount(0);
}

// The device-code sign-in from the rail: the code, one pending poll, then the account,
// or the back-end's text in the dialog.
async function signIn(page: Page, world: World, outcome: { fails?: string } = {}) {
  await page.getByRole("navigation").getByRole("button", { name: "Sign in" }).click();
  const dialog = page.getByRole("dialog", { name: "Microsoft Account" });
  await dialog.getByRole("button", { name: "Sign In" }).click();
  await expect(dialog.getByTestId("user-code")).toHaveText("YZMYLD4K");
  await expect(dialog.getByText("Waiting for sign in…")).toBeVisible();
  if (outcome.fails) {
    await expect(dialog.getByText(outcome.fails, { exact: true })).toBeVisible({ timeout: 15_000 });
    await expect(dialog.getByRole("button", { name: "Try again" })).toBeVisible();
    return;
  }
  await expect(page.getByRole("dialog")).toHaveCount(0, { timeout: 15_000 });
  await expect(page.getByRole("navigation").getByRole("button", { name: world.profile.name })).toBeVisible();
}

async function cardMenu(page: Page, name: string, entry: string) {
  await card(page, name).hover();
  await card(page, name).getByRole("button", { name: "More actions" }).click();
  await page.getByRole("menuitem", { name: entry }).click();
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

const instanceRequest = (name: string, world: World, loader = "vanilla", loaderVersion: string | null = null) => ({
  req: { name, minecraftVersion: world.gameVersion, loader, loaderVersion, memoryMinMb: 512, memoryMaxMb: 1024, icon: null },
});

test("signs in, makes a Fabric instance with a Modrinth mod, plays and stops it, updates the mod and keeps the play time", async ({
  page,
  host,
  world,
  guard,
}) => {
  guard.allow(/The connection to the back-end was closed: replaced by a newer page$/);
  await lendJdk(host);
  await open(page, host.address, ["8", "21"]);
  await signIn(page, world);
  expect(world.requests.filter((r) => r === "/consumers/oauth2/v2.0/token")).toHaveLength(2);

  // A Fabric instance of the served game version, its loader from the loader list.
  await nav(page, "Library").click();
  await page.getByRole("button", { name: "New Instance" }).first().click();
  const create = page.getByRole("dialog", { name: "New Instance" });
  await create.getByRole("textbox", { name: "Search…" }).fill(world.gameVersion);
  await create.getByTestId("version-list").getByRole("button", { name: world.gameVersion, exact: true }).click();
  await create.getByPlaceholder("My Instance").fill("Woven");
  await create.getByRole("button", { name: "Fabric", exact: true }).click();
  await expect(create.getByTestId("loader-version-list").locator("[data-selected]")).toContainText(world.fabricLoader);
  await create.getByRole("button", { name: "Create" }).click();
  await expect(card(page, "Woven").getByTestId("loader-badge")).toHaveText("Fabric");

  // The machine's JDK as the instance's runtime.
  await cardMenu(page, "Woven", "Instance Settings");
  const settings = page.getByRole("dialog", { name: "Instance Settings" });
  const java = settings.getByRole("combobox", { name: "Java" });
  const jdk = await java.locator("option", { hasText: /^Java 17 / }).textContent();
  await java.selectOption({ label: jdk! });
  await settings.getByRole("button", { name: "Save" }).click();
  await expect(settings).toHaveCount(0);

  // The older of the mod's two versions, from the Browse page.
  await nav(page, "Browse").click();
  await page.getByRole("button", { name: new RegExp(`^${world.mod.projectTitle}`) }).click();
  const project = page.getByRole("dialog", { name: world.mod.projectTitle });
  await project.getByRole("tab", { name: "Versions" }).click();
  const row = project.getByTestId("version-row").filter({ hasText: world.mod.older.name });
  await row.getByRole("button", { name: "Install" }).click();
  await expect(row.getByRole("button", { name: "✓ Installed" })).toBeVisible();
  const modFile = path.join(host.dataDir, "instances", "Woven", "mods", world.mod.older.filename);
  expect(await readFile(modFile)).toEqual(world.mod.older.bytes);
  await project.getByRole("button", { name: "Close" }).click();

  // Play: the install waits on the client jar while the panel shows its progress; the
  // game then runs until stopped.
  await writeFile(path.join(host.dataDir, "instances", "Woven", "tiny-game.options"), "tinyMode wait\n");
  const releaseClient = world.hold(world.paths.client);
  await nav(page, "Library").click();
  await card(page, "Woven").getByRole("button", { name: "Play" }).click();
  await expect(panel(page)).toContainText("Game log — Woven");
  const strip = page.getByTestId("install-progress");
  await expect(strip).toContainText("Installing");
  await expect(strip).toContainText(/\d+ \/ \d+/);
  await expect.poll(() => world.requests.includes(world.paths.client)).toBe(true);
  releaseClient();
  await expect(logRows(page).filter({ hasText: `[Install] ${world.gameVersion}.jar ✓` })).toHaveCount(1);
  await expect(logRows(page).filter({ hasText: `Setting user: ${world.profile.name}` })).toHaveCount(1);
  await expect(logRows(page).filter({ hasText: "waiting" })).toHaveCount(1);
  // The access token never reaches the log.
  await expect(panel(page)).not.toContainText("MINECRAFT_ACCESS_TOKEN");
  const args = await readFile(path.join(host.dataDir, "instances", "Woven", "tiny-game-args.txt"), "utf8");
  expect(args).toContain(`--version\nfabric-loader-${world.fabricLoader}-${world.gameVersion}\n`);

  // Over a second of play, so the stored play time cannot be nothing.
  await page.waitForTimeout(1_100);
  await card(page, "Woven").getByRole("button", { name: "Stop" }).click();
  await expect(card(page, "Woven").getByRole("button", { name: "Play" })).toBeEnabled();

  // The mod's update, from the mods dialog: the catalogue knows the installed file's
  // hash, and the newer file takes its place.
  await cardMenu(page, "Woven", "Mods");
  const mods = page.getByRole("dialog", { name: "Mods" });
  await mods.getByRole("button", { name: "Check for updates" }).click();
  await expect(mods.getByTestId("mods-banner")).toHaveText("1 update(s) found");
  const modRow = mods.getByTestId("mod-row").filter({ hasText: world.mod.older.filename });
  await expect(modRow).toContainText(`→ ${world.mod.newer.name}`);
  await modRow.getByRole("button", { name: "Update" }).click();
  await expect(mods.getByTestId("mod-row")).toHaveText([new RegExp(`^${escape(world.mod.newer.filename)}`)]);
  const modsDir = path.join(host.dataDir, "instances", "Woven", "mods");
  expect(await readFile(path.join(modsDir, world.mod.newer.filename))).toEqual(world.mod.newer.bytes);
  expect(existsSync(path.join(modsDir, world.mod.older.filename))).toBe(false);
  await mods.getByRole("button", { name: "Close" }).click();

  await nav(page, "Home").click();
  const recent = page.getByRole("listitem").filter({ hasText: "Woven" });
  await expect(recent).toContainText("Today");
  await expect(recent.getByRole("button", { name: "Play" })).toBeEnabled();

  // The stored row, with its play time in seconds (the label shows whole minutes only).
  const [listed, instances] = await call(page, "list_instances");
  expect(listed).toBe(true);
  const woven = (instances as Instance[]).find((instance) => instance.name === "Woven")!;
  expect(woven).toMatchObject({ loader: "fabric", loaderVersion: world.fabricLoader, minecraftVersion: world.gameVersion });
  expect(woven.lastPlayed).not.toBeNull();
  expect(woven.playtimeSeconds).toBeGreaterThanOrEqual(1);
});

test("exports and imports an instance, and installs a Modrinth pack with its progress", async ({ page, host, world, guard }) => {
  guard.allow(/The connection to the back-end was closed: replaced by a newer page$/);
  const folder = await mkdtemp(path.join(tmpdir(), "orvikan-e2e-journey-"));
  try {
    await page.goto(host.address);
    await expect(page.getByRole("dialog", { name: "Java missing" })).toBeVisible();
    expect((await call(page, "create_instance", instanceRequest("Keep", world)))[0]).toBe(true);
    await mkdir(path.join(host.dataDir, "instances", "Keep", "saves", "World 1"), { recursive: true });
    await writeFile(path.join(host.dataDir, "instances", "Keep", "saves", "World 1", "level.dat"), "level");
    await open(page, host.address, ["8", "17", "21"]);

    await nav(page, "Library").click();
    const archive = path.join(folder, "Keep.zip");
    await host.answerDialogs([{ paths: [archive] }]);
    await cardMenu(page, "Keep", "Export");
    // The card turns busy only once the save dialog has answered: wait for the archive
    // itself (written under another name, then renamed), then for the card.
    await expect.poll(() => stat(archive).then((file) => file.size, () => 0), { timeout: 15_000 }).toBeGreaterThan(0);
    await expect(card(page, "Keep").getByTestId("card-busy")).toHaveCount(0);
    await expect(card(page, "Keep").getByRole("alert")).toHaveCount(0);

    await host.answerDialogs([{ paths: [archive] }]);
    await page.getByRole("button", { name: "Import" }).click();
    await expect(card(page, "Keep (2)")).toBeVisible();
    expect(await readFile(path.join(host.dataDir, "instances", "Keep (2)", "saves", "World 1", "level.dat"), "utf8")).toBe("level");

    // The pack, its last file held until the progress has shown.
    await nav(page, "Browse").click();
    await page.getByRole("button", { name: "Modpacks" }).click();
    await page.getByRole("button", { name: new RegExp(`^${world.pack.title}`) }).click();
    const project = page.getByRole("dialog", { name: world.pack.title });
    await project.getByRole("tab", { name: "Versions" }).click();
    const row = project.getByTestId("version-row").filter({ hasText: world.pack.versionName });
    const releaseFile = world.hold(world.paths.packFiles.at(-1)!);
    await row.getByRole("button", { name: "Install as Modpack" }).click();
    await expect(row.getByTestId("pack-progress")).toContainText(/\d+ \/ \d+/);
    releaseFile();
    await expect(row.getByText("✓ Installed")).toBeVisible();
    await project.getByRole("button", { name: "Close" }).click();

    await nav(page, "Library").click();
    await expect(card(page, world.pack.title).getByTestId("loader-badge")).toHaveText("Quilt");
    for (const file of world.pack.fileNames) expect(existsSync(path.join(host.dataDir, "instances", world.pack.title, file)), file).toBe(true);
    expect(await readFile(path.join(host.dataDir, "instances", world.pack.title, "config", "pack.txt"), "utf8")).toBe("from the pack\n");
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});

// A port nothing listens on now, for a host that starts twice at one address.
async function freePort(): Promise<number> {
  const server = net.createServer();
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as net.AddressInfo;
  await new Promise((resolve) => server.close(resolve));
  return port;
}

test("installs Java 21 from the Settings page; the settings stay after a restart of the host", async ({ page, world }) => {
  const port = await freePort();
  let host = await startHost(hostOptions(world, { port }));
  try {
    await open(page, host.address, ["8", "17", "21"]);
    await nav(page, "Settings").click();
    const java21 = page.getByTestId("java-21");
    await java21.getByRole("button", { name: "Install" }).click();
    await expect(java21.getByLabel("Installed ✓")).toBeVisible({ timeout: 20_000 });
    expect(world.requests).toContain(world.paths.javaArchive);

    await page.getByRole("group", { name: "Theme" }).getByRole("button", { name: "Light" }).click();
    await page.getByRole("group", { name: "Language" }).getByRole("button", { name: "Deutsch" }).click();
    await expect(page.getByRole("heading", { name: "Einstellungen" })).toBeVisible();

    expect(await host.stop({ keepData: true })).toBe(0);
    host = await startHost(hostOptions(world, { port, dataDir: host.dataDir }));
    await page.goto(host.address);
    const dialog = page.getByRole("dialog", { name: "Java fehlt" });
    await expect(dialog.getByRole("listitem")).toHaveText(["Java 8Fehlt", "Java 17Fehlt"]);
    await dialog.getByRole("button", { name: "Überspringen" }).click();
    await nav(page, "Einstellungen").click();
    await expect(page.getByRole("heading", { name: "Einstellungen" })).toBeVisible();
    await expect(page.locator("html")).toHaveAttribute("data-theme", "light");
    await expect(page.getByTestId("java-21").getByLabel("Installiert ✓")).toBeVisible();
  } finally {
    await host.stop();
  }
});

test.describe("failures", () => {
  test("a Modrinth stand-in answering 500: the Browse page shows the back-end's text", async ({ page, host, world }) => {
    world.fail(world.paths.modrinthSearch, 500);
    await open(page, host.address, ["8", "17", "21"]);
    await nav(page, "Browse").click();
    await expect(page.getByRole("alert")).toBeVisible();
    const asked = world.requests.find((request) => request.startsWith(world.paths.modrinthSearch));
    await expect(page.getByRole("alert")).toHaveText(`HTTP status server error (500 Internal Server Error) for url (${world.origin}${asked})`);

    // CurseForge still answers, and Modrinth once the stand-in does.
    await page.getByRole("button", { name: "CurseForge", exact: true }).click();
    await expect(page.getByTestId("results")).toBeVisible();
    world.restore(world.paths.modrinthSearch);
    await page.getByRole("button", { name: "Modrinth", exact: true }).click();
    await expect(page.getByRole("button", { name: new RegExp(`^${world.mod.projectTitle}`) })).toBeVisible();
  });

  test("the client jar cut off mid-download: a red install line and the text on the card; the next launch completes", async ({
    page,
    host,
    world,
    guard,
  }) => {
    guard.allow(/The connection to the back-end was closed: replaced by a newer page$/);
    await lendJdk(host);
    await page.goto(host.address);
    await expect(page.getByRole("dialog", { name: "Java missing" })).toBeVisible();
    expect((await call(page, "create_instance", instanceRequest("Plain", world)))[0]).toBe(true);
    await open(page, host.address, ["8", "21"]);
    await signIn(page, world);

    world.cutNext(world.paths.client);
    await nav(page, "Library").click();
    await card(page, "Plain").getByRole("button", { name: "Play" }).click();
    const failed = logRows(page).filter({ hasText: `[Install] Fehler: ${world.gameVersion}.jar — ` });
    await expect(failed).toHaveCount(1);
    await expect(failed).toHaveAttribute("data-source", "stderr");
    await expect(failed.locator("span").first()).toHaveCSS("color", "oklch(0.704 0.191 22.216)");
    await expect(failed).toContainText("error reading response body");
    await expect(card(page, "Plain").getByRole("alert")).toHaveText(`Failed to install ${world.gameVersion}: Download failed: 1 file(s) failed to download`);
    await expect(card(page, "Plain").getByRole("button", { name: "Play" })).toBeEnabled();

    await card(page, "Plain").getByRole("button", { name: "Play" }).click();
    await expect(logRows(page).filter({ hasText: "tiny game done" })).toHaveCount(1);
    await expect(card(page, "Plain").getByRole("alert")).toHaveCount(0);
    await expect(card(page, "Plain").getByRole("button", { name: "Play" })).toBeEnabled();
  });

  test("an account that owns no game: the sign-in dialog says so", async ({ page, host, world }) => {
    world.owned = false;
    await open(page, host.address, ["8", "17", "21"]);
    await signIn(page, world, { fails: "Dieses Microsoft-Konto besitzt kein Minecraft" });
    await expect(page.getByRole("navigation").getByRole("button", { name: "Sign in" })).toBeVisible();
  });
});
