// The Java setup dialog against the real back-end through the test host, with a loopback
// stand-in of Adoptium that serves one small runtime.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { expect, test as base } from "./support/guard";
import { hostOverServices, type TestHost } from "./support/host";
import { standIn, type StandIn } from "./support/services";

const releasesPath = new URL("../../tests/data/adoptium/feature_releases_temurin.json", import.meta.url);

const release = { major: 17, version: "17.0.9", name: "jdk-17.0.9+9" };
const packageName = "OpenJDK17U-jre_x64_linux_hotspot_17.0.9_9.tar.gz";
const archivePath = `/adoptium/files/${packageName}`;

// A tar.gz holding <top>/bin/java, a script that answers "-version" as the runtime would.
async function runtimeArchive(top: string, version: string): Promise<Buffer> {
  const dir = await mkdtemp(path.join(tmpdir(), "orvikan-jre-"));
  try {
    const text =
      `openjdk version "${version}" 2023-10-17\n` +
      `OpenJDK Runtime Environment Temurin-${version}+9 (build ${version}+9)\n` +
      `OpenJDK 64-Bit Server VM Temurin-${version}+9 (build ${version}+9, mixed mode, sharing)\n`;
    await mkdir(path.join(dir, top, "bin"), { recursive: true });
    await writeFile(path.join(dir, top, "bin", "java"), `#!/bin/sh\nprintf '%s' '${text}' >&2\n`, { mode: 0o755 });
    execFileSync("tar", ["-czf", path.join(dir, "runtime.tar.gz"), "-C", dir, top]);
    return await readFile(path.join(dir, "runtime.tar.gz"));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// The real answer's first release, its Linux x64 package turned into the served JRE.
async function adoptiumAnswer(archive: Buffer, link: string): Promise<string> {
  const [first] = JSON.parse(await readFile(releasesPath, "utf8"));
  first.release_name = release.name;
  for (const binary of first.binaries) {
    if (binary.os !== "linux" || binary.architecture !== "x64") continue;
    binary.image_type = "jre";
    Object.assign(binary.package, {
      name: packageName,
      link,
      checksum: createHash("sha256").update(archive).digest("hex"),
      size: archive.length,
    });
  }
  return JSON.stringify([first]);
}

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
      body: await adoptiumAnswer(archive, services.origin + archivePath),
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
