// Generated from the back-end's command table and record tables by orvikan_bindings;
// do not edit. Regenerate with: cmake --build <build folder> --target orvikan_write_bindings

import { Channel, invoke } from "./bridge";

export { Channel };

// The back-end's commands. Each answers the command's result, or rejects with its error
// text (a string) unchanged.
export const commands = {
  /**
   * Step 1: Starts the Microsoft device code flow.
   * Returns the info the user needs to sign in (user_code + url).
   */
  startAuth(): Promise<DeviceCodeInfo> {
    return invoke<DeviceCodeInfo>("start_auth");
  },
  /**
   * Step 2: Called repeatedly by the frontend every `interval` seconds.
   * Returns Pending, Complete(profile), or Error.
   */
  pollAuth(deviceCode: string): Promise<PollAuthResult> {
    return invoke<PollAuthResult>("poll_auth", { deviceCode });
  },
  /**
   * Returns all saved profiles.
   */
  listProfiles(): Promise<AuthProfile[]> {
    return invoke<AuthProfile[]>("list_profiles");
  },
  /**
   * Sets a profile as the active one.
   */
  setActiveProfile(profileId: string): Promise<null> {
    return invoke<null>("set_active_profile", { profileId });
  },
  /**
   * Removes a profile and all its stored tokens.
   */
  logout(profileId: string): Promise<null> {
    return invoke<null>("logout", { profileId });
  },
  /**
   * Re-authenticates using the stored MSA refresh token.
   */
  refreshAuth(profileId: string): Promise<AuthProfile> {
    return invoke<AuthProfile>("refresh_auth", { profileId });
  },
  /**
   * Fetches a Minecraft player's face texture from the head image service through the backend's
   * own HTTP client and returns it as a base64-encoded PNG data URL.
   * This bypasses any WebView2 restrictions on loading external image URLs.
   */
  fetchSkinHead(uuid: string): Promise<string> {
    return invoke<string>("fetch_skin_head", { uuid });
  },
  /**
   * Download a batch of files with progress streaming via Vamon Channel.
   * Used internally by version management and mod installation.
   */
  downloadFiles(tasks: DownloadTask[], channel: Channel<DownloadProgress>): Promise<BatchResult> {
    return invoke<BatchResult>("download_files", { tasks, channel });
  },
  /**
   * Returns the full version manifest (latest release/snapshot + all version entries).
   */
  getVersionManifest(): Promise<VersionManifest> {
    return invoke<VersionManifest>("get_version_manifest");
  },
  /**
   * Download client JAR, libraries, assets, and extract natives for a given version.
   * Progress is streamed via Vamon Channel.
   */
  installMinecraftVersion(versionId: string, instanceDir: string, channel: Channel<DownloadProgress>): Promise<VersionJson> {
    return invoke<VersionJson>("install_minecraft_version", { versionId, instanceDir, channel });
  },
  /**
   * Detect all Java installations on the system (including Orvikan-managed ones).
   */
  detectJavaInstalls(): Promise<JavaInstall[]> {
    return invoke<JavaInstall[]>("detect_java_installs");
  },
  /**
   * Download a specific Java major version via Adoptium Temurin.
   * Returns the path to the `java` binary.
   */
  downloadJavaVersion(major: number, channel: Channel<DownloadProgress>): Promise<string> {
    return invoke<string>("download_java_version", { major, channel });
  },
  searchCurseforge(params: CurseForgeSearchParams): Promise<CurseForgeSearchResponse> {
    return invoke<CurseForgeSearchResponse>("search_curseforge", { params });
  },
  getCurseforgeMod(modId: number): Promise<CurseForgeMod> {
    return invoke<CurseForgeMod>("get_curseforge_mod", { modId });
  },
  getCurseforgeFiles(modId: number, gameVersion: string, loader: string): Promise<CurseForgeFile[]> {
    return invoke<CurseForgeFile[]>("get_curseforge_files", { modId, gameVersion, loader });
  },
  installCurseforgeFile(instanceId: string, modId: number, fileId: number, filename: string, downloadUrl: string, sha1: string | null, channel: Channel<DownloadProgress>): Promise<InstalledMod> {
    return invoke<InstalledMod>("install_curseforge_file", { instanceId, modId, fileId, filename, downloadUrl, sha1, channel });
  },
  /**
   * Scans the user's Downloads folder for `filename`.
   * If found, copies it to the instance's mods/ directory and records it in the DB.
   * Returns `true` when the file was found and imported, `false` when not yet present.
   */
  importCurseforgeDownload(instanceId: string, modId: number, fileId: number, filename: string): Promise<boolean> {
    return invoke<boolean>("import_curseforge_download", { instanceId, modId, fileId, filename });
  },
  /**
   * Returns the CurseForge manual download page URL for a file.
   * Used by the frontend to open the browser.
   */
  curseforgeDownloadUrl(slug: string, classId: number, fileId: number): Promise<string> {
    return invoke<string>("curseforge_download_url", { slug, classId, fileId });
  },
  /**
   * Install a CurseForge modpack (.zip with manifest.json) and create a new instance.
   *
   * Flow:
   * 1. Download the `.zip` archive
   * 2. Parse `manifest.json` — determine MC version + loader
   * 3. Create instance in DB + on disk
   * 4. Batch-fetch download URLs for all required mods from the CF API
   * 5. Download all available mods (skip mods without a public download URL)
   * 6. Copy `overrides/` into the instance directory
   */
  installCurseforgeModpack(name: string, downloadUrl: string, iconUrl: string | null, projectId: number | null, fileId: number | null, channel: Channel<DownloadProgress>): Promise<Instance> {
    return invoke<Instance>("install_curseforge_modpack", { name, downloadUrl, iconUrl, projectId, fileId, channel });
  },
  /**
   * Fetch a single CurseForge file by mod ID + file ID.
   * Used to resolve server pack file metadata (filename, sha1) before downloading.
   */
  getCurseforgeFile(modId: number, fileId: number): Promise<CurseForgeFile> {
    return invoke<CurseForgeFile>("get_curseforge_file", { modId, fileId });
  },
  /**
   * Downloads a CurseForge server pack to a user-specified path.
   */
  downloadCurseforgeServerPack(modId: number, serverPackFileId: number, destPath: string, channel: Channel<DownloadProgress>): Promise<null> {
    return invoke<null>("download_curseforge_server_pack", { modId, serverPackFileId, destPath, channel });
  },
  /**
   * Strips client-side-only mods from a server-pack ZIP in place.
   *
   * Streams `StripProgress` events while working and returns the list of
   * removed mod file names when done.
   */
  stripClientModsFromServerPack(zipPath: string, channel: Channel<StripProgress>): Promise<string[]> {
    return invoke<string[]>("strip_client_mods_from_server_pack", { zipPath, channel });
  },
  searchModrinth(params: SearchParams): Promise<SearchResponse> {
    return invoke<SearchResponse>("search_modrinth", { params });
  },
  getModrinthProject(id: string): Promise<ModrinthProject> {
    return invoke<ModrinthProject>("get_modrinth_project", { id });
  },
  getModrinthVersions(projectId: string, loaders: string[], gameVersions: string[]): Promise<ModrinthVersion[]> {
    return invoke<ModrinthVersion[]>("get_modrinth_versions", { projectId, loaders, gameVersions });
  },
  /**
   * Download a mod JAR into the instance's mods/ folder and record it in the DB.
   */
  installMod(instanceId: string, projectId: string, versionId: string, filename: string, downloadUrl: string, sha1: string, sha512: string, channel: Channel<DownloadProgress>): Promise<InstalledMod> {
    return invoke<InstalledMod>("install_mod", { instanceId, projectId, versionId, filename, downloadUrl, sha1, sha512, channel });
  },
  /**
   * List all mods installed in a given instance.
   */
  getInstalledMods(instanceId: string): Promise<InstalledMod[]> {
    return invoke<InstalledMod[]>("get_installed_mods", { instanceId });
  },
  /**
   * Uninstall a mod: removes the JAR file and the DB record.
   */
  uninstallMod(modId: string): Promise<null> {
    return invoke<null>("uninstall_mod", { modId });
  },
  /**
   * Scan the instance's mods/ folder, hash every .jar, then query Modrinth and
   * CurseForge for newer compatible versions.
   */
  checkModUpdates(instanceId: string): Promise<ModUpdateInfo[]> {
    return invoke<ModUpdateInfo[]>("check_mod_updates", { instanceId });
  },
  /**
   * Download the updated mod file, swap out the old .jar, and update the DB record.
   * Uses direct HTTP (no Channel) to avoid mpsc backpressure deadlocks.
   */
  updateMod(instanceId: string, update: ModUpdateInfo): Promise<InstalledMod> {
    return invoke<InstalledMod>("update_mod", { instanceId, update });
  },
  getFabricLoaders(gameVersion: string): Promise<LoaderVersion[]> {
    return invoke<LoaderVersion[]>("get_fabric_loaders", { gameVersion });
  },
  getQuiltLoaders(gameVersion: string): Promise<LoaderVersion[]> {
    return invoke<LoaderVersion[]>("get_quilt_loaders", { gameVersion });
  },
  getNeoforgeLoaders(gameVersion: string): Promise<LoaderVersion[]> {
    return invoke<LoaderVersion[]>("get_neoforge_loaders", { gameVersion });
  },
  getForgeLoaders(gameVersion: string): Promise<LoaderVersion[]> {
    return invoke<LoaderVersion[]>("get_forge_loaders", { gameVersion });
  },
  /**
   * Install a Modrinth modpack (.mrpack) and create a new instance for it.
   *
   * Flow:
   * 1. Download the `.mrpack` archive
   * 2. Parse `modrinth.index.json` — determine MC version + loader
   * 3. Create instance in DB + on disk
   * 4. Download all mod files listed in the index
   * 5. Copy `overrides/` contents into the instance directory
   */
  installModpack(name: string, downloadUrl: string, iconUrl: string | null, projectId: string | null, versionId: string | null, channel: Channel<DownloadProgress>): Promise<Instance> {
    return invoke<Instance>("install_modpack", { name, downloadUrl, iconUrl, projectId, versionId, channel });
  },
  /**
   * Check if a newer version of the modpack exists for this instance.
   * Returns None if the instance was not created from a tracked modpack,
   * or if it is already on the latest compatible version.
   */
  checkModpackUpdate(instanceId: string): Promise<ModpackUpdateInfo | null> {
    return invoke<ModpackUpdateInfo | null>("check_modpack_update", { instanceId });
  },
  /**
   * Download and apply a modpack update to an existing instance.
   * Clears the mods/ directory and re-installs from the new modpack version.
   */
  applyModpackUpdate(instanceId: string, update: ModpackUpdateInfo, channel: Channel<DownloadProgress>): Promise<Instance> {
    return invoke<Instance>("apply_modpack_update", { instanceId, update, channel });
  },
  /**
   * Open the instance's directory in the OS file manager.
   */
  openInstanceFolder(id: string): Promise<null> {
    return invoke<null>("open_instance_folder", { id });
  },
  listInstances(): Promise<Instance[]> {
    return invoke<Instance[]>("list_instances");
  },
  getInstance(id: string): Promise<Instance> {
    return invoke<Instance>("get_instance", { id });
  },
  createInstance(req: CreateInstanceRequest): Promise<Instance> {
    return invoke<Instance>("create_instance", { req });
  },
  updateInstance(req: UpdateInstanceRequest): Promise<Instance> {
    return invoke<Instance>("update_instance", { req });
  },
  deleteInstance(id: string): Promise<null> {
    return invoke<null>("delete_instance", { id });
  },
  /**
   * Copy a user-chosen image to the instance directory and update the DB icon field.
   * Returns the absolute destination path so the frontend can display it via `convertFileSrc`.
   */
  updateInstanceIcon(id: string, srcPath: string): Promise<string> {
    return invoke<string>("update_instance_icon", { id, srcPath });
  },
  /**
   * Lists all PNG/JPG files in the instance's screenshots/ folder.
   * Returns absolute file paths that the frontend loads via `convertFileSrc`.
   */
  listScreenshots(id: string): Promise<string[]> {
    return invoke<string[]>("list_screenshots", { id });
  },
  duplicateInstance(id: string): Promise<Instance> {
    return invoke<Instance>("duplicate_instance", { id });
  },
  exportInstance(id: string, destPath: string, channel: Channel<ArchiveProgress>): Promise<null> {
    return invoke<null>("export_instance", { id, destPath, channel });
  },
  importInstance(srcPath: string, channel: Channel<ArchiveProgress>): Promise<Instance> {
    return invoke<Instance>("import_instance", { srcPath, channel });
  },
  /**
   * Scan the instance's mods/ folder and enrich with DB metadata.
   * Returns every .jar found, regardless of whether it was installed via the UI.
   */
  listInstanceMods(id: string): Promise<ModFile[]> {
    return invoke<ModFile[]>("list_instance_mods", { id });
  },
  /**
   * Delete a mod .jar file directly from disk (for mods not tracked in the DB).
   */
  deleteModFile(instanceId: string, filename: string): Promise<null> {
    return invoke<null>("delete_mod_file", { instanceId, filename });
  },
  /**
   * Return the Orvikan data directory path.
   */
  getDataDir(): Promise<string> {
    return invoke<string>("get_data_dir");
  },
  /**
   * Open the Orvikan data directory in the OS file manager.
   * Returns the path as a string so the frontend can display it.
   */
  openDataDir(): Promise<string> {
    return invoke<string>("open_data_dir");
  },
  /**
   * Launch a Minecraft instance using the active auth profile (manual / DevTools).
   */
  launchInstance(request: LaunchRequest, channel: Channel<LogLine>): Promise<number> {
    return invoke<number>("launch_instance", { request, channel });
  },
  /**
   * Launch a Minecraft instance by its DB UUID.
   * Automatically installs the version first if needed (idempotent — skips already-valid files).
   * `install_channel` receives download progress during the install phase.
   * `log_channel` receives game stdout/stderr once the game is running.
   * Emits `"instance-stopped"` (payload: instance_id) when the process exits.
   */
  launchInstanceById(instanceId: string, installChannel: Channel<DownloadProgress>, logChannel: Channel<LogLine>): Promise<number> {
    return invoke<number>("launch_instance_by_id", { instanceId, installChannel, logChannel });
  },
  /**
   * Kill a running Minecraft instance by its instance directory (legacy).
   */
  killInstance(instanceDir: string): Promise<null> {
    return invoke<null>("kill_instance", { instanceDir });
  },
  /**
   * Kill a running instance by its UUID (or the key used when launching).
   */
  killInstanceById(instanceId: string): Promise<null> {
    return invoke<null>("kill_instance_by_id", { instanceId });
  },
  /**
   * Returns the IDs / keys of all currently running instances.
   */
  getRunningInstances(): Promise<string[]> {
    return invoke<string[]>("get_running_instances");
  },
};

