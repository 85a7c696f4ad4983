// One CurseForge project over the Browse page: its files, each installed straight into an
// instance, taken over from the browser's Downloads folder when only the site may hand
// it out, or, for a pack, installed as a new instance.
import { AlertTriangle, Check, Download, ExternalLink, HardDrive } from "lucide-react";
import { AnimatePresence } from "motion/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { commands, type CurseForgeFile, type CurseForgeMod, type DownloadProgress } from "../bindings";
import { Channel, errorText, openExternal } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import { Chip, formatCount, STATUS_COLOURS, type ChipColour } from "../pages/browse/catalogue";
import { CatalogueImage } from "../pages/browse/ResultCards";
import {
  actionButton,
  InstallProgressLabel,
  LoadedList,
  PackProgressLabel,
  TargetSelect,
  useInstallTarget,
  useMounted,
  usePackInstall,
  type ByteProgress,
  type PackProgress,
} from "./catalogueParts";
import { StatItem } from "./ModrinthProjectModal";
import { ServerPackModal } from "./ServerPackModal";

export const MODPACK_CLASS = 4471;
export const MOD_CLASS = 6;
// Resource packs and shaders do not belong in the mods folder.
const NOT_INSTALLED_INTO_MODS = new Set([12, 6552]);

export const JUST_IMPORTED_MS = 3000;
export const NOT_FOUND_MS = 4000;
export const PACK_JUST_INSTALLED_MS = 3000;

export const RELEASE_TYPE_CHIPS: Readonly<Record<number, { label: string; colour: ChipColour }>> = {
  1: { label: "Release", colour: STATUS_COLOURS.green },
  2: { label: "Beta", colour: STATUS_COLOURS.yellow },
  3: { label: "Alpha", colour: STATUS_COLOURS.red },
};

export function ReleaseTypeChip({ releaseType }: { releaseType: number }) {
  const chip = RELEASE_TYPE_CHIPS[releaseType];
  return <Chip label={chip?.label ?? "?"} colour={chip?.colour} />;
}

// The SHA-1 of a file: the value of its first hash with algo 1.
export function fileSha1(file: CurseForgeFile): string | null {
  return (file.hashes ?? []).find((hash) => hash.algo === 1)?.value ?? null;
}

// A download page the browser may open: an https address on the CurseForge site.
export function curseForgePage(address: string): string | null {
  try {
    const url = new URL(address);
    const host = url.hostname.toLowerCase();
    if (url.protocol !== "https:" || url.username !== "" || url.password !== "") return null;
    return host === "curseforge.com" || host.endsWith(".curseforge.com") ? url.href : null;
  } catch {
    return null;
  }
}

// A file id shown for a while, then cleared; a newer mark replaces the older one and its
// timer.
function useMark(ms: number): [number | null, (fileId: number) => void, () => void] {
  const [mark, setMark] = useState<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const set = useCallback(
    (fileId: number) => {
      clearTimeout(timer.current);
      setMark(fileId);
      timer.current = setTimeout(() => setMark(null), ms);
    },
    [ms],
  );
  const clear = useCallback(() => {
    clearTimeout(timer.current);
    setMark(null);
  }, []);
  return [mark, set, clear];
}

export interface CurseForgeModModalProps {
  mod: CurseForgeMod;
  onClose: () => void;
}

