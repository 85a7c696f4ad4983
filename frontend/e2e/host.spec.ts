// Chromium against the test host: the real page, the real bridge and the real back-end.
import type { Page } from "@playwright/test";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { callOverOwnSocket as call, rawRequest, startHost, upgradeHeaders, type TestHost } from "./support/host";
import { test as base } from "./support/guard";
import { expect, manifestPath, test } from "./support/manifest-host";
import { serveTinyVersion, type Answers } from "./support/launch-services";
import { standIn, type StandIn } from "./support/services";

// The page has drawn Home with the back-end's (empty) instance list.
async function homeShown(page: Page) {
  await expect(page.getByText("No instances yet.")).toBeVisible();
}

// A fresh data folder has no Java runtimes: every start offers them first.
async function skipJava(page: Page) {
  await page.getByRole("dialog", { name: "Java missing" }).getByRole("button", { name: "Skip" }).click();
  await expect(page.getByRole("dialog")).toHaveCount(0);
}

test("loads the page from the test host, which answers from its own data directory", async ({ page, host, context }) => {
  await page.goto(host.address);
  await expect(page).toHaveURL(`${host.origin}/`);
  await homeShown(page);
  expect(await call(page, "get_data_dir")).toEqual([true, host.dataDir]);
  // The start-up script asked for the window at once.
  await expect.poll(() => host.desktop()).toContainEqual({ op: "show_window" });

  const [session] = await context.cookies(host.origin);
  expect(session).toMatchObject({ name: "orvikan_session", httpOnly: true, sameSite: "Strict" });
  // A reload keeps the session and says hello anew.
  await page.reload();
  await homeShown(page);
});

test("refuses a request or an upgrade without the token or from a foreign Origin", async ({ page, host, context, guard }) => {
  guard.allow(/^WebSocket connection to 'ws:\/\/127\.0\.0\.1:\d+\/__bridge' failed/);
  const foreignOrigin = host.origin.replace("127.0.0.1", "localhost");
  await page.goto(host.address);
  const [session] = await context.cookies(host.origin);
  const cookie = `${session!.name}=${session!.value}`;

  const cases: [string, string, Record<string, string>, number][] = [
    ["the page without the session", "/", {}, 403],
    ["the page with a wrong token", "/?token=0123", {}, 403],
    ["the page from a foreign Origin", "/", { Cookie: cookie, Origin: foreignOrigin }, 403],
    ["the page with the session", "/", { Cookie: cookie }, 200],
    ["an upgrade without the session", "/__bridge", { ...upgradeHeaders, Origin: host.origin }, 403],
    ["an upgrade from a foreign Origin", "/__bridge", { ...upgradeHeaders, Cookie: cookie, Origin: foreignOrigin }, 403],
    ["the page's upgrade", "/__bridge", { ...upgradeHeaders, Cookie: cookie, Origin: host.origin }, 101],
  ];
  for (const [name, route, headers, status] of cases) {
    expect((await rawRequest(`${host.origin}${route}`, headers)).status, name).toBe(status);
  }

  // A page of another site in the same browser cannot open the bridge either.
  await page.route("http://foreign.test/", (route) => route.fulfill({ contentType: "text/html", body: "<p>elsewhere</p>" }));
  await page.goto("http://foreign.test/");
  const opened = await page.evaluate(
    (url) =>
      new Promise<string>((resolve) => {
        const socket = new WebSocket(url);
        socket.onopen = () => resolve("open");
        socket.onerror = () => resolve("refused");
      }),
    `${host.origin.replace("http", "ws")}/__bridge`,
  );
  expect(opened).toBe("refused");
});

test("runs commands against the stand-in services and keeps the window's permissions", async ({ page, host, services }) => {
  const manifest = JSON.parse(await readFile(manifestPath, "utf8"));
  await page.goto(host.address);
  await homeShown(page);

  const [ok, result] = await call(page, "get_version_manifest");
  expect(ok).toBe(true);
  expect((result as { latest: unknown }).latest).toEqual(manifest.latest);
  expect(services.requests).toContain("/mc/game/version_manifest_v2.json");

  expect(await call(page, "plugin:window|set_size", { label: "main" })).toEqual([
    false,
    "Command plugin:window|set_size not allowed by ACL",
  ]);
  expect(await call(page, "no_such_command")).toEqual([false, "Command no_such_command not found"]);
});

test("answers the page's dialogs from the test's script", async ({ page, host }) => {
  await page.goto(host.address);
  await homeShown(page);

  await host.answerDialogs([{ paths: ["/tmp/pack.mrpack"] }]);
  const options = { title: "Import", filters: [{ name: "Modpack", extensions: ["mrpack"] }] };
  expect(await call(page, "plugin:dialog|open", { options })).toEqual([true, "/tmp/pack.mrpack"]);

  // With no answer queued the dialog stays open until the test gives one.
  const pending = call(page, "plugin:dialog|confirm", { message: "Delete?" });
  await expect.poll(async () => (await host.desktop()).at(-1)).toMatchObject({ op: "show_message", message: "Delete?" });
  await host.answerDialogs({ accept: true });
  expect(await pending).toEqual([true, true]);

  expect((await host.desktop()).find((op) => op.op === "choose_files")).toMatchObject({
    title: "Import",
    filters: [{ name: "Modpack", extensions: ["mrpack"] }],
  });
});