/**
 * Progress event for ZIP archive operations (export / import).
 */
export interface ArchiveProgress {
  /**
   * Files processed so far.
   */
  current: number;
  /**
   * Total number of files.
   */
  total: number;
}

export type ArgValue =
  | string
  | string[];

export interface Arguments {
  game: GameArg[];
  jvm: GameArg[];
}

export interface AssetIndexRef {
  id: string;
  sha1: string;
  size: number;
  totalSize: number | null;
  url: string;
}

/**
 * Stored profile — safe to pass to frontend (no tokens)
 */
export interface AuthProfile {
  id: string;
  username: string;
  /**
   * Minecraft UUID without dashes
   */
  mcUuid: string;
  /**
   * Crafatar head URL
   */
  avatarUrl: string;
  isActive: boolean;
  expiresAt: string;
}

export interface BatchResult {
  successes: number;
  failures: FailedDownload[];
}

export interface CreateInstanceRequest {
  name: string;
  minecraftVersion: string;
  loader: string;
  loaderVersion: string | null;
  memoryMinMb: number;
  memoryMaxMb: number;
  icon: string | null;
}

export interface CurseForgeAuthor {
  name: string;
}

export interface CurseForgeFile {
  id: number;
  modId: number;
  displayName: string;
  fileName: string;
  fileDate: string;
  downloadCount: number;
  /**
   * `None` when the mod author has opted out of third-party distribution.
   */
  downloadUrl: string | null;
  gameVersions?: string[];
  /**
   * 1 = release, 2 = beta, 3 = alpha
   */
  releaseType: number;
  isAvailable: boolean;
  hashes?: CurseForgeHash[];
  /**
   * File ID of the corresponding server pack, if one exists.
   */
  serverPackFileId: number | null;
}

