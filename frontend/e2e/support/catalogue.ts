// Catalogue records for the browse tests, filled with plain values, and the pictures
// their https addresses point at.
import type { Page } from "@playwright/test";
import { readFile } from "node:fs/promises";
import path from "node:path";
import type {
  CurseForgeFile,
  CurseForgeMod,
  CurseForgeSearchResponse,
  InstalledMod,
  ModrinthFile,
  ModrinthProject,
  ModrinthVersion,
  SearchHit,
  SearchResponse,
} from "../../src/bindings";

export const CDN = "https://cdn.modrinth.com/data";

export function hit(projectId: string, changes: Partial<SearchHit> = {}): SearchHit {
  return {
    projectId,
    slug: projectId,
    projectType: "mod",
    author: "jellysquid3",
    title: `Project ${projectId}`,
    description: `What ${projectId} does, in a line or two.`,
    categories: [],
    displayCategories: [],
    versions: ["1.21.4"],
    downloads: 1250,
    follows: 48,
    iconUrl: null,
    dateCreated: "2024-01-01T00:00:00Z",
    dateModified: "2025-01-01T00:00:00Z",
    latestVersion: null,
    gallery: [],
    featuredGallery: null,
    color: null,
    ...changes,
  };
}

export function searchAnswer(hits: SearchHit[], totalHits = hits.length): SearchResponse {
  return { hits, offset: 0, limit: 20, totalHits };
}

export function curseForgeMod(id: number, changes: Partial<CurseForgeMod> = {}): CurseForgeMod {
  return {
    id,
    name: `Mod ${id}`,
    slug: `mod-${id}`,
    summary: `What mod ${id} does.`,
    downloadCount: 25_340_000,
    logo: null,
    authors: [{ name: "Author" }],
    allowModDistribution: true,
    classId: 6,
    dateModified: "2025-01-01T00:00:00Z",
    latestFilesIndexes: [],
    ...changes,
  };
}

export const FORGECDN = "https://edge.forgecdn.net/files";

export function curseForgeFile(id: number, changes: Partial<CurseForgeFile> = {}): CurseForgeFile {
  return {
    id,
    modId: 1,
    displayName: `File ${id}`,
    fileName: `file-${id}.jar`,
    fileDate: "2025-01-01T00:00:00Z",
    downloadCount: 1_500,
    downloadUrl: `${FORGECDN}/${id}/file-${id}.jar`,
    gameVersions: ["1.21.4", "Fabric"],
    releaseType: 1,
    isAvailable: true,
    hashes: [{ value: `sha1-${id}`, algo: 1 }],
    serverPackFileId: null,
    ...changes,
  };
}

export function curseForgeAnswer(data: CurseForgeMod[], totalCount = data.length): CurseForgeSearchResponse {
  return { data, totalCount };
}

export function modrinthFile(name: string, primary = true): ModrinthFile {
  return {
    hashes: { sha1: `sha1-${name}`, sha512: `sha512-${name}` },
    url: `${CDN}/p/versions/${name}.jar`,
    filename: `${name}.jar`,
    primary,
    size: 1000,
  };
}

export function version(id: string, changes: Partial<ModrinthVersion> = {}): ModrinthVersion {
  return {
    id,
    projectId: "p",
    name: `Version ${id}`,
    versionNumber: `${id}+1.21.4`,
    changelog: null,
    gameVersions: ["1.21.4"],
    versionType: "release",
    loaders: ["fabric"],
    featured: false,
    downloads: 1000,
    datePublished: "2025-01-01T00:00:00Z",
    files: [modrinthFile(id)],
    dependencies: [],
    ...changes,
  };
}

export function project(changes: Partial<ModrinthProject> = {}): ModrinthProject {
  return {
    id: "p",
    slug: "p",
    projectType: "mod",
    team: "t",
    title: "Project p",
    description: "d",
    body: "",
    published: "2024-01-01T00:00:00Z",
    updated: "2025-01-01T00:00:00Z",
    status: "approved",
    license: { id: "MIT", name: "MIT License", url: null },
    downloads: 1250,
    followers: 48,
    categories: [],
    additionalCategories: [],
    gameVersions: [],
    loaders: ["fabric"],
    versions: [],
    iconUrl: null,
    issuesUrl: null,
    sourceUrl: null,
    wikiUrl: null,
    discordUrl: null,
    gallery: [],
    clientSide: "required",
    serverSide: "optional",
    color: null,
    ...changes,
  };
}

export function installedMod(id: string, projectId: string, versionId: string, instanceId = "i1"): InstalledMod {
  return {
    id,
    instanceId,
    projectId,
    versionId,
    filename: `${versionId}.jar`,
    sha512: null,
    source: "modrinth",
    installedAt: "2025-06-01T00:00:00Z",
  };
}

// Answers every request for a catalogue picture with the same small picture; the
// addresses asked for, in order.
export async function servePictures(page: Page): Promise<string[]> {
  const body = await readFile(path.resolve("e2e/support/picture.png"));
  const asked: string[] = [];
  for (const origin of ["https://cdn.modrinth.com", "https://media.forgecdn.net"]) {
    await page.route(`${origin}/**`, (route) => {
      asked.push(route.request().url());
      return route.fulfill({ contentType: "image/png", body });
    });
  }
  return asked;
}

// A promise the test settles when it chooses.
export function held<T>(): { promise: Promise<T>; resolve(value: T): void; reject(error: string): void } {
  let resolve!: (value: T) => void;
  let reject!: (error: string) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}
