// The Java setup dialog against the real back-end through the test host, with a loopback
// stand-in of Adoptium that serves one small runtime.
import { stat } from "node:fs/promises";
import path from "node:path";
import { expect, test as base } from "./support/guard";
import { hostOverServices, type TestHost } from "./support/host";
import { adoptiumAnswer, runtimeArchive } from "./support/java";
import { standIn, type StandIn } from "./support/services";

const release = { major: 17, version: "17.0.9", name: "jdk-17.0.9+9" };
const packageName = "OpenJDK17U-jre_x64_linux_hotspot_17.0.9_9.tar.gz";
const archivePath = `/adoptium/files/${packageName}`;

const test = base.extend<{ services: StandIn; host: TestHost }>({
  services: async ({}, use) => {
    const archive = await runtimeArchive(release.name + "-jre", release.version);
    const answers: Parameters<typeof standIn>[0] = {
      [archivePath]: { type: "application/gzip", body: archive },
    };
    const services = await standIn(answers);
    // Only Java 17 is offered; the other majors' releases are not found.
    answers[`/v3/assets/feature_releases/${release.major}/ga`] = {
      type: "application/json",
      body: await adoptiumAnswer(archive, services.origin + archivePath, release.name, packageName),
    };
    await use(services);
    await services.close();
  },
  host: hostOverServices,
});

test("installs Java 17 from the start-up dialog, and the next start's detection finds it", async ({ page, host, services }) => {
  await page.goto(host.address);
  const dialog = page.getByRole("dialog", { name: "Java missing" });
  const rows = dialog.getByRole("listitem");
  await expect(rows).toHaveText(["Java 8Missing", "Java 17Missing", "Java 21Missing"]);

  await dialog.getByRole("button", { name: "Install all" }).click();
  await expect(dialog.getByRole("button", { name: "Install all" })).toBeEnabled({ timeout: 20_000 });
  await expect(rows.filter({ hasText: "Java 17" })).toHaveText("Java 17Installed ✓");
  // The majors the stand-in does not serve failed with the back-end's text.
  for (const major of [8, 21]) {
    const row = rows.filter({ hasText: `Java ${major}` });
    await expect(row.getByRole("button", { name: "Retry" })).toBeVisible();
    await expect(row.getByRole("alert")).not.toBeEmpty();
  }
  expect(services.requests).toContain(archivePath);
  const java = path.join(host.dataDir, "java", `${release.name}-jre`, "bin", "java");
  expect((await stat(java)).isFile()).toBe(true);

  await page.reload();
  await expect(rows).toHaveText(["Java 8Missing", "Java 21Missing"]);
});