export interface CurseForgeHash {
  value: string;
  /**
   * 1 = sha1, 2 = md5
   */
  algo: number;
}

export interface CurseForgeLatestFileIndex {
  gameVersion: string;
  fileId: number;
  filename: string;
  releaseType: number;
  gameVersionTypeId: number | null;
  modLoader: number | null;
}

export interface CurseForgeLogo {
  url: string;
  thumbnailUrl: string;
}

export interface CurseForgeMod {
  id: number;
  name: string;
  slug: string;
  summary: string;
  downloadCount: number;
  logo: CurseForgeLogo | null;
  authors: CurseForgeAuthor[];
  /**
   * `None` means the author hasn't set a preference — treat as blocked to be safe.
   */
  allowModDistribution: boolean | null;
  classId: number | null;
  dateModified: string;
  latestFilesIndexes?: CurseForgeLatestFileIndex[];
}

export interface CurseForgeSearchParams {
  query: string;
  /**
   * `"mod"` | `"modpack"` | `"resourcepack"` | `"shader"`
   */
  projectType: string;
  /**
   * Empty string = any version
   */
  gameVersion: string;
  /**
   * `""` | `"fabric"` | `"forge"` | `"quilt"` | `"neoforge"`
   */
  loader: string;
  limit: number;
  offset: number;
  /**
   * `"totalDownloads"` | `"updated"` | `"featured"` | `"popularity"`
   */
  sort: string;
}

