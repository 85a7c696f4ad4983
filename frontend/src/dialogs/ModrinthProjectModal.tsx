// One Modrinth project over the Browse page: its description and gallery, and its
// versions, which install into an instance (required dependencies first) or, for a pack,
// as a new instance.
import { ChevronLeft, ChevronRight, Download, ExternalLink, Heart } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import {
  commands,
  type DownloadProgress,
  type Instance,
  type InstalledMod,
  type ModrinthFile,
  type ModrinthGalleryImage,
  type ModrinthProject,
  type ModrinthVersion,
  type SearchHit,
} from "../bindings";
import { Channel, errorText, openExternal } from "../bridge";
import { httpsAddress } from "../components/address";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import {
  capitalised,
  Chip,
  formatCount,
  LoaderChip,
  STATUS_COLOURS,
} from "../pages/browse/catalogue";
import { CatalogueImage } from "../pages/browse/ResultCards";
import {
  actionButton,
  InstallButton,
  InstallProgressLabel,
  LoadedList,
  PackProgressLabel,
  TargetSelect,
  useInstallTarget,
  useMounted,
  usePackInstall,
  type PackProgress,
} from "./catalogueParts";

export const VERSION_TYPE_CHIPS: Readonly<Record<string, (typeof STATUS_COLOURS)[keyof typeof STATUS_COLOURS]>> = {
  release: STATUS_COLOURS.green,
  beta: STATUS_COLOURS.yellow,
  alpha: STATUS_COLOURS.red,
};

export const GAME_VERSION_CHIPS = 20;
export const BODY_FOLD_CHARACTERS = 800;
export const JUST_INSTALLED_MS = 3000;

type Tab = "beschreibung" | "versionen";

// The file a version installs: its first primary file, else its first file.
export function versionFile(version: ModrinthVersion): ModrinthFile | null {
  const files = version.files ?? [];
  return files.find((file) => file.primary) ?? files[0] ?? null;
}

// Project types whose files belong in the mods folder.
const INSTALLS_INTO_MODS = (projectType: string) => projectType !== "resourcepack" && projectType !== "shader";

// The versions filter for a target instance: its game version and its loader (none for
// vanilla). Resource packs and shaders have no mod loader, so only the game version.
export function targetFilter(instance: Instance | null, projectType: string): { loaders: string[]; gameVersions: string[] } {
  if (projectType === "modpack" || !instance) return { loaders: [], gameVersions: [] };
  const loaders = INSTALLS_INTO_MODS(projectType) && instance.loader !== "vanilla" ? [instance.loader] : [];
  return { loaders, gameVersions: [instance.minecraftVersion] };
}

export interface ModrinthProjectModalProps {
  hit: SearchHit;
  onClose: () => void;
}

