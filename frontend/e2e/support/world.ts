// Every web service a player's journey meets, on one loopback stand-in, made from the
// services' real answers in tests/data: Mojang (one game version whose client jar is the
// tiny game), Fabric (its loader list and profile), Modrinth (a mod with two versions, an
// update check, a pack), CurseForge (a search), Adoptium (Java 21) and Microsoft (a
// device-code sign-in). Every digest and size is real for the bytes served.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, realpath, rm } from "node:fs/promises";
import type http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { adoptiumAnswer, runtimeArchive } from "./java";
import { standIn, type Answer, type StandIn } from "./services";
import { storedZip as zipOf } from "./zip";

const dataPath = (name: string) => fileURLToPath(new URL(`../../../tests/data/${name}`, import.meta.url));
const text = (name: string) => readFile(dataPath(name), "utf8");
const json = async <T = any>(name: string): Promise<T> => JSON.parse(await text(name));

export const sha1 = (bytes: string | Buffer) => createHash("sha1").update(bytes).digest("hex");
export const sha512 = (bytes: string | Buffer) => createHash("sha512").update(bytes).digest("hex");

// ---- the machine's JDK and the tiny game ----

// The home of this machine's JDK (with javac): JAVA_HOME when it is one, else the one
// javac on the PATH belongs to.
export async function systemJdk(): Promise<string> {
  const home = process.env.JAVA_HOME;
  if (home && existsSync(path.join(home, "bin", "javac"))) return home;
  const javac = execFileSync("sh", ["-c", "command -v javac"], { encoding: "utf8" }).trim();
  if (!javac) throw new Error("the journeys need a JDK (javac) on this machine");
  return path.dirname(path.dirname(await realpath(javac)));
}

let tinyGame: Promise<Buffer> | undefined;