test.describe("the pages on the real back-end", () => {
  const request = (name: string, minecraftVersion = "1.21.4") => ({
    req: { name, minecraftVersion, loader: "vanilla", loaderVersion: null, memoryMinMb: 512, memoryMaxMb: 2048, icon: null },
  });
  const card = (page: Page, name: string) => page.getByRole("article", { name, exact: true });
  const menuEntry = async (page: Page, name: string, entry: string) => {
    await card(page, name).hover();
    await card(page, name).getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: entry }).click();
  };

  test("lists seeded instances newest first; deletes, duplicates, exports and imports through the dialogs", async ({ page, host, guard }) => {
    guard.allow(/The connection to the back-end was closed: replaced by a newer page$/);
    const folder = await mkdtemp(path.join(tmpdir(), "orvikan-e2e-export-"));
    try {
      await page.goto(host.address);
      await homeShown(page);
      // The back-end keeps creation times to the second.
      for (const name of ["First", "Second", "Third"]) {
        expect((await call(page, "create_instance", request(name)))[0]).toBe(true);
        if (name !== "Third") await page.waitForTimeout(1100);
      }
      // The seeding took the page's socket; a reload connects it again.
      await page.reload();
      await skipJava(page);
      await page.getByRole("navigation").getByRole("link", { name: "Library" }).click();
      await expect(page.getByRole("article")).toHaveCount(3);
      expect(await page.getByRole("article").evaluateAll((cards) => cards.map((c) => c.getAttribute("aria-label")))).toEqual([
        "Third",
        "Second",
        "First",
      ]);

      await menuEntry(page, "Second", "Delete");
      await page.getByRole("dialog", { name: "Delete instance" }).getByRole("button", { name: "Delete" }).click();
      await expect(card(page, "Second")).toHaveCount(0);
      await page.reload();
      await skipJava(page);
      await expect(page.getByRole("article")).toHaveCount(2);
      await expect(card(page, "Second")).toHaveCount(0);

      await menuEntry(page, "First", "Duplicate");
      await expect(card(page, "First (Kopie)")).toBeVisible();
      await expect(card(page, "First").getByTestId("card-busy")).toHaveCount(0);

      const archive = path.join(folder, "First backup.zip");
      await host.answerDialogs([{ paths: [archive] }]);
      await menuEntry(page, "First", "Export");
      // The card turns busy only once the save dialog has answered: wait for the archive
      // itself (written under another name, then renamed), then for the card.
      await expect.poll(() => stat(archive).then((file) => file.size, () => 0), { timeout: 15_000 }).toBeGreaterThan(0);
      await expect(card(page, "First").getByTestId("card-busy")).toHaveCount(0);
      await expect(card(page, "First").getByRole("alert")).toHaveCount(0);
      const save = (await host.desktop()).find((op) => op.op === "choose_files" && op.save);
      expect(save).toMatchObject({ filters: [{ name: "ZIP", extensions: ["zip"] }] });

      await host.answerDialogs([{ paths: [archive] }]);
      await page.getByRole("button", { name: "Import" }).click();
      // The name is taken, so the back-end numbers the imported one.
      await expect(card(page, "First (2)")).toBeVisible();
      await expect(page.getByRole("button", { name: "Import" })).toBeEnabled();
      await expect(page.getByRole("article")).toHaveCount(4);
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });
});

const launchTest = base.extend<{ mirror: StandIn; host: TestHost }>({
  // One game version with no libraries and no assets: an install from it is over at
  // once, and the launch goes on to its account check.
  mirror: async ({}, use) => {
    const files: Answers = {};
    const services = await standIn(files);
    await serveTinyVersion(files, services.origin, "tiny client jar");
    await use(services);
    await services.close();
  },
  host: async ({ mirror }, use) => {
    const host = await startHost({ services: mirror.origin });
    await use(host);
    expect(await host.stop()).toBe(0);
  },
});

launchTest("Play without an account installs the game and shows the back-end's refusal on the card", async ({ page, host, mirror, guard }) => {
  guard.allow(/The connection to the back-end was closed: replaced by a newer page$/);
  await page.goto(host.address);
  await homeShown(page);
  const versionId = JSON.parse(await (await fetch(`${mirror.origin}/mc/game/version_manifest_v2.json`)).text()).latest.release;
  expect((await call(page, "create_instance", { req: { name: "Solo", minecraftVersion: versionId, loader: "vanilla", loaderVersion: null, memoryMinMb: 512, memoryMaxMb: 2048, icon: null } }))[0]).toBe(true);
  await page.reload();
  await skipJava(page);
  await page.getByRole("navigation").getByRole("link", { name: "Library" }).click();
  const solo = page.getByRole("article", { name: "Solo" });
  await solo.getByRole("button", { name: "Play" }).click();
  await expect(solo.getByRole("alert")).toHaveText("No active auth profile. Please log in first.");
  await expect(solo.getByRole("button", { name: "Play" })).toBeEnabled();
  const log = page.getByTestId("log-lines");
  await expect(log).toContainText(`[Install] ${versionId}.jar ✓`);
  expect(mirror.requests).toContain("/mc/game/version_manifest_v2.json");
});
