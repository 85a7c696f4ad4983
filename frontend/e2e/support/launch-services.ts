// Stand-in answers for a whole launch on the real back-end: a game version whose client
// jar is the tiny game (tests/data/launch/TinyGame.java, compiled with the machine's JDK),
// and a Microsoft sign-in that completes at the first poll.
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const repo = new URL("../../../", import.meta.url);
const sha1 = (body: string | Buffer) => createHash("sha1").update(body).digest("hex");

export type Answers = Record<string, { type: string; body: string | Buffer }>;

// A JDK of this machine (bin/java and bin/javac): JAVA_HOME when it is one, else the first
// under /usr/lib/jvm, a Java 17 first.
export async function systemJdk(): Promise<string> {
  const usable = (home: string) => existsSync(path.join(home, "bin", "java")) && existsSync(path.join(home, "bin", "javac"));
  if (process.env.JAVA_HOME && usable(process.env.JAVA_HOME)) return process.env.JAVA_HOME;
  const homes = (await readdir("/usr/lib/jvm")).map((name) => path.join("/usr/lib/jvm", name)).filter(usable);
  const home = homes.find((dir) => /17/.test(path.basename(dir))) ?? homes[0];
  if (!home) throw new Error("no JDK under /usr/lib/jvm");
  return home;
}

export async function javaMajor(jdk: string): Promise<number> {
  const { stderr } = await run(path.join(jdk, "bin", "java"), ["-version"]);
  const version = /version "(\d+)(?:\.(\d+))?/.exec(stderr);
  if (!version) throw new Error(`cannot read the Java version: ${stderr}`);
  return version[1] === "1" ? Number(version[2]) : Number(version[1]);
}

// The tiny game as a jar whose main class is "TinyGame".
export async function tinyGameJar(jdk: string): Promise<Buffer> {
  const work = await mkdtemp(path.join(tmpdir(), "orvikan-tiny-game-"));
  try {
    const source = new URL("tests/data/launch/TinyGame.java", repo).pathname;
    await run(path.join(jdk, "bin", "javac"), ["--release", "8", "-d", work, source]).catch(() =>
      run(path.join(jdk, "bin", "javac"), ["-d", work, source]),
    );
    const jar = path.join(work, "tiny-game.jar");
    const classes = (await readdir(work)).filter((name) => name.endsWith(".class"));
    await run(path.join(jdk, "bin", "jar"), ["cfe", jar, "TinyGame", ...classes], { cwd: work });
    return await readFile(jar);
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

// Serves one game version with no libraries and no assets, every digest real, and the
// manifest that names it; `changes` replace fields of the real version file. Its id.
export async function serveTinyVersion(answers: Answers, origin: string, client: string | Buffer, changes: Record<string, unknown> = {}): Promise<string> {
  const real = JSON.parse(await readFile(new URL("tests/data/mojang/versions/1.21.11.json", repo), "utf8"));
  const index = JSON.stringify({ objects: {} });
  const serve = (route: string, body: string | Buffer) => {
    answers[route] = { type: "application/octet-stream", body };
    return `${origin}${route}`;
  };
  const version = { ...real, libraries: [] as unknown[], ...changes };
  delete version.logging;
  version.downloads = { client: { sha1: sha1(client), size: client.length, url: serve(`/v1/objects/${sha1(client)}/client.jar`, client) } };
  version.assetIndex = { ...real.assetIndex, sha1: sha1(index), size: index.length, url: serve(`/v1/packages/${sha1(index)}/29.json`, index) };
  const versionText = JSON.stringify(version);
  const url = serve(`/v1/packages/${sha1(versionText)}/${version.id}.json`, versionText);
  const manifest = {
    latest: { release: version.id, snapshot: version.id },
    versions: [{ id: version.id, type: "release", url, time: version.time, releaseTime: version.releaseTime, sha1: sha1(versionText), complianceLevel: 1 }],
  };
  serve("/mc/game/version_manifest_v2.json", JSON.stringify(manifest));
  return version.id as string;
}

// One game version with no libraries and no assets, every digest real, started on Java
// `major` with the tiny game as its client. Adds its files to `answers`; answers the id.
export function tinyGameVersion(answers: Answers, origin: string, client: Buffer, major: number): Promise<string> {
  return serveTinyVersion(answers, origin, client, { mainClass: "TinyGame", javaVersion: { component: "java-runtime-delta", majorVersion: major } });
}

// The Microsoft sign-in chain, answered with the services' documented examples; the
// device code is redeemed at the first poll. `ownsGame: false` answers no entitlements.
export async function microsoftAnswers(answers: Answers, { ownsGame = true } = {}): Promise<void> {
  const fixture = (name: string) => readFile(new URL(`tests/data/microsoft/${name}`, repo), "utf8");
  const json = (body: string) => ({ type: "application/json", body });
  answers["/consumers/oauth2/v2.0/devicecode"] = json(await fixture("devicecode_response.json"));
  answers["/consumers/oauth2/v2.0/token"] = json(
    JSON.stringify({
      token_type: "Bearer",
      scope: "XboxLive.signin offline_access",
      expires_in: 3600,
      ext_expires_in: 3600,
      access_token: "msa-access",
      refresh_token: "msa-refresh",
    }),
  );
  answers["/user/authenticate"] = json(await fixture("xbox_user_authenticate_response.json"));
  answers["/xsts/authorize"] = json(await fixture("xsts_authorize_response.json"));
  answers["/authentication/login_with_xbox"] = json(await fixture("login_with_xbox_response.json"));
  answers["/entitlements/mcstore"] = json(await fixture(ownsGame ? "entitlements_mcstore_owned.json" : "entitlements_mcstore_not_owned.json"));
  answers["/minecraft/profile"] = json(await fixture("minecraft_profile_response.json"));
}