export function ModrinthProjectModal({ hit, onClose }: ModrinthProjectModalProps) {
  const { t } = useI18n();
  const isPack = hit.projectType === "modpack";
  const { instances, target, setTarget, targetInstance, installed, setInstalled, currentTarget } = useInstallTarget(true);

  const [project, setProject] = useState<ModrinthProject | null>(null);
  const [projectLoading, setProjectLoading] = useState(true);
  const [projectError, setProjectError] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>("beschreibung");
  const [versions, setVersions] = useState<ModrinthVersion[] | null>(null);
  const [versionsLoading, setVersionsLoading] = useState(false);
  const [versionsError, setVersionsError] = useState<string | null>(null);
  const [installing, setInstalling] = useState<string | null>(null);
  const [progress, setProgress] = useState<{ downloaded: number; total: number | null } | null>(null);
  const [removing, setRemoving] = useState(false);
  const { installingPack, packProgress, installPack: runPackInstall } = usePackInstall<string>();
  const [packJustInstalled, setPackJustInstalled] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const body = useRef<HTMLDivElement>(null);

  const mounted = useMounted();

  useEffect(() => {
    let gone = false;
    commands.getModrinthProject(hit.projectId).then(
      (answer) => !gone && setProject(answer),
      (error: unknown) => {
        if (gone) return;
        console.error("get_modrinth_project", errorText(error));
        setProjectError(errorText(error));
      },
    ).finally(() => !gone && setProjectLoading(false));
    return () => {
      gone = true;
    };
  }, [hit.projectId]);

  // A new target: its versions loaded afresh.
  useEffect(() => {
    setVersions(null);
    setVersionsError(null);
    setVersionsLoading(false);
  }, [target]);

  useEffect(() => {
    if (tab !== "versionen" || versions !== null || versionsError !== null) return;
    const asked = target;
    const filter = targetFilter(targetInstance, hit.projectType);
    let stale = false;
    setVersionsLoading(true);
    commands.getModrinthVersions(hit.projectId, filter.loaders, filter.gameVersions).then(
      (list) => {
        if (stale || currentTarget.current !== asked) return;
        setVersions(list);
        setVersionsLoading(false);
      },
      (error: unknown) => {
        if (stale || currentTarget.current !== asked) return;
        setVersionsError(errorText(error));
        setVersionsLoading(false);
      },
    );
    return () => {
      stale = true;
    };
    // The target's own record only matters through the target id.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tab, versions, versionsError, target, hit.projectId, hit.projectType]);

  useEffect(() => {
    if (packJustInstalled === null) return;
    const timer = setTimeout(() => setPackJustInstalled(null), JUST_INSTALLED_MS);
    return () => clearTimeout(timer);
  }, [packJustInstalled]);

  const changeTab = (next: Tab) => {
    setTab(next);
    if (body.current) body.current.scrollTop = 0;
  };

  const installVersion = async (version: ModrinthVersion) => {
    const instance = targetInstance;
    const file = versionFile(version);
    if (!instance || installing !== null || !file) return;
    const into = instance.id;
    setInstalling(version.id);
    setProgress({ downloaded: 0, total: null });
    setActionError(null);
    const filter = targetFilter(instance, hit.projectType);
    const have = new Set(installed.map((mod) => mod.projectId));
    try {
      const added: InstalledMod[] = [];
      for (const dependency of version.dependencies ?? []) {
        const projectId = dependency.projectId;
        if (dependency.dependencyType !== "required" || !projectId || have.has(projectId)) continue;
        const candidates = await commands.getModrinthVersions(projectId, filter.loaders, filter.gameVersions);
        const chosen = candidates[0];
        const dependencyFile = chosen ? versionFile(chosen) : null;
        if (!chosen || !dependencyFile) continue;
        added.push(await install(into, projectId, chosen.id, dependencyFile, new Channel<DownloadProgress>()));
        have.add(projectId);
      }
      const channel = new Channel<DownloadProgress>((record) => {
        if (mounted.current) setProgress({ downloaded: record.downloaded, total: record.total });
      });
      added.push(await install(into, hit.projectId, version.id, file, channel));
      if (currentTarget.current === into) setInstalled((list) => [...list, ...added]);
    } catch (error) {
      console.error("install_mod", errorText(error));
      if (mounted.current) setActionError(errorText(error));
    } finally {
      if (mounted.current) {
        setInstalling(null);
        setProgress(null);
      }
    }
  };

  const removeVersion = async (version: ModrinthVersion) => {
    const record = installed.find((mod) => mod.versionId === version.id);
    if (!record || removing) return;
    setRemoving(true);
    setActionError(null);
    try {
      await commands.uninstallMod(record.id);
      setInstalled((list) => list.filter((mod) => mod.id !== record.id));
    } catch (error) {
      console.error("uninstall_mod", errorText(error));
      if (mounted.current) setActionError(errorText(error));
    } finally {
      if (mounted.current) setRemoving(false);
    }
  };

  const installPack = async (version: ModrinthVersion) => {
    const file = versionFile(version);
    if (installingPack !== null || !file) return;
    setActionError(null);
    const failure = await runPackInstall(version.id, "install_modpack", (channel) =>
      commands.installModpack(hit.title, file.url, hit.iconUrl ?? null, hit.projectId, version.id, channel),
    );
    if (!mounted.current) return;
    if (failure === null) setPackJustInstalled(version.id);
    else setActionError(failure);
  };

  const issues = httpsAddress(project?.issuesUrl);

  return (
    <ModalFrame
      variant="project"
      onClose={onClose}
      icon={<CatalogueImage url={hit.iconUrl} size={64} className="rounded-xl" />}
      title={hit.title}
      description={
        <>
          <span className="block">{t("browse.by", { name: hit.author })}</span>
          <span className="mt-1 line-clamp-2 block">{hit.description}</span>
        </>
      }
    >
      <div className="flex shrink-0 flex-wrap items-center gap-x-6 gap-y-2 px-6 pb-3">
        <StatItem icon={<Download size={16} aria-hidden />} value={formatCount(hit.downloads)} label="Downloads" />
        <StatItem icon={<Heart size={16} aria-hidden />} value={formatCount(hit.follows)} label="Follows" />
        {project && (
          <div className="ml-auto flex flex-wrap items-center gap-1.5" data-testid="project-loaders">
            {(project.loaders ?? []).map((loader) => (
              <LoaderChip key={loader} loader={loader} />
            ))}
            {issues && (
              <button
                type="button"
                title="Issues"
                onClick={() => void openExternal(issues).catch((error: unknown) => console.error("open issues", errorText(error)))}
                className="ml-1 flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
              >
                <ExternalLink size={15} aria-hidden />
              </button>
            )}
          </div>
        )}
      </div>

      {!isPack && instances.length > 0 && <TargetSelect instances={instances} target={target} onChange={setTarget} />}

      <div role="tablist" className="flex shrink-0 gap-4 border-b border-border px-6">
        {(
          [
            ["beschreibung", t("browse.tab.description")],
            ["versionen", t("browse.tab.versions")],
          ] as const
        ).map(([value, label]) => (
          <button
            key={value}
            type="button"
            role="tab"
            aria-selected={tab === value}
            onClick={() => changeTab(value)}
            className={`-mb-px border-b-2 py-2 text-sm transition-colors ${
              tab === value ? "border-primary font-medium text-foreground" : "border-transparent text-muted-foreground hover:text-foreground"
            }`}
          >
            {label}
          </button>
        ))}
      </div>

      <div ref={body} className="min-h-0 flex-1 overflow-y-auto px-6 py-4" data-testid="project-body">
        {tab === "beschreibung" ? (
          <ProjectDescriptionTab project={project} loading={projectLoading} error={projectError} />
        ) : (
          <ProjectVersionsTab
            isPack={isPack}
            canInstall={!isPack && INSTALLS_INTO_MODS(hit.projectType) && targetInstance !== null}
            versions={versions}
            loading={versionsLoading}
            error={versionsError}
            actionError={actionError}
            installedVersions={new Set(installed.map((mod) => mod.versionId))}
            installing={installing}
            progress={progress}
            removing={removing}
            installingPack={installingPack}
            packProgress={packProgress}
            packJustInstalled={packJustInstalled}
            onInstall={(version) => void installVersion(version)}
            onRemove={(version) => void removeVersion(version)}
            onInstallPack={(version) => void installPack(version)}
          />
        )}
      </div>
    </ModalFrame>
  );
}

function install(
  instanceId: string,
  projectId: string,
  versionId: string,
  file: ModrinthFile,
  channel: Channel<DownloadProgress>,
): Promise<InstalledMod> {
  return commands.installMod(instanceId, projectId, versionId, file.filename, file.url, file.hashes.sha1, file.hashes.sha512, channel);
}

export function StatItem({ icon, value, label }: { icon: ReactNode; value: string; label: string }) {
  return (
    <div className="flex items-center gap-2">
      <span className="text-muted-foreground">{icon}</span>
      <div className="flex flex-col leading-tight">
        <span className="text-sm font-bold">{value}</span>
        <span className="text-[11px] text-muted-foreground">{label}</span>
      </div>
    </div>
  );
}

// The gallery sorted by its ordering, smallest first.
export function sortedGallery(gallery: readonly ModrinthGalleryImage[] | undefined): ModrinthGalleryImage[] {
  return [...(gallery ?? [])].sort((a, b) => a.ordering - b.ordering);
}

function ProjectDescriptionTab({
  project,
  loading,
  error,
}: {
  project: ModrinthProject | null;
  loading: boolean;
  error: string | null;
}) {
  const { t } = useI18n();
  const [unfolded, setUnfolded] = useState(false);
  if (loading) {
    return (
      <div className="flex justify-center py-8 text-muted-foreground">
        <Spinner size={22} />
      </div>
    );
  }
  if (!project) return error !== null ? <ErrorText>{error}</ErrorText> : null;
  const gameVersions = project.gameVersions ?? [];
  const folds = Array.from(project.body).length > BODY_FOLD_CHARACTERS;
  return (
    <div className="flex flex-col gap-5">
      <Gallery images={sortedGallery(project.gallery)} />
      {gameVersions.length > 0 && (
        <section>
          <h3 className="mb-2 text-xs font-semibold text-muted-foreground uppercase">{t("browse.mcVersionsLabel")}</h3>
          <div className="flex flex-wrap gap-1" data-testid="game-versions">
            {gameVersions.slice(0, GAME_VERSION_CHIPS).map((version) => (
              <Chip key={version} label={version} />
            ))}
            {gameVersions.length > GAME_VERSION_CHIPS && (
              <span className="px-1 text-[11px] text-muted-foreground">
                {t("browse.moreVersions", { n: gameVersions.length - GAME_VERSION_CHIPS })}
              </span>
            )}
          </div>
        </section>
      )}
      {project.body !== "" && (
        <section>
          <h3 className="mb-2 text-xs font-semibold text-muted-foreground uppercase">{t("browse.tab.description")}</h3>
          <div
            data-testid="project-text"
            className={`text-sm break-words whitespace-pre-wrap select-text ${folds && !unfolded ? "max-h-48 overflow-hidden" : ""}`}
          >
            {project.body}
          </div>
          {folds && (
            <button type="button" onClick={() => setUnfolded(!unfolded)} className="mt-2 text-xs text-primary hover:underline">
              {unfolded ? t("browse.showLess") : t("browse.showMore")}
            </button>
          )}
        </section>
      )}
    </div>
  );
}

function Gallery({ images }: { images: ModrinthGalleryImage[] }) {
  const { t } = useI18n();
  const [position, setPosition] = useState(0);
  if (images.length === 0) return null;
  const at = Math.min(position, images.length - 1);
  const image = images[at]!;
  const many = images.length > 1;
  const round =
    "absolute top-1/2 flex size-8 -translate-y-1/2 items-center justify-center rounded-full bg-black/50 text-white hover:bg-black/70 disabled:opacity-30";
  return (
    <section data-testid="gallery">
      <div className="relative aspect-video w-full overflow-hidden rounded-lg bg-muted">
        <GalleryPicture image={image} className="size-full object-cover" />
        {many && (
          <>
            <button type="button" title={t("browse.gallery.previous")} disabled={at === 0} onClick={() => setPosition(at - 1)} className={`${round} left-2`}>
              <ChevronLeft size={18} aria-hidden />
            </button>
            <button
              type="button"
              title={t("browse.gallery.next")}
              disabled={at === images.length - 1}
              onClick={() => setPosition(at + 1)}
              className={`${round} right-2`}
            >
              <ChevronRight size={18} aria-hidden />
            </button>
          </>
        )}
      </div>
      {many && (
        <div className="mt-2 flex gap-2 overflow-x-auto pb-1" data-testid="thumbnails">
          {images.map((thumb, index) => (
            <button
              key={`${thumb.url}-${index}`}
              type="button"
              aria-current={index === at ? "true" : undefined}
              onClick={() => setPosition(index)}
              className={`h-10 w-14 shrink-0 overflow-hidden rounded border-2 ${
                index === at ? "border-primary" : "border-transparent opacity-60 hover:opacity-100"
              }`}
            >
              <GalleryPicture image={thumb} className="size-full object-cover" />
            </button>
          ))}
        </div>
      )}
    </section>
  );
}

function GalleryPicture({ image, className }: { image: ModrinthGalleryImage; className: string }) {
  const address = httpsAddress(image.url);
  const alt = image.title ?? "Screenshot";
  if (!address) return <div role="img" aria-label={alt} className={`bg-muted ${className}`} />;
  return <img src={address} alt={alt} className={className} referrerPolicy="no-referrer" />;
}

interface VersionsTabProps {
  isPack: boolean;
  // Mod versions can go into the target instance.
  canInstall: boolean;
  versions: ModrinthVersion[] | null;
  loading: boolean;
  error: string | null;
  actionError: string | null;
  installedVersions: ReadonlySet<string>;
  installing: string | null;
  progress: { downloaded: number; total: number | null } | null;
  removing: boolean;
  installingPack: string | null;
  packProgress: PackProgress | null;
  packJustInstalled: string | null;
  onInstall: (version: ModrinthVersion) => void;
  onRemove: (version: ModrinthVersion) => void;
  onInstallPack: (version: ModrinthVersion) => void;
}

function ProjectVersionsTab(props: VersionsTabProps) {
  const { t } = useI18n();
  const { versions, loading, error, actionError } = props;
  return (
    <div className="flex flex-col gap-3">
      {actionError !== null && <ErrorText>{actionError}</ErrorText>}
      <LoadedList
        loading={loading}
        error={error}
        items={versions}
        empty={t("browse.noVersions")}
        row={(version) => <VersionRow key={version.id} version={version} {...props} />}
      />
    </div>
  );
}

function VersionRow({ version, ...props }: VersionsTabProps & { version: ModrinthVersion }) {
  const loaders = version.loaders ?? [];
  const gameVersions = version.gameVersions ?? [];
  return (
    <li data-testid="version-row" className="flex items-center gap-3 rounded-lg border border-border px-3 py-2">
      <Chip label={capitalised(version.versionType)} colour={VERSION_TYPE_CHIPS[version.versionType]} />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium">{version.name}</div>
        <div className="truncate font-mono text-[11px] text-muted-foreground">{version.versionNumber}</div>
      </div>
      <div className="flex shrink-0 items-center gap-1">
        {loaders.slice(0, 2).map((loader) => (
          <LoaderChip key={loader} loader={loader} />
        ))}
        {gameVersions.slice(0, 2).map((gameVersion) => (
          <Chip key={gameVersion} label={gameVersion} />
        ))}
        {gameVersions.length > 2 && <span className="text-[11px] text-muted-foreground">+{gameVersions.length - 2}</span>}
      </div>
      <span className="flex shrink-0 items-center gap-1 text-xs text-muted-foreground">
        <Download size={12} aria-hidden />
        {formatCount(version.downloads ?? 0)}
      </span>
      <div className="flex w-36 shrink-0 justify-end" data-testid="version-action">
        <VersionAction version={version} {...props} />
      </div>
    </li>
  );
}

function VersionAction({ version, ...props }: VersionsTabProps & { version: ModrinthVersion }) {
  const { t } = useI18n();
  if (props.isPack) {
    if (props.packJustInstalled === version.id) {
      return (
        <span className="text-xs font-medium text-green-400">
          {t("browse.installed")}
        </span>
      );
    }
    if (props.installingPack === version.id) return <PackProgressLabel pack={props.packProgress} />;
    return (
      <InstallButton disabled={props.installingPack !== null} onClick={() => props.onInstallPack(version)}>
        {t("browse.installModpack")}
      </InstallButton>
    );
  }
  if (!props.canInstall) return null;
  if (props.installedVersions.has(version.id)) {
    return (
      <button
        type="button"
        disabled={props.removing}
        onClick={() => props.onRemove(version)}
        className={`${actionButton} bg-green-500/20 text-green-400 hover:bg-red-500/20 hover:text-red-400`}
      >
        {t("browse.installed")}
      </button>
    );
  }
  if (props.installing === version.id) return <InstallProgressLabel progress={props.progress} />;
  return (
    <InstallButton disabled={props.installing !== null} onClick={() => props.onInstall(version)}>
      {t("browse.install")}
    </InstallButton>
  );
}
