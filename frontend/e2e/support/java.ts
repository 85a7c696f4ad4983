// Java runtimes as the Adoptium stand-ins serve them.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

const releasesPath = new URL("../../../tests/data/adoptium/feature_releases_temurin.json", import.meta.url);

// A tar.gz holding <top>/bin/java, a script that answers "-version" as the runtime would.
export async function runtimeArchive(top: string, version: string): Promise<Buffer> {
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

// The real answer's first release as `releaseName`, its Linux x64 package turned into the
// served JRE at `link`.
export async function adoptiumAnswer(archive: Buffer, link: string, releaseName: string, packageName: string): Promise<string> {
  const [first] = JSON.parse(await readFile(releasesPath, "utf8"));
  first.release_name = releaseName;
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
