// An instance's mod files: their origin, removal, updates one by one, and for an instance
// made from a pack, the pack's own update with its progress.
import { ArrowUp, Package, RefreshCw, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { commands, type DownloadProgress, type Instance, type ModFile, type ModpackUpdateInfo, type ModUpdateInfo } from "../bindings";
import { Channel, errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { progressPercent, ProgressBar } from "../components/progress";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import { capitalised, fileCounter, type FileCount } from "../pages/browse/catalogue";
import { useInstanceStore } from "../stores/instances";
import { useMounted } from "./catalogueParts";

// The colour of a row's source line; any other source is muted.
export const MOD_SOURCE_COLOURS: Readonly<Record<string, string>> = {
  modrinth: "text-green-500",
  curseforge: "text-orange-400",
};

export function modSourceColour(source: string): string {
  return Object.hasOwn(MOD_SOURCE_COLOURS, source) ? MOD_SOURCE_COLOURS[source]! : "text-muted-foreground";
}

// " · 1 Mod", " · 3 Mods": the same in every language.
export function modCount(count: number): string {
  return ` · ${count} ${count === 1 ? "Mod" : "Mods"}`;
}

export interface ModsModalProps {
  instance: Instance;
  onClose: () => void;
}

// The rows busy with an action, each on its own: one ending never clears another.
function useRowSet(): [ReadonlySet<string>, (name: string, on: boolean) => void] {
  const [rows, setRows] = useState<ReadonlySet<string>>(() => new Set());
  const mark = useCallback((name: string, on: boolean) => {
    setRows((current) => {
      if (current.has(name) === on) return current;
      const next = new Set(current);
      if (on) next.add(name);
      else next.delete(name);
      return next;
    });
  }, []);
  return [rows, mark];
}

const smallButton =
  "flex items-center gap-1.5 rounded-md px-2.5 py-1 text-xs font-medium whitespace-nowrap transition-colors disabled:cursor-default disabled:opacity-50";

export function ModsModal({ instance, onClose }: ModsModalProps) {
  const { t } = useI18n();
  const mounted = useMounted();
  const id = instance.id;

  const [files, setFiles] = useState<ModFile[]>([]);
  const [loading, setLoading] = useState(true);
  const [listError, setListError] = useState<string | null>(null);
  const [removing, markRemoving] = useRowSet();
  const [updating, markUpdating] = useRowSet();
  const [rowErrors, setRowErrors] = useState<Readonly<Record<string, string>>>({});
  const [checking, setChecking] = useState(false);
  const [updates, setUpdates] = useState<ModUpdateInfo[] | null>(null);
  const [checkError, setCheckError] = useState<string | null>(null);
  const reads = useRef(0);

  const setRowError = (filename: string, text: string | null) =>
    setRowErrors((current) => {
      if (text === null && !(filename in current)) return current;
      const next = { ...current };
      if (text === null) delete next[filename];
      else next[filename] = text;
      return next;
    });

  // The latest read wins; one that ends after the dialog closed changes nothing.
  const readList = useCallback(async () => {
    const read = ++reads.current;
    setLoading(true);
    try {
      const answer = await commands.listInstanceMods(id);
      if (!mounted.current || read !== reads.current) return;
      setFiles(answer);
      setListError(null);
    } catch (failure) {
      console.error(errorText(failure));
      if (mounted.current && read === reads.current) setListError(errorText(failure));
    } finally {
      if (mounted.current && read === reads.current) setLoading(false);
    }
  }, [id, mounted]);

  useEffect(() => {
    void readList();
  }, [readList]);

  const updateOf = (filename: string) => updates?.find((update) => update.filename === filename) ?? null;

  const remove = async (file: ModFile) => {
    const { filename } = file;
    markRemoving(filename, true);
    setRowError(filename, null);
    try {
      if (file.modId !== null) await commands.uninstallMod(file.modId);
      else await commands.deleteModFile(id, filename);
      if (!mounted.current) return;
      setFiles((current) => current.filter((item) => item.filename !== filename));
      setUpdates((current) => current && current.filter((update) => update.filename !== filename));
    } catch (failure) {
      console.error("remove mod", errorText(failure));
      if (mounted.current) setRowError(filename, errorText(failure));
    } finally {
      if (mounted.current) markRemoving(filename, false);
    }
  };

  const checkUpdates = async () => {
    setChecking(true);
    setUpdates(null);
    setCheckError(null);
    try {
      const answer = await commands.checkModUpdates(id);
      if (mounted.current) setUpdates(answer);
    } catch (failure) {
      // Not "up to date": the check did not happen.
      console.error("check_mod_updates", errorText(failure));
      if (mounted.current) setCheckError(errorText(failure));
    } finally {
      if (mounted.current) setChecking(false);
    }
  };

  const updateOne = async (update: ModUpdateInfo) => {
    const { filename } = update;
    markUpdating(filename, true);
    setRowError(filename, null);
    try {
      await commands.updateMod(id, update);
      if (!mounted.current) return;
      setUpdates((current) => current && current.filter((item) => item.filename !== filename));
      void readList();
    } catch (failure) {
      console.error("update_mod", errorText(failure));
      if (mounted.current) setRowError(filename, errorText(failure));
    } finally {
      if (mounted.current) markUpdating(filename, false);
    }
  };

  const anyFiles = !loading && files.length > 0;

  return (
    <ModalFrame
      variant="wide"
      title={t("mods.title")}
      description={
        <span className="block truncate">
          {instance.name}
          {anyFiles && modCount(files.length)}
        </span>
      }
      onClose={onClose}
      actions={
        files.length > 0 && (
          <button
            type="button"
            disabled={checking || loading}
            onClick={() => void checkUpdates()}
            className={`${smallButton} -mt-0.5 border border-border hover:bg-muted`}
          >
            {checking ? <Spinner size={12} /> : <RefreshCw size={12} aria-hidden />}
            {checking ? t("mods.checking") : t("mods.checkUpdates")}
          </button>
        )
      }
    >
      {checkError !== null ? (
        <Failure text={checkError} onRetry={() => void checkUpdates()} disabled={checking || loading} />
      ) : (
        updates !== null && (
          <div
            data-testid="mods-banner"
            className={`mb-3 rounded-lg px-3 py-2 text-xs font-medium ${
              updates.length === 0 ? "bg-green-500/10 text-success" : "bg-primary/15 text-primary"
            }`}
          >
            {updates.length === 0 ? t("mods.upToDate") : t("mods.updatesFound", { n: updates.length })}
          </div>
        )
      )}

      {loading ? (
        <div className="flex justify-center py-8 text-muted-foreground" data-testid="mods-loading">
          <Spinner size={22} />
        </div>
      ) : listError !== null ? (
        <ErrorText>{listError}</ErrorText>
      ) : files.length === 0 ? (
        <div className="flex flex-col items-center gap-1 py-8 text-center">
          <Package size={32} aria-hidden className="mb-2 text-muted-foreground/40" />
          <p className="text-sm text-muted-foreground">{t("mods.none")}</p>
          <p className="text-xs text-muted-foreground/70">{t("mods.none.sub")}</p>
        </div>
      ) : (
        <ul className="-mx-1 flex max-h-[55vh] flex-col gap-1.5 overflow-y-auto px-1" data-testid="mod-list">
          {files.map((file) => (
            <ModRow
              key={file.filename}
              file={file}
              update={updateOf(file.filename)}
              removing={removing.has(file.filename)}
              updating={updating.has(file.filename)}
              error={rowErrors[file.filename] ?? null}
              onRemove={() => void remove(file)}
              onUpdate={(update) => void updateOne(update)}
            />
          ))}
        </ul>
      )}

      {instance.modpackProjectId && <ModpackSection instance={instance} />}
    </ModalFrame>
  );
}

function ModRow({
  file,
  update,
  removing,
  updating,
  error,
  onRemove,
  onUpdate,
}: {
  file: ModFile;
  update: ModUpdateInfo | null;
  removing: boolean;
  updating: boolean;
  error: string | null;
  onRemove: () => void;
  onUpdate: (update: ModUpdateInfo) => void;
}) {
  const { t } = useI18n();
  const busy = removing || updating;
  return (
    <li
      data-testid="mod-row"
      className={`rounded-lg border px-3 py-2 ${update ? "border-primary/30 bg-primary/10" : "border-border"}`}
    >
      <div className="flex items-center gap-3">
        <Package size={16} aria-hidden className="shrink-0 text-muted-foreground" />
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-medium">{file.filename}</div>
          <div className="truncate text-[11px]">
            <span className={modSourceColour(file.source)}>{capitalised(file.source)}</span>
            {update && <span className="ml-1.5 text-primary">→ {update.latestVersionName}</span>}
          </div>
        </div>
        {update && (
          <button
            type="button"
            disabled={busy}
            onClick={() => onUpdate(update)}
            className={`${smallButton} bg-primary text-white hover:bg-primary/85`}
          >
            {updating ? <Spinner size={12} /> : <ArrowUp size={12} aria-hidden />}
            {updating ? t("mods.updating") : t("mods.update")}
          </button>
        )}
        <button
          type="button"
          disabled={busy}
          onClick={onRemove}
          className={`${smallButton} text-red-500 hover:bg-red-500/10`}
        >
          {removing ? <Spinner size={12} /> : <Trash2 size={12} aria-hidden />}
          {t("mods.remove")}
        </button>
      </div>
      {error !== null && (
        <ErrorText size="xs" className="mt-1.5">
          {error}
        </ErrorText>
      )}
    </li>
  );
}

// A failed check: the back-end's text and the way to ask again.
function Failure({ text, onRetry, disabled }: { text: string; onRetry: () => void; disabled: boolean }) {
  const { t } = useI18n();
  return (
    <div className="mb-3 flex items-start gap-3">
      <ErrorText size="xs" className="min-w-0 flex-1">
        {text}
      </ErrorText>
      <button type="button" disabled={disabled} onClick={onRetry} className={`${smallButton} border border-border hover:bg-muted`}>
        {t("mods.retry")}
      </button>
    </div>
  );
}

// Not asked yet, none found, or the version found.
type PackUpdate = "unasked" | null | ModpackUpdateInfo;

function ModpackSection({ instance }: { instance: Instance }) {
  const { t } = useI18n();
  const mounted = useMounted();
  const id = instance.id;
  const running = useInstanceStore((state) => state.runningIds.has(id));
  const [pack, setPack] = useState<PackUpdate>("unasked");
  const [checking, setChecking] = useState(false);
  const [checkError, setCheckError] = useState<string | null>(null);
  const [applying, setApplying] = useState(false);
  const [progress, setProgress] = useState<FileCount | null>(null);
  const [applyError, setApplyError] = useState<string | null>(null);

  const check = async () => {
    setChecking(true);
    setPack("unasked");
    setCheckError(null);
    setApplyError(null);
    try {
      const answer = await commands.checkModpackUpdate(id);
      if (mounted.current) setPack(answer ?? null);
    } catch (failure) {
      console.error("check_modpack_update", errorText(failure));
      if (mounted.current) setCheckError(errorText(failure));
    } finally {
      if (mounted.current) setChecking(false);
    }
  };

  const apply = async (update: ModpackUpdateInfo) => {
    setApplying(true);
    setProgress(null);
    setApplyError(null);
    const count = fileCounter();
    const channel = new Channel<DownloadProgress>((record) => {
      const next = count(record);
      if (mounted.current) setProgress(next);
    });
    try {
      await commands.applyModpackUpdate(id, update, channel);
      if (!mounted.current) return;
      setPack(null);
      void useInstanceStore.getState().load();
    } catch (failure) {
      console.error("apply_modpack_update", errorText(failure));
      if (mounted.current) setApplyError(errorText(failure));
    } finally {
      if (mounted.current) {
        setApplying(false);
        setProgress(null);
      }
    }
  };

  return (
    <section className="mt-4 border-t border-border pt-4" data-testid="modpack-section">
      <div className="mb-2 flex items-center justify-between gap-3">
        <h3 className="text-[11px] font-semibold tracking-wide text-muted-foreground uppercase">{t("modpack.section")}</h3>
        <button
          type="button"
          disabled={checking || applying}
          onClick={() => void check()}
          className={`${smallButton} border border-border hover:bg-muted`}
        >
          {checking ? <Spinner size={12} /> : <RefreshCw size={12} aria-hidden />}
          {checking ? t("modpack.checking") : t("modpack.checkUpdate")}
        </button>
      </div>
      {checkError !== null ? (
        <Failure text={checkError} onRetry={() => void check()} disabled={checking || applying} />
      ) : pack === null ? (
        <p className="text-xs font-medium text-success">{t("modpack.upToDate")}</p>
      ) : (
        pack !== "unasked" && (
          <div className="rounded-lg border border-primary/30 bg-primary/10 px-3 py-2" data-testid="modpack-update">
            <div className="flex items-center gap-3">
              <p className="min-w-0 flex-1 truncate text-xs font-medium">
                {t("modpack.updateAvailable", { version: pack.newVersionName })}
              </p>
              <button
                type="button"
                disabled={applying || running}
                onClick={() => void apply(pack)}
                className={`${smallButton} bg-primary text-white tabular-nums hover:bg-primary/85`}
              >
                {applying ? <Spinner size={12} /> : <ArrowUp size={12} aria-hidden />}
                {applying ? (progress ? `${progress.done}/${progress.total}` : t("modpack.updating")) : t("modpack.update")}
              </button>
            </div>
            {applying && progress && progress.total > 0 && (
              <ProgressBar
                percent={progressPercent(progress.done, progress.total)}
                durationMs={150}
                className="mt-2 h-1 w-full"
                track="bg-primary/15"
              />
            )}
            {applyError !== null && (
              <ErrorText size="xs" className="mt-1.5">
                {applyError}
              </ErrorText>
            )}
          </div>
        )
      )}
    </section>
  );
}