export interface CurseForgeSearchResponse {
  data: CurseForgeMod[];
  totalCount: number;
}

/**
 * Shown to the user so they can authenticate at the Microsoft device login page
 */
export interface DeviceCodeInfo {
  /**
   * Opaque code used for polling — NOT shown to user
   */
  deviceCode: string;
  /**
   * Short code the user types on the Microsoft page e.g. "XXXX-XXXX"
   */
  userCode: string;
  verificationUri: string;
  /**
   * Seconds until the device code expires
   */
  expiresIn: number;
  /**
   * How often (in seconds) to poll
   */
  interval: number;
  /**
   * Human-readable message from Microsoft
   */
  message: string;
}

export interface DownloadProgress {
  url: string;
  dest: string;
  status: DownloadStatus;
  /**
   * Bytes downloaded so far (cumulative)
   */
  downloaded: number;
  /**
   * Total expected bytes (if known from Content-Length)
   */
  total: number | null;
}

export type DownloadStatus =
  | { status: "queued" }
  | { status: "downloading" }
  | { status: "verifying" }
  | { status: "complete" }
  | { status: "failed"; reason: string }
  | { status: "skipped" };

export interface DownloadTask {
  url: string;
  dest: string;
  expectedSha1: string | null;
  expectedSha256: string | null;
  expectedSize: number | null;
}