export function CurseForgeModModal({ mod, onClose }: CurseForgeModModalProps) {
  const { t } = useI18n();
  const isPack = mod.classId === MODPACK_CLASS;
  const intoMods = !NOT_INSTALLED_INTO_MODS.has(mod.classId ?? MOD_CLASS);
  const { instances, target, setTarget, targetInstance, installed, setInstalled, currentTarget } = useInstallTarget(!isPack);

  const [files, setFiles] = useState<CurseForgeFile[] | null>(null);
  const [filesLoading, setFilesLoading] = useState(false);
  const [filesError, setFilesError] = useState<string | null>(null);
  const [installing, setInstalling] = useState<number | null>(null);
  const [progress, setProgress] = useState<ByteProgress | null>(null);
  const [openedPages, setOpenedPages] = useState<ReadonlySet<number>>(new Set());
  const [importing, setImporting] = useState<number | null>(null);
  const [justImported, markImported] = useMark(JUST_IMPORTED_MS);
  const [notFound, markNotFound, clearNotFound] = useMark(NOT_FOUND_MS);
  const [rowError, setRowError] = useState<{ fileId: number; text: string } | null>(null);
  const [serverPacksOpen, setServerPacksOpen] = useState(false);
  const { installingPack, packProgress, installPack: runPackInstall } = usePackInstall<number>();
  const [packJustInstalled, markPackInstalled] = useMark(PACK_JUST_INSTALLED_MS);
  const [packError, setPackError] = useState<string | null>(null);

  const mounted = useMounted();

  // The files for the target's game version and loader; an earlier request's answer is
  // dropped once a newer one was asked.
  const gameVersion = isPack ? "" : (targetInstance?.minecraftVersion ?? "");
  const loader = isPack || !intoMods || !targetInstance || targetInstance.loader === "vanilla" ? "" : targetInstance.loader;
  useEffect(() => {
    let stale = false;
    setFiles(null);
    setFilesError(null);
    setFilesLoading(true);
    commands.getCurseforgeFiles(mod.id, gameVersion, loader).then(
      (list) => {
        if (stale) return;
        setFiles(list);
        setFilesLoading(false);
      },
      (error: unknown) => {
        if (stale) return;
        setFilesError(errorText(error));
        setFilesLoading(false);
      },
    );
    return () => {
      stale = true;
    };
  }, [mod.id, target, instances, gameVersion, loader]);

  const installFile = async (file: CurseForgeFile) => {
    const into = target;
    const downloadUrl = file.downloadUrl;
    if (into === "" || installing !== null || !downloadUrl) return;
    setInstalling(file.id);
    setProgress({ downloaded: 0, total: null });
    setRowError(null);
    const channel = new Channel<DownloadProgress>((record) => {
      if (mounted.current) setProgress({ downloaded: record.downloaded, total: record.total });
    });
    try {
      const record = await commands.installCurseforgeFile(into, mod.id, file.id, file.fileName, downloadUrl, fileSha1(file), channel);
      if (currentTarget.current === into) setInstalled((list) => [...list, record]);
    } catch (error) {
      console.error("install_curseforge_file", errorText(error));
      if (mounted.current) setRowError({ fileId: file.id, text: errorText(error) });
    } finally {
      if (mounted.current) {
        setInstalling(null);
        setProgress(null);
      }
    }
  };

  const openManualPage = async (file: CurseForgeFile) => {
    if (target === "") return;
    try {
      const answer = await commands.curseforgeDownloadUrl(mod.slug, mod.classId ?? MOD_CLASS, file.id);
      const page = curseForgePage(answer);
      if (!page) throw new Error(`not a CurseForge page: ${answer}`);
      await openExternal(page);
      if (mounted.current) setOpenedPages((opened) => new Set(opened).add(file.id));
    } catch (error) {
      console.error("curseforge_download_url", errorText(error));
    }
  };

  const checkImport = async (file: CurseForgeFile) => {
    const into = target;
    if (into === "" || importing !== null) return;
    setImporting(file.id);
    clearNotFound();
    setRowError(null);
    try {
      const found = await commands.importCurseforgeDownload(into, mod.id, file.id, file.fileName);
      if (!mounted.current) return;
      if (found) {
        markImported(file.id);
        commands.getInstalledMods(into).then(
          (list) => currentTarget.current === into && setInstalled(list),
          (error: unknown) => console.error("get_installed_mods", errorText(error)),
        );
      } else {
        markNotFound(file.id);
      }
    } catch (error) {
      console.error("import_curseforge_download", errorText(error));
      if (mounted.current) setRowError({ fileId: file.id, text: errorText(error) });
    } finally {
      if (mounted.current) setImporting(null);
    }
  };

  const installPack = async (file: CurseForgeFile) => {
    const downloadUrl = file.downloadUrl;
    if (installingPack !== null || !downloadUrl) return;
    setPackError(null);
    const failure = await runPackInstall(file.id, "install_curseforge_modpack", (channel) =>
      commands.installCurseforgeModpack(mod.name, downloadUrl, mod.logo?.thumbnailUrl ?? null, mod.id, file.id, channel),
    );
    if (!mounted.current) return;
    if (failure === null) markPackInstalled(file.id);
    else setPackError(failure);
  };

  const installedVersions = new Set(installed.map((record) => record.versionId));
  const packPresent =
    isPack && instances.some((instance) => instance.modpackSource === "curseforge" && instance.modpackProjectId === String(mod.id));
  const hasServerPacks = isPack && (files ?? []).some((file) => file.serverPackFileId != null);

  const rowProps: RowState = {
    isPack,
    canInstall: !isPack && intoMods && target !== "",
    installedVersions,
    justImported,
    packPresent,
    packJustInstalled,
    installingPack,
    packProgress,
    installing,
    progress,
    openedPages,
    importing,
    notFound,
    rowError,
    onInstall: (file) => void installFile(file),
    onManual: (file) => void openManualPage(file),
    onCheckImport: (file) => void checkImport(file),
    onInstallPack: (file) => void installPack(file),
  };

  return (
    <>
      <ModalFrame
        variant="project"
        onClose={onClose}
        icon={<CatalogueImage url={mod.logo?.thumbnailUrl} size={64} className="rounded-xl" />}
        title={mod.name}
        description={
          <>
            <span className="block">{t("browse.by", { name: mod.authors.map((author) => author.name).join(", ") })}</span>
            <span className="mt-1 line-clamp-2 block">{mod.summary}</span>
          </>
        }
      >
        <div className="flex shrink-0 flex-wrap items-center gap-x-6 gap-y-2 px-6 pb-3">
          <StatItem icon={<Download size={16} aria-hidden />} value={formatCount(Number(mod.downloadCount))} label="Downloads" />
          {mod.allowModDistribution === false && (
            <span className="flex items-center gap-1.5 text-xs text-amber-400">
              <AlertTriangle size={14} aria-hidden />
              {t("browse.manualRequired")}
            </span>
          )}
          {hasServerPacks && (
            <button
              type="button"
              onClick={() => setServerPacksOpen(true)}
              className="ml-auto flex items-center gap-1.5 rounded-md border border-border px-3 py-1.5 text-xs font-medium hover:bg-muted"
            >
              <HardDrive size={14} aria-hidden />
              {t("serverpack.button")}
            </button>
          )}
        </div>

        {!isPack && instances.length > 0 && <TargetSelect instances={instances} target={target} onChange={setTarget} />}

        <div className="min-h-0 flex-1 overflow-y-auto border-t border-border px-6 py-4" data-testid="files-body">
          <h3 className="mb-2 text-xs font-semibold text-muted-foreground uppercase">{t("browse.files")}</h3>
          <div className="flex flex-col gap-3">
            {packError !== null && <ErrorText>{packError}</ErrorText>}
            <LoadedList
              loading={filesLoading}
              error={filesError}
              items={files}
              empty={t("browse.noFiles")}
              row={(file) => <FileRow key={file.id} file={file} {...rowProps} />}
            />
          </div>
        </div>
      </ModalFrame>
      <AnimatePresence>
        {serverPacksOpen && files && (
          <ServerPackModal key="server-packs" mod={mod} files={files} onClose={() => setServerPacksOpen(false)} />
        )}
      </AnimatePresence>
    </>
  );
}

