import { FileInput, Plus } from "lucide-react";
import { AnimatePresence } from "motion/react";
import { useEffect, useMemo, useState } from "react";
import { commands, type ArchiveProgress, type Instance } from "../bindings";
import { Channel, errorText, openFileDialog, saveFileDialog } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { latestPerFrame, progressPercent, ProgressBar } from "../components/progress";
import { Spinner } from "../components/Spinner";
import { CreateInstanceModal } from "../dialogs/CreateInstanceModal";
import { DeleteInstanceModal } from "../dialogs/DeleteInstanceModal";
import { InstanceSettingsModal } from "../dialogs/InstanceSettingsModal";
import { ModsModal } from "../dialogs/ModsModal";
import { ScreenshotsModal } from "../dialogs/ScreenshotsModal";
import { useI18n } from "../i18n";
import { useInstanceStore } from "../stores/instances";
import { InstanceCard, type InstanceActions } from "./library/InstanceCard";
import { NewInstanceCard } from "./library/NewInstanceCard";
import { SlidingGrid } from "./library/SlidingGrid";

// The path a file dialog answered: the answer itself when it is text, else its `path`.
export function chosenPath(answer: unknown): string | null {
  if (answer === null || answer === undefined) return null;
  if (typeof answer === "string") return answer;
  if (typeof answer === "object" && "path" in answer && typeof answer.path === "string") return answer.path;
  return String(answer);
}

type Dialog = "delete" | "settings" | "screenshots" | "mods";

// Exports under way, by instance: the latest record once one arrived.
type Exports = Readonly<Record<string, ArchiveProgress | null>>;

export function LibraryPage() {
  const { t } = useI18n();
  const instances = useInstanceStore((state) => state.instances);
  const loading = useInstanceStore((state) => state.loading);
  const [createOpen, setCreateOpen] = useState(false);
  const [target, setTarget] = useState<{ dialog: Dialog; instance: Instance } | null>(null);
  const [exports, setExports] = useState<Exports>({});

  useEffect(() => {
    void useInstanceStore.getState().load();
  }, []);

  const actions = useMemo<InstanceActions>(() => {
    const open = (dialog: Dialog) => (instance: Instance) => setTarget({ dialog, instance });
    return {
      delete: open("delete"),
      settings: open("settings"),
      screenshots: open("screenshots"),
      mods: open("mods"),
      duplicate: async (instance) => {
        await commands.duplicateInstance(instance.id);
        await useInstanceStore.getState().load();
      },
      export: async (instance) => {
        const path = chosenPath(
          await saveFileDialog({ defaultPath: `${instance.name}.zip`, filters: [{ name: "ZIP", extensions: ["zip"] }] }),
        );
        if (path === null) return;
        const { id } = instance;
        setExports((current) => ({ ...current, [id]: null }));
        const progress = latestPerFrame<ArchiveProgress>((record) =>
          setExports((current) => (id in current ? { ...current, [id]: record } : current)),
        );
        try {
          await commands.exportInstance(id, path, new Channel<ArchiveProgress>((record) => progress.push(record)));
        } finally {
          progress.cancel();
          setExports((current) => {
            const next = { ...current };
            delete next[id];
            return next;
          });
        }
      },
      openFolder: async (instance) => {
        await commands.openInstanceFolder(instance.id);
      },
    };
  }, []);

  const close = () => setTarget(null);
  const dialogOf = (dialog: Dialog) => (target?.dialog === dialog ? target.instance : null);
  const deleting = dialogOf("delete");
  const editing = dialogOf("settings");
  const screenshots = dialogOf("screenshots");
  const mods = dialogOf("mods");

  return (
    <div className="flex flex-col gap-5">
      <header className="flex items-start justify-between gap-4">
        <h1 className="text-2xl font-bold">{t("library.title")}</h1>
        <div className="flex items-start gap-2">
          <ImportButton />
          <button
            type="button"
            onClick={() => setCreateOpen(true)}
            className="flex items-center gap-1.5 rounded-lg bg-primary px-3 py-1.5 text-sm font-medium text-white hover:bg-primary/90"
          >
            <Plus size={15} aria-hidden />
            {t("library.newInstance")}
          </button>
        </div>
      </header>

      {loading ? (
        <Spinner size={28} className="mx-auto mt-16 text-muted-foreground" />
      ) : instances.length === 0 ? (
        <NewInstanceCard onAdd={() => setCreateOpen(true)} />
      ) : (
        <SlidingGrid
          ids={instances.map((instance) => instance.id)}
          className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-4 xl:grid-cols-5"
        >
          {instances.map((instance) => (
            <InstanceCard
              key={instance.id}
              instance={instance}
              actions={actions}
              isExporting={instance.id in exports}
              exportProgress={exports[instance.id] ?? null}
            />
          ))}
        </SlidingGrid>
      )}

      <AnimatePresence>{createOpen && <CreateInstanceModal onClose={() => setCreateOpen(false)} />}</AnimatePresence>
      <AnimatePresence>
        {deleting && <DeleteInstanceModal key={deleting.id} instance={deleting} onClose={close} />}
      </AnimatePresence>
      <AnimatePresence>
        {editing && <InstanceSettingsModal key={editing.id} instance={editing} onClose={close} />}
      </AnimatePresence>
      <AnimatePresence>
        {screenshots && <ScreenshotsModal key={screenshots.id} instance={screenshots} onClose={close} />}
      </AnimatePresence>
      <AnimatePresence>{mods && <ModsModal key={mods.id} instance={mods} onClose={close} />}</AnimatePresence>
    </div>
  );
}

// One import at a time, from an archive the player picks; the failure in the back-end's
// words under the button.
function ImportButton() {
  const { t } = useI18n();
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState<ArchiveProgress | null>(null);
  const [error, setError] = useState<string | null>(null);

  const start = async () => {
    setError(null);
    let path: string | null;
    try {
      path = chosenPath(
        await openFileDialog({ multiple: false, filters: [{ name: "Orvikan Archive", extensions: ["zip"] }] }),
      );
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    if (path === null) return;
    setImporting(true);
    setProgress(null);
    const latest = latestPerFrame<ArchiveProgress>(setProgress);
    try {
      await commands.importInstance(path, new Channel<ArchiveProgress>((record) => latest.push(record)));
      await useInstanceStore.getState().load();
    } catch (failure) {
      const text = errorText(failure);
      console.error("import_instance", text);
      setError(text);
    } finally {
      latest.cancel();
      setImporting(false);
      setProgress(null);
    }
  };

  const label = !importing
    ? t("library.import")
    : progress
      ? t("library.importFiles", { current: progress.current, total: progress.total })
      : t("library.importing");

  return (
    <div className="flex max-w-[260px] flex-col items-end gap-1">
      <div className="flex flex-col">
        <button
          type="button"
          title="Instanz importieren"
          disabled={importing}
          onClick={() => void start()}
          className="flex items-center gap-1.5 rounded-lg border border-border px-3 py-1.5 text-sm font-medium whitespace-nowrap hover:bg-muted disabled:cursor-default disabled:opacity-70 disabled:hover:bg-transparent"
        >
          {importing ? <Spinner size={15} /> : <FileInput size={15} aria-hidden />}
          {label}
        </button>
        {importing && progress && progress.total > 0 && (
          <ProgressBar percent={progressPercent(progress.current, progress.total)} track="" durationMs={100} className="mt-0.5 h-0.5 w-full" />
        )}
      </div>
      {error !== null && (
        <ErrorText lines={3} className="text-right">
          {error}
        </ErrorText>
      )}
    </div>
  );
}