export interface FailedDownload {
  url: string;
  reason: string;
}

export interface FileDownload {
  sha1: string;
  size: number;
  url: string;
}

export type GameArg =
  | string
  | { rules: LibraryRule[]; value: ArgValue };

export interface InstalledMod {
  id: string;
  instanceId: string;
  projectId: string;
  versionId: string;
  filename: string;
  sha512: string | null;
  source: string;
  installedAt: string;
}

export interface Instance {
  id: string;
  name: string;
  minecraftVersion: string;
  loader: string;
  loaderVersion: string | null;
  memoryMinMb: number;
  memoryMaxMb: number;
  extraJvmArgs: string[];
  extraGameArgs: string[];
  resolutionWidth: number | null;
  resolutionHeight: number | null;
  javaOverride: string | null;
  icon: string;
  notes: string;
  playtimeSeconds: number;
  lastPlayed: string | null;
  createdAt: string;
  modpackSource: string | null;
  modpackProjectId: string | null;
  modpackVersionId: string | null;
}

export interface JavaInstall {
  /**
   * Path to the `java` / `java.exe` binary
   */
  path: string;
  majorVersion: number;
  vendor: string;
  arch: string;
}

export interface JavaVersion {
  component: string;
  majorVersion: number;
}

export interface LatestVersions {
  release: string;
  snapshot: string;
}