interface RowState {
  isPack: boolean;
  // Direct installs and the manual route go into the target's mods folder.
  canInstall: boolean;
  installedVersions: ReadonlySet<string>;
  justImported: number | null;
  packPresent: boolean;
  packJustInstalled: number | null;
  installingPack: number | null;
  packProgress: PackProgress | null;
  installing: number | null;
  progress: ByteProgress | null;
  openedPages: ReadonlySet<number>;
  importing: number | null;
  notFound: number | null;
  rowError: { fileId: number; text: string } | null;
  onInstall: (file: CurseForgeFile) => void;
  onManual: (file: CurseForgeFile) => void;
  onCheckImport: (file: CurseForgeFile) => void;
  onInstallPack: (file: CurseForgeFile) => void;
}

// The first three game versions, then " +n" for the rest.
export function shownGameVersions(gameVersions: readonly string[] | undefined): string {
  const all = gameVersions ?? [];
  const shown = all.slice(0, 3).join(", ");
  return all.length > 3 ? `${shown} +${all.length - 3}` : shown;
}

function FileRow({ file, ...state }: RowState & { file: CurseForgeFile }) {
  const error = state.rowError?.fileId === file.id ? state.rowError.text : null;
  return (
    <li data-testid="file-row" className="flex flex-col gap-1 rounded-lg border border-border px-3 py-2">
      <div className="flex items-center gap-3">
        <ReleaseTypeChip releaseType={file.releaseType} />
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-medium">{file.displayName}</div>
          <div className="truncate font-mono text-[11px] text-muted-foreground">{shownGameVersions(file.gameVersions)}</div>
        </div>
        <span className="flex shrink-0 items-center gap-1 text-xs text-muted-foreground">
          <Download size={12} aria-hidden />
          {formatCount(Number(file.downloadCount))}
        </span>
        <div className="flex min-w-36 shrink-0 justify-end" data-testid="file-action">
          <FileAction file={file} {...state} />
        </div>
      </div>
      {error !== null && <ErrorText className="text-xs">{error}</ErrorText>}
    </li>
  );
}

