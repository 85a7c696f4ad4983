// A pack's server packs, each saved to a path the player picks, and the offer to strip
// the client-only mods out of the saved archive.
import { Check, Download, HardDrive } from "lucide-react";
import { AnimatePresence } from "motion/react";
import { useRef, useState } from "react";
import { commands, type CurseForgeFile, type CurseForgeMod, type DownloadProgress, type StripProgress } from "../bindings";
import { Channel, errorText, saveFileDialog } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { percentOf } from "../components/progress";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import { useMounted, type ByteProgress } from "./catalogueParts";
import { ReleaseTypeChip } from "./CurseForgeModModal";

export const ZIP_FILTER = [{ name: "ZIP Archive", extensions: ["zip"] }];

// The name the save dialog proposes: the catalogue's file name without any folder part,
// else the slug's.
export function serverPackName(slug: string, fileName: string | null | undefined): string {
  const base = (fileName ?? "").split(/[\\/]/).pop()?.trim() ?? "";
  return base !== "" && base !== "." && base !== ".." ? base : `${slug}-serverpack.zip`;
}

// The first three game versions that begin with a digit: CurseForge mixes loader and side
// names in among them.
export function serverPackVersions(gameVersions: readonly string[] | undefined): string {
  return (gameVersions ?? [])
    .filter((version) => /^[0-9]/.test(version))
    .slice(0, 3)
    .join(", ");
}

export interface ServerPackModalProps {
  mod: CurseForgeMod;
  files: readonly CurseForgeFile[];
  onClose: () => void;
}