export interface LaunchRequest {
  versionId: string;
  versionName: string;
  instanceDir: string;
  minMemoryMb: number;
  maxMemoryMb: number;
  /**
   * Override Java binary path. If empty, auto-selects from detected installs.
   */
  javaPathOverride: string;
}

export interface Library {
  name: string;
  downloads: LibraryDownloads | null;
  rules: LibraryRule[] | null;
  natives: Record<string, string> | null;
  /**
   * Old-format Maven base URL (e.g. `"https://maven.minecraftforge.net/"`).
   * Absent in modern version JSONs; preserved when loading pre-1.14 Forge JSONs.
   */
  url?: string | null;
}

export interface LibraryArtifact {
  path: string;
  sha1: string;
  size: number;
  url: string;
}

export interface LibraryDownloads {
  artifact: LibraryArtifact | null;
  classifiers: Record<string, LibraryArtifact> | null;
}

export interface LibraryRule {
  action: RuleAction;
  os: OsConstraint | null;
  features: RuleFeatures | null;
}

/**
 * A loader version entry returned to the frontend.
 * `stable` defaults to `true` — Quilt's API omits the field entirely.
 */
export interface LoaderVersion {
  version: string;
  stable?: boolean;
}

export interface LogLine {
  source: LogSource;
  line: string;
}

export type LogSource =
  | "stdout"
  | "stderr";

export interface ModFile {
  /**
   * Filename of the jar on disk
   */
  filename: string;
  /**
   * "modrinth", "curseforge", or "local"
   */
  source: string;
  /**
   * DB id if the mod is tracked in installed_mods
   */
  modId: string | null;
}

export interface ModUpdateInfo {
  /**
   * Current filename on disk (before update)
   */
  filename: string;
  /**
   * "modrinth" or "curseforge"
   */
  source: string;
  /**
   * Modrinth project_id or CurseForge mod_id
   */
  projectId: string;
  /**
   * DB installed_mods.id — None for untracked mods
   */
  modId: string | null;
  /**
   * New version identifier
   */
  latestVersionId: string;
  latestVersionName: string;
  latestFilename: string;
  downloadUrl: string;
  sha1: string | null;
  sha512: string | null;
}

export interface ModpackUpdateInfo {
  source: string;
  projectId: string;
  currentVersionId: string;
  newVersionId: string;
  newVersionName: string;
  /**
   * Direct download URL for the new .mrpack or .zip file.
   */
  downloadUrl: string;
  changelog: string | null;
}

export interface ModrinthDependency {
  versionId: string | null;
  projectId: string | null;
  fileName: string | null;
  dependencyType: string;
}

export interface ModrinthFile {
  hashes: ModrinthHashes;
  url: string;
  filename: string;
  primary: boolean;
  size: number;
}

export interface ModrinthGalleryImage {
  url: string;
  featured: boolean;
  title: string | null;
  description: string | null;
  created: string;
  ordering: number;
}

export interface ModrinthHashes {
  sha512: string;
  sha1: string;
}

export interface ModrinthLicense {
  id: string;
  name: string;
  url: string | null;
}

