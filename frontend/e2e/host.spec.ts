// Chromium against the test host: the real page, the real bridge and the real back-end.
import type { Page } from "@playwright/test";
import { readFile } from "node:fs/promises";
import { callOverOwnSocket as call, hostOverServices, rawRequest, upgradeHeaders, type TestHost } from "./support/host";
import { expect, test as base } from "./support/guard";
import { standIn, type StandIn } from "./support/services";

const manifestPath = new URL("../../tests/data/mojang/version_manifest_v2.json", import.meta.url);

const test = base.extend<{ services: StandIn; host: TestHost }>({
  services: async ({}, use) => {
    const services = await standIn({
      "/mc/game/version_manifest_v2.json": { type: "application/json", body: await readFile(manifestPath, "utf8") },
    });
    await use(services);
    await services.close();
  },
  host: hostOverServices,
});

// The page has drawn Home with the back-end's (empty) instance list.
async function homeShown(page: Page) {
  await expect(page.getByText("No instances yet.")).toBeVisible();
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