export function ServerPackModal({ mod, files, onClose }: ServerPackModalProps) {
  const { t } = useI18n();
  const [downloading, setDownloading] = useState<number | null>(null);
  const [progress, setProgress] = useState<ByteProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState<number | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [stripOpen, setStripOpen] = useState(false);
  // Held from the first click, while the name is asked and the save dialog is open.
  const busy = useRef(false);
  const mounted = useMounted();

  const serverPacks = files.filter((file) => file.serverPackFileId != null);

  const save = async (file: CurseForgeFile) => {
    const serverPackFileId = file.serverPackFileId;
    if (busy.current || serverPackFileId == null) return;
    busy.current = true;
    try {
      let fileName: string | null = null;
      try {
        fileName = (await commands.getCurseforgeFile(mod.id, serverPackFileId)).fileName;
      } catch (failure) {
        console.error("get_curseforge_file", errorText(failure));
      }
      const destPath = await saveFileDialog({ defaultPath: serverPackName(mod.slug, fileName), filters: ZIP_FILTER });
      if (!destPath || !mounted.current) return;
      setDownloading(file.id);
      setProgress({ downloaded: 0, total: null });
      setError(null);
      setSaved(null);
      const channel = new Channel<DownloadProgress>((record) => {
        if (mounted.current) setProgress({ downloaded: record.downloaded, total: record.total });
      });
      try {
        await commands.downloadCurseforgeServerPack(mod.id, serverPackFileId, destPath, channel);
        if (!mounted.current) return;
        setSavedPath(destPath);
        setSaved(file.id);
        setStripOpen(true);
      } catch (failure) {
        console.error("download_curseforge_server_pack", errorText(failure));
        if (mounted.current) setError(errorText(failure));
      } finally {
        if (mounted.current) {
          setDownloading(null);
          setProgress(null);
        }
      }
    } catch (failure) {
      console.error("save server pack", errorText(failure));
    } finally {
      busy.current = false;
    }
  };

  return (
    <>
      <ModalFrame
        variant="serverPack"
        onClose={onClose}
        icon={<HardDrive size={20} aria-hidden className="mt-0.5 shrink-0 text-muted-foreground" />}
        title={t("serverpack.title")}
        description={mod.name}
      >
        <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto border-t border-border px-6 py-4">
          {error !== null && <ErrorText>{error}</ErrorText>}
          {serverPacks.length === 0 ? (
            <p className="py-6 text-center text-sm text-muted-foreground">{t("serverpack.none")}</p>
          ) : (
            <ul className="flex flex-col gap-2">
              {serverPacks.map((file) => {
                const versions = serverPackVersions(file.gameVersions);
                const percent = progress ? percentOf(progress.downloaded, progress.total) : null;
                return (
                  <li key={file.id} data-testid="server-pack-row" className="flex items-center gap-3 rounded-lg border border-border px-3 py-2">
                    <ReleaseTypeChip releaseType={file.releaseType} />
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-sm font-medium">{file.displayName}</div>
                      {versions !== "" && <div className="truncate font-mono text-[11px] text-muted-foreground">{versions}</div>}
                    </div>
                    {downloading === file.id ? (
                      <span className="flex items-center gap-2 text-xs text-muted-foreground tabular-nums" data-testid="server-pack-progress">
                        <Spinner size={14} />
                        {percent !== null ? `${percent}%` : "…"}
                      </span>
                    ) : saved === file.id ? (
                      <span className="flex items-center gap-1 text-xs font-medium text-green-400">
                        <Check size={14} aria-hidden />
                        {t("serverpack.saved")}
                      </span>
                    ) : (
                      <button
                        type="button"
                        disabled={downloading !== null}
                        onClick={() => void save(file)}
                        className="flex items-center gap-1.5 rounded-md bg-primary px-3 py-1.5 text-xs font-medium whitespace-nowrap text-white hover:bg-primary/85 disabled:opacity-40"
                      >
                        <Download size={13} aria-hidden />
                        {t("serverpack.download")}
                      </button>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </ModalFrame>
      <AnimatePresence>
        {stripOpen && savedPath !== null && (
          <StripServerPackModal key="strip" path={savedPath} onClose={() => setStripOpen(false)} />
        )}
      </AnimatePresence>
    </>
  );
}

type StripPhase = "prompt" | "stripping" | "done";

export interface StripServerPackModalProps {
  path: string;
  onClose: () => void;
}

export function StripServerPackModal({ path, onClose }: StripServerPackModalProps) {
  const { t } = useI18n();
  const [phase, setPhase] = useState<StripPhase>("prompt");
  const [record, setRecord] = useState<StripProgress | null>(null);
  const [removed, setRemoved] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const mounted = useMounted();

  const strip = async () => {
    if (phase !== "prompt") return;
    setPhase("stripping");
    setRecord(null);
    setError(null);
    const channel = new Channel<StripProgress>((next) => {
      if (mounted.current) setRecord(next);
    });
    try {
      const names = await commands.stripClientModsFromServerPack(path, channel);
      if (mounted.current) setRemoved(names);
    } catch (failure) {
      console.error("strip_client_mods_from_server_pack", errorText(failure));
      if (mounted.current) setError(errorText(failure));
    } finally {
      if (mounted.current) setPhase("done");
    }
  };

  const percent = record ? percentOf(record.current, record.total) : null;
  const phaseLabel = record?.phase === "repacking" ? t("serverpack.strip.repacking") : t("serverpack.strip.extracting");
  const button = "rounded-md px-3 py-1.5 text-sm font-medium transition-colors";

  let body;
  if (phase === "prompt") {
    body = (
      <>
        <p className="text-sm text-muted-foreground">{t("serverpack.strip.desc")}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" onClick={onClose} className={`${button} border border-border hover:bg-muted`}>
            {t("serverpack.strip.no")}
          </button>
          <button type="button" onClick={() => void strip()} className={`${button} bg-primary text-white hover:bg-primary/85`}>
            {t("serverpack.strip.yes")}
          </button>
        </div>
      </>
    );
  } else if (phase === "stripping") {
    body = (
      <div className="flex flex-col gap-2" data-testid="strip-progress">
        <div className="flex justify-between text-sm tabular-nums">
          <span data-testid="strip-phase">{phaseLabel}…</span>
          <span data-testid="strip-percent">{percent !== null ? `${percent}%` : "…"}</span>
        </div>
        <div className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
          <div
            data-testid="strip-bar"
            className="h-full bg-primary transition-[width] duration-150 ease-out"
            style={{ width: `${percent ?? 0}%` }}
          />
        </div>
      </div>
    );
  } else {
    const count =
      removed.length === 0
        ? t("serverpack.strip.noneFound")
        : removed.length === 1
          ? t("serverpack.strip.removedOne")
          : t("serverpack.strip.removedMany", { n: removed.length });
    body = (
      <>
        {error !== null ? (
          <ErrorText>{error}</ErrorText>
        ) : (
          <>
            <p className="flex items-center gap-2 text-sm text-green-400">
              <Check size={16} aria-hidden />
              {count}
            </p>
            {removed.length > 0 && (
              <ul data-testid="removed-names" className="mt-3 max-h-48 overflow-y-auto rounded-md bg-muted px-3 py-2 font-mono text-xs">
                {removed.map((name, index) => (
                  <li key={`${name}-${index}`} className="break-all">
                    {name}
                  </li>
                ))}
              </ul>
            )}
          </>
        )}
        <div className="mt-5 flex justify-end">
          <button type="button" onClick={onClose} className={`${button} bg-primary text-white hover:bg-primary/85`}>
            {t("serverpack.strip.close")}
          </button>
        </div>
      </>
    );
  }

  return (
    <ModalFrame
      variant="strip"
      onClose={onClose}
      closable={phase !== "stripping"}
      icon={<HardDrive size={20} aria-hidden className="mt-0.5 shrink-0 text-muted-foreground" />}
      title={t("serverpack.strip.title")}
    >
      {body}
    </ModalFrame>
  );
}