export interface ModrinthProject {
  id: string;
  slug: string;
  projectType: string;
  team: string;
  title: string;
  description: string;
  body: string;
  published: string;
  updated: string;
  status: string;
  license: ModrinthLicense;
  downloads: number;
  followers: number;
  categories?: string[];
  additionalCategories?: string[];
  gameVersions?: string[];
  loaders?: string[];
  versions?: string[];
  iconUrl: string | null;
  issuesUrl: string | null;
  sourceUrl: string | null;
  wikiUrl: string | null;
  discordUrl: string | null;
  gallery?: ModrinthGalleryImage[];
  clientSide: string;
  serverSide: string;
  color: number | null;
}

export interface ModrinthVersion {
  id: string;
  projectId: string;
  name: string;
  versionNumber: string;
  changelog: string | null;
  gameVersions?: string[];
  /**
   * "release" | "beta" | "alpha"
   */
  versionType: string;
  loaders?: string[];
  featured?: boolean;
  downloads?: number;
  datePublished: string;
  files?: ModrinthFile[];
  dependencies?: ModrinthDependency[];
}

export interface OsConstraint {
  name: string | null;
  arch: string | null;
  version: string | null;
}

/**
 * Result of a single poll attempt
 */
export type PollAuthResult =
  | { status: "pending" }
  | { status: "complete"; profile: AuthProfile }
  | { status: "error"; message: string };

export type RuleAction =
  | "allow"
  | "disallow";

/**
 * Feature flags from the version JSON — controls conditional args like `--demo`.
 * All unlisted features default to false.
 */
export interface RuleFeatures {
  is_demo_user?: boolean;
  has_custom_resolution?: boolean;
  is_quick_play_enabled?: boolean;
  is_quick_play_singleplayer?: boolean;
  is_quick_play_multiplayer?: boolean;
  is_quick_play_realms?: boolean;
}

export interface SearchHit {
  projectId: string;
  slug: string;
  projectType: string;
  author: string;
  title: string;
  description: string;
  categories?: string[];
  displayCategories?: string[];
  versions?: string[];
  downloads: number;
  follows: number;
  iconUrl: string | null;
  dateCreated: string;
  dateModified: string;
  latestVersion: string | null;
  gallery?: string[];
  featuredGallery: string | null;
  color: number | null;
}

/**
 * Search parameters sent by the frontend (camelCase keys).
 */
export interface SearchParams {
  query: string;
  /**
   * "mod" | "modpack" | "resourcepack" | "shader"
   */
  projectType: string;
  loaders?: string[];
  gameVersions?: string[];
  categories?: string[];
  limit: number;
  offset: number;
  /**
   * "relevance" | "downloads" | "follows" | "newest" | "updated"
   */
  index: string;
}

export interface SearchResponse {
  hits: SearchHit[];
  offset: number;
  limit: number;
  totalHits: number;
}

export interface StripProgress {
  /**
   * `"extracting"` while reading the ZIP, `"repacking"` while writing the new ZIP.
   */
  phase: string;
  current: number;
  total: number;
}

export interface UpdateInstanceRequest {
  id: string;
  name: string;
  minecraftVersion: string;
  loader: string;
  loaderVersion: string | null;
  memoryMinMb: number;
  memoryMaxMb: number;
  extraJvmArgs: string[];
  extraGameArgs: string[];
  resolutionWidth: number | null;
  resolutionHeight: number | null;
  javaOverride: string | null;
  icon: string;
  notes: string;
}

export interface VersionDownloads {
  client: FileDownload;
  server: FileDownload | null;
}

export interface VersionEntry {
  id: string;
  type: VersionType;
  url: string;
  sha1: string;
}

export interface VersionJson {
  id: string;
  type: VersionType;
  mainClass: string;
  assetIndex: AssetIndexRef;
  downloads: VersionDownloads;
  libraries: Library[];
  javaVersion: JavaVersion | null;
  /**
   * New argument format (1.13+)
   */
  arguments: Arguments | null;
  /**
   * Legacy argument format (< 1.13)
   */
  minecraftArguments: string | null;
}

export interface VersionManifest {
  latest: LatestVersions;
  versions: VersionEntry[];
}

export type VersionType =
  | "release"
  | "snapshot"
  | "old_beta"
  | "old_alpha";
