// The Browse page and the project dialog against the real back-end through the test
// host, with the Modrinth service a loopback stand-in serving real Modrinth answers.
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { callOverOwnSocket, hostOverServices, type TestHost } from "./support/host";
import { expect, test as base } from "./support/guard";
import { servePictures } from "./support/catalogue";
import { standIn, type StandIn } from "./support/services";

const data = (name: string) => readFile(new URL(`../../tests/data/modrinth/api/${name}`, import.meta.url), "utf8");

// The file the stand-in serves for the version the test installs.
const jar = Buffer.from("PK\u0005\u0006" + "\u0000".repeat(18), "binary");

const test = base.extend<{ services: StandIn; host: TestHost }>({
  services: async ({}, use) => {
    const search = await data("search_chunky_mod.json");
    const hitId = JSON.parse(search).hits[0].project_id as string;
    // The real version list, its files moved to the stand-in and hashed as it serves them.
    const versions = JSON.parse(await data("project_versions_fabric-api.json")) as {
      files: { url: string; hashes: { sha1: string; sha512: string } }[];
    }[];
    const answers: Record<string, { type: string; body: string | Buffer }> = {};
    const services = await standIn(answers);
    for (const version of versions) {
      for (const file of version.files) {
        const url = new URL(file.url);
        answers[url.pathname] = { type: "application/java-archive", body: jar };
        file.url = `${services.origin}${url.pathname}`;
        file.hashes.sha1 = createHash("sha1").update(jar).digest("hex");
        file.hashes.sha512 = createHash("sha512").update(jar).digest("hex");
      }
    }
    Object.assign(answers, {
      "/v2/search": { type: "application/json", body: search },
      [`/v2/project/${hitId}`]: { type: "application/json", body: await data("project_sodium.json") },
      [`/v2/project/${hitId}/version`]: { type: "application/json", body: JSON.stringify(versions) },
    });
    await use(services);
    await services.close();
  },
  host: hostOverServices,
});

test("one search, the project dialog and one mod install into a real instance", async ({ page, host, services }) => {
  // Pictures of the real answers point at Modrinth's CDN.
  await servePictures(page);
  await page.goto(host.address);
  // Home's first load has answered before the test's own socket replaces the page's.
  await expect(page.getByText("No instances yet.")).toBeVisible();
  // The page's socket is replaced by the test's own, so the page is opened again after.
  const [created, instance] = await callOverOwnSocket(page, "create_instance", {
    req: { name: "Fabric world", minecraftVersion: "1.21.11", loader: "fabric", loaderVersion: null, memoryMinMb: 512, memoryMaxMb: 2048, icon: null },
  });
  expect(created, String(instance)).toBe(true);
  const instanceId = (instance as { id: string }).id;

  await page.goto(`${host.origin}/browse`);
  // The fresh data folder has no Java runtimes: the start-up dialog offers them first.
  await page.getByRole("dialog", { name: "Java missing" }).getByRole("button", { name: "Skip" }).click();
  const card = page.getByRole("button", { name: /^Chunky/ });
  await expect(card).toBeVisible();
  await expect(page.getByTestId("result-count")).toHaveText("5 results");
  expect(services.requests.filter((r) => r.startsWith("/v2/search"))).toHaveLength(1);

  await card.click();
  const dialog = page.getByRole("dialog", { name: "Chunky" });
  await expect(dialog.getByTestId("project-text")).toContainText("Sodium");
  await expect(dialog.getByRole("combobox")).toHaveValue(instanceId);

  await dialog.getByRole("tab", { name: "Versions" }).click();
  const row = dialog.getByTestId("version-row").filter({ hasText: "Fabric API 0.141.6+1.21.11" });
  await row.getByRole("button", { name: "Install" }).click();
  await expect(row.getByRole("button", { name: "✓ Installed" })).toBeVisible();
  // Instance folders are named by the instance's name.
  const installed = path.join(host.dataDir, "instances", "Fabric world", "mods", "fabric-api-0.141.6+1.21.11.jar");
  expect(existsSync(installed), installed).toBe(true);
  expect(await readFile(installed)).toEqual(jar);
  const asked = services.requests.map((r) => new URL(r, services.origin)).find((u) => u.pathname.endsWith("/version"));
  expect([asked?.searchParams.get("loaders"), asked?.searchParams.get("game_versions")]).toEqual(['["fabric"]', '["1.21.11"]']);
});