const primaryButton = `${actionButton} bg-primary text-white hover:bg-primary/85`;
const amberButton = `${actionButton} bg-amber-500/20 text-amber-400 hover:bg-amber-500/30`;

function Done({ children }: { children: string }) {
  return (
    <span className="flex items-center gap-1 text-xs font-medium text-green-400">
      <Check size={14} aria-hidden />
      {children}
    </span>
  );
}

function FileAction({ file, ...state }: RowState & { file: CurseForgeFile }) {
  const { t } = useI18n();
  if (state.installedVersions.has(String(file.id)) || state.justImported === file.id) return <Done>Installiert</Done>;
  if (state.isPack) {
    if (state.packPresent || state.packJustInstalled === file.id) {
      return <span className="text-xs font-medium text-green-400">{t("browse.installed")}</span>;
    }
    if (state.installingPack === file.id) return <PackProgressLabel pack={state.packProgress} />;
    if (file.downloadUrl) {
      return (
        <button type="button" disabled={state.installingPack !== null} onClick={() => state.onInstallPack(file)} className={primaryButton}>
          {t("browse.installModpack")}
        </button>
      );
    }
    return (
      <span className="flex items-center gap-1 text-xs font-medium text-amber-400">
        <AlertTriangle size={13} aria-hidden />
        {t("browse.manual")}
      </span>
    );
  }
  if (!state.canInstall) return null;
  if (file.downloadUrl === null) {
    if (!state.openedPages.has(file.id)) {
      return (
        <button type="button" onClick={() => state.onManual(file)} className={`${amberButton} flex items-center gap-1.5`}>
          <ExternalLink size={13} aria-hidden />
          {t("browse.manualLoad")}
        </button>
      );
    }
    if (state.importing === file.id) return <Spinner size={14} className="text-muted-foreground" />;
    if (state.notFound === file.id) {
      return (
        <span className="flex items-center gap-2">
          <span className="text-xs font-medium text-amber-400">{t("browse.notFound")}</span>
          <button type="button" disabled={state.importing !== null} onClick={() => state.onCheckImport(file)} className={primaryButton}>
            {t("browse.retry")}
          </button>
        </span>
      );
    }
    return (
      <button type="button" disabled={state.importing !== null} onClick={() => state.onCheckImport(file)} className={primaryButton}>
        {t("browse.checkImport")}
      </button>
    );
  }
  if (state.installing === file.id) return <InstallProgressLabel progress={state.progress} />;
  return (
    <button type="button" disabled={state.installing !== null} onClick={() => state.onInstall(file)} className={primaryButton}>
      {t("browse.install")}
    </button>
  );
}