// tests/data/launch/TinyGame.java compiled into a jar with TinyGame as its main class,
// once per worker.
export function tinyGameJar(): Promise<Buffer> {
  tinyGame ??= (async () => {
    const jdk = await systemJdk();
    const dir = await mkdtemp(path.join(tmpdir(), "orvikan-tiny-game-"));
    try {
      execFileSync(path.join(jdk, "bin", "javac"), ["-nowarn", "-d", dir, dataPath("launch/TinyGame.java")]);
      const classes = execFileSync("find", [".", "-name", "*.class"], { cwd: dir, encoding: "utf8" }).split("\n").filter(Boolean);
      const entries: Record<string, Buffer | string> = { "META-INF/MANIFEST.MF": "Manifest-Version: 1.0\r\nMain-Class: TinyGame\r\n\r\n" };
      for (const file of classes) entries[file.slice(2)] = await readFile(path.join(dir, file));
      return zipOf(entries);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  })();
  return tinyGame;
}

// ---- the stand-in ----

const fixed = (type: string, body: string | Buffer, status = 200): Answer => ({ type, body, status });
const jsonAnswer = (value: unknown, status = 200) => fixed("application/json", typeof value === "string" ? value : JSON.stringify(value), status);

function mavenPath(coordinate: string): string {
  const [group, artifact, version] = coordinate.split(":") as [string, string, string];
  return `${group.replaceAll(".", "/")}/${artifact}/${version}/${artifact}-${version}.jar`;
}

export interface World extends StandIn {
  gameVersion: string;
  fabricLoader: string;
  // The served paths a journey looks at.
  paths: { client: string; packFiles: string[]; modrinthSearch: string; javaArchive: string };
  mod: { projectTitle: string; older: ModVersion; newer: ModVersion };
  pack: { title: string; versionName: string; fileNames: string[] };
  // Until the returned function is called, requests of `route` wait.
  hold(route: string): () => void;
  // The next answer at `route` sends its headers and half its body, then drops the connection.
  cutNext(route: string): void;
  // Every answer at `route` is `status` with the service's text, until `restore`.
  fail(route: string, status: number): void;
  restore(route: string): void;
  // Whether the next sign-in's account owns the game.
  owned: boolean;
  // The account's game profile.
  profile: { id: string; name: string };
}

interface ModVersion {
  id: string;
  name: string;
  filename: string;
  bytes: Buffer;
}

export async function startWorld(): Promise<World> {
  const answers: Record<string, Answer> = {};
  const held = new Map<string, Promise<void>>();
  const cut = new Set<string>();
  const failing = new Map<string, Answer>();
  const services = await standIn(
    new Proxy(answers, {
      get(target, route: string) {
        const answer = failing.get(route) ?? target[route];
        if (!answer) return undefined;
        return (request: http.IncomingMessage, response: http.ServerResponse) => {
          const gate = held.get(route) ?? Promise.resolve();
          void gate.then(() => {
            if (typeof answer === "function") return answer(request, response);
            if (cut.delete(route)) {
              const body = Buffer.from(answer.body);
              response.writeHead(200, { "Content-Type": answer.type, "Content-Length": String(body.length) });
              response.write(body.subarray(0, body.length >> 1), () => response.destroy());
              return;
            }
            response.writeHead(answer.status ?? 200, { "Content-Type": answer.type }).end(answer.body);
          });
        };
      },
    }),
  );
  const origin = services.origin;
  const serve = (route: string, answer: Answer) => {
    answers[route] = answer;
    return `${origin}${route}`;
  };

  // Mojang: the real 1.20.1 version file with the tiny game as its client, no libraries
  // and an index of one asset object.
  const gameJar = await tinyGameJar();
  const real = await json("mojang/versions/1.20.1.json");
  const asset = Buffer.from('{"language.name":"English"}');
  const index = JSON.stringify({ objects: { "minecraft/lang/en_us.json": { hash: sha1(asset), size: asset.length } } });
  serve(`/${sha1(asset).slice(0, 2)}/${sha1(asset)}`, fixed("application/octet-stream", asset));
  const client = `/v1/objects/${sha1(gameJar)}/client.jar`;
  const version = {
    ...real,
    mainClass: "TinyGame",
    libraries: [],
    downloads: { client: { sha1: sha1(gameJar), size: gameJar.length, url: serve(client, fixed("application/java-archive", gameJar)) } },
    assetIndex: {
      ...real.assetIndex,
      sha1: sha1(index),
      size: index.length,
      totalSize: asset.length,
      url: serve(`/v1/packages/${sha1(index)}/${real.assetIndex.id}.json`, jsonAnswer(index)),
    },
  };
  delete version.logging;
  const versionText = JSON.stringify(version);
  const manifest = await json("mojang/version_manifest_v2.json");
  for (const entry of manifest.versions as { id: string; url: string; sha1: string }[]) {
    if (entry.id !== version.id) continue;
    entry.sha1 = sha1(versionText);
    entry.url = serve(`/v1/packages/${sha1(versionText)}/${version.id}.json`, jsonAnswer(versionText));
  }
  serve("/mc/game/version_manifest_v2.json", jsonAnswer(manifest));

  // Fabric: the documented loader list led by the loader of the real profile, whose
  // libraries come from the stand-in (as empty jars) and whose main class is the game's.
  const profile = await json("loaders/fabric/profile_fabric-loader-0.14.21-1.20.1.json");
  const fabricLoader = "0.14.21";
  const loaders = await json("loaders/fabric/doc-example_v2_versions_loader_game.json");
  loaders[0].loader = { separator: ".", build: 21, maven: `net.fabricmc:fabric-loader:${fabricLoader}`, version: fabricLoader, stable: true };
  loaders[0].intermediary = { maven: `net.fabricmc:intermediary:${version.id}`, version: version.id, stable: true };
  serve(`/v2/versions/loader/${version.id}`, jsonAnswer(loaders));
  const emptyJar = zipOf({});
  for (const library of profile.libraries as { name: string; url: string }[]) {
    library.url = `${origin}/maven/`;
    serve(`/maven/${mavenPath(library.name)}`, fixed("application/java-archive", emptyJar));
  }
  profile.mainClass = "TinyGame";
  serve(`/v2/versions/loader/${version.id}/${fabricLoader}/profile/json`, jsonAnswer(profile));

  // Modrinth: the real search, project and version list; each version's file is a jar of
  // its own, so the older one's hash finds the newer one in the update check.
  const search = await json("modrinth/api/search_chunky_mod.json");
  const hit = search.hits[0];
  const versions = await json<{ id: string; name: string; files: { url: string; filename: string; size: number; hashes: Record<string, string> }[] }[]>(
    "modrinth/api/project_versions_fabric-api.json",
  );
  const modVersions: ModVersion[] = [];
  for (const entry of versions) {
    for (const file of entry.files) {
      const bytes = zipOf({ "fabric.mod.json": JSON.stringify({ id: "fabric-api", version: entry.name }) });
      file.url = serve(new URL(file.url).pathname, fixed("application/java-archive", bytes));
      Object.assign(file, { size: bytes.length, hashes: { sha1: sha1(bytes), sha512: sha512(bytes) } });
      modVersions.push({ id: entry.id, name: entry.name, filename: file.filename, bytes });
    }
  }
  const [newer, older] = modVersions as [ModVersion, ModVersion];
  serve(`/v2/project/${hit.project_id}`, jsonAnswer(await text("modrinth/api/project_sodium.json")));
  serve(`/v2/project/${hit.project_id}/version`, jsonAnswer(versions));
  // The real update answer's shape: the installed file's hash, the version that replaces it.
  serve("/v2/version_files/update", (request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      const asked = (JSON.parse(body || "{}").hashes ?? []) as string[];
      const answer = Object.fromEntries(asked.filter((hash) => hash === sha512(older.bytes)).map((hash) => [hash, versions[0]]));
      response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(answer));
    });
  });

  // A Modrinth pack: the real Quilt pack's index cut to three files, served by the stand-in.
  const packIndex = await json("modrinth/packs/the-client-mods_quilt-1.20.4.modrinth.index.json");
  packIndex.files = packIndex.files.slice(0, 3);
  const packFiles: string[] = [];
  for (const file of packIndex.files as { path: string; downloads: string[]; hashes: Record<string, string>; fileSize: number }[]) {
    const bytes = zipOf({ "fabric.mod.json": JSON.stringify({ id: path.basename(file.path, ".jar") }) });
    const route = new URL(file.downloads[0]!).pathname;
    file.downloads = [serve(route, fixed("application/java-archive", bytes))];
    file.hashes = { sha1: sha1(bytes), sha512: sha512(bytes) };
    file.fileSize = bytes.length;
    packFiles.push(route);
  }
  const mrpack = zipOf({ "modrinth.index.json": JSON.stringify(packIndex, null, 1), "overrides/config/pack.txt": "from the pack\n" });
  const packHit = { ...search.hits[1], project_type: "modpack", title: packIndex.name };
  const packVersion = {
    ...versions[0],
    id: "packV300",
    project_id: packHit.project_id,
    name: `${packIndex.name} ${packIndex.versionId}`,
    version_number: packIndex.versionId,
    loaders: ["quilt"],
    game_versions: [packIndex.dependencies.minecraft],
    files: [
      {
        ...versions[0]!.files[0],
        filename: "the-client-mods.mrpack",
        url: serve(`/data/${packHit.project_id}/versions/packV300/the-client-mods.mrpack`, fixed("application/x-modrinth-modpack+zip", mrpack)),
        size: mrpack.length,
        hashes: { sha1: sha1(mrpack), sha512: sha512(mrpack) },
      },
    ],
  };
  serve(`/v2/project/${packHit.project_id}`, jsonAnswer({ ...(await json("modrinth/api/project_sodium.json")), id: packHit.project_id, project_type: "modpack" }));
  serve(`/v2/project/${packHit.project_id}/version`, jsonAnswer([packVersion]));
  // The search answers mods or packs by the project type it is asked for.
  const modrinthSearch = "/v2/search";
  serve(modrinthSearch, (request, response) => {
    const facets = new URL(request.url ?? "/", origin).searchParams.get("facets") ?? "";
    const answer = facets.includes("project_type:modpack") ? { ...search, hits: [packHit], total_hits: 1 } : search;
    response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(answer));
  });

  // CurseForge, through the key-less proxy.
  serve("/v1/cf/mods/search", jsonAnswer(await text("curseforge/api/search_mods_mclogs.json")));

  // Adoptium: Java 21 only.
  const runtime = { major: 21, version: "21.0.5", name: "jdk-21.0.5+11" };
  const javaArchive = `/adoptium/files/OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz`;
  const archive = await runtimeArchive(`${runtime.name}-jre`, runtime.version);
  serve(javaArchive, fixed("application/gzip", archive));
  serve(`/v3/assets/feature_releases/${runtime.major}/ga`, jsonAnswer(await adoptiumAnswer(archive, `${origin}${javaArchive}`, runtime.name, path.basename(javaArchive))));

  // Microsoft: a device code polled once while pending, then the chain of the real answers.
  const world = { owned: true, profile: { id: "", name: "" } };
  const device = await json("microsoft/devicecode_response.json");
  device.interval = 1; // the documented 5 s would make every journey wait
  const pending = { left: 0 };
  serve("/consumers/oauth2/v2.0/devicecode", (_request, response) => {
    pending.left = 1;
    response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(device));
  });
  const pendingAnswer = await text("microsoft/token_error_authorization_pending.json");
  serve("/consumers/oauth2/v2.0/token", (_request, response) => {
    if (pending.left > 0) {
      pending.left -= 1;
      response.writeHead(400, { "Content-Type": "application/json" }).end(pendingAnswer);
      return;
    }
    // No real success answer is on record: the fields the identity platform documents.
    const tokens = { token_type: "Bearer", scope: "XboxLive.signin offline_access", expires_in: 3600, access_token: "msa-access", refresh_token: "msa-refresh" };
    response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(tokens));
  });
  serve("/user/authenticate", jsonAnswer(await text("microsoft/xbox_user_authenticate_response.json")));
  serve("/xsts/authorize", jsonAnswer(await text("microsoft/xsts_authorize_response.json")));
  serve("/authentication/login_with_xbox", jsonAnswer(await text("microsoft/login_with_xbox_response.json")));
  const owned = await text("microsoft/entitlements_mcstore_owned.json");
  const notOwned = await text("microsoft/entitlements_mcstore_not_owned.json");
  serve("/entitlements/mcstore", (_request, response) => {
    response.writeHead(200, { "Content-Type": "application/json" }).end(world.owned ? owned : notOwned);
  });
  const gameProfile = await json("microsoft/minecraft_profile_response.json");
  world.profile = { id: gameProfile.id, name: gameProfile.name };
  serve("/minecraft/profile", jsonAnswer(gameProfile));
  const picture = await readFile(fileURLToPath(new URL("./picture.png", import.meta.url)));
  for (const size of [64, 128]) serve(`/avatar/${gameProfile.id}/${size}`, fixed("image/png", picture));

  return Object.assign(world, services, {
    gameVersion: version.id as string,
    fabricLoader,
    paths: { client, packFiles, modrinthSearch, javaArchive },
    mod: { projectTitle: hit.title as string, older, newer },
    pack: { title: packIndex.name as string, versionName: packVersion.name, fileNames: packIndex.files.map((f: { path: string }) => f.path) },
    hold(route: string) {
      let release!: () => void;
      held.set(route, new Promise<void>((resolve) => (release = resolve)));
      return () => {
        held.delete(route);
        release();
      };
    },
    cutNext: (route: string) => void cut.add(route),
    fail: (route: string, status: number) => void failing.set(route, jsonAnswer({ error: "internal_error", description: "The stand-in failed on purpose" }, status)),
    restore: (route: string) => void failing.delete(route),
  });
}
