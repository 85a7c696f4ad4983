// Pieces the catalogue dialogs share: the target instance and its drop-down, the progress
// of an install or of a pack, the row buttons, and the mark of a dialog still on screen.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { commands, type DownloadProgress, type Instance, type InstalledMod } from "../bindings";
import { Channel, errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { percentOf } from "../components/progress";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import { fileCounter, type FileCount } from "../pages/browse/catalogue";
import { useInstanceStore } from "../stores/instances";

export interface PackProgress extends FileCount {
  downloaded: number;
  totalBytes: number | null;
}

export interface ByteProgress {
  downloaded: number;
  total: number | null;
}

// True while the component is on screen: outcomes that arrive later change nothing.
export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

// The instance a dialog installs into (the first one once the list is there, if `pick`)
// and the mods installed in it. `currentTarget` names the target whose answers may land:
// an answer for an earlier target is dropped.
export function useInstallTarget(pick: boolean) {
  const instances = useInstanceStore((s) => s.instances);
  const loadInstances = useInstanceStore((s) => s.load);
  const [target, setTarget] = useState("");
  const [installed, setInstalled] = useState<InstalledMod[]>([]);
  const currentTarget = useRef(target);
  currentTarget.current = target;

  useEffect(() => {
    if (useInstanceStore.getState().instances.length === 0) void loadInstances();
  }, [loadInstances]);

  useEffect(() => {
    if (pick && target === "" && instances.length > 0) setTarget(instances[0]!.id);
  }, [pick, instances, target]);

  useEffect(() => {
    if (target === "") return;
    commands.getInstalledMods(target).then(
      (list) => currentTarget.current === target && setInstalled(list),
      (error: unknown) => console.error("get_installed_mods", errorText(error)),
    );
  }, [target]);

  const targetInstance = instances.find((instance) => instance.id === target) ?? null;
  return { instances, target, setTarget, targetInstance, installed, setInstalled, currentTarget };
}

// A pack installed as a new instance: which one is under way and its progress. `installPack`
// answers null once the pack is installed, else the failure's text; once the dialog has
// closed, its progress lands nowhere.
export function usePackInstall<Id>() {
  const mounted = useMounted();
  const [installingPack, setInstallingPack] = useState<Id | null>(null);
  const [packProgress, setPackProgress] = useState<PackProgress | null>(null);
  const installPack = async (id: Id, command: string, run: (channel: Channel<DownloadProgress>) => Promise<unknown>) => {
    setInstallingPack(id);
    setPackProgress({ done: 0, total: 0, downloaded: 0, totalBytes: null });
    const count = fileCounter();
    const channel = new Channel<DownloadProgress>((record) => {
      const seen = count(record);
      if (mounted.current) setPackProgress({ ...seen, downloaded: record.downloaded, totalBytes: record.total });
    });
    try {
      await run(channel);
      void useInstanceStore.getState().load();
      return null;
    } catch (error) {
      console.error(command, errorText(error));
      return errorText(error);
    } finally {
      if (mounted.current) {
        setInstallingPack(null);
        setPackProgress(null);
      }
    }
  };
  return { installingPack, packProgress, installPack };
}

export function TargetSelect({ instances, target, onChange }: { instances: readonly Instance[]; target: string; onChange: (id: string) => void }) {
  const { t } = useI18n();
  return (
    <label className="flex shrink-0 items-center gap-2 px-6 pb-3 text-sm">
      <span className="text-muted-foreground">{t("browse.instance")}</span>
      <select
        value={target}
        onChange={(event) => onChange(event.target.value)}
        className="min-w-0 flex-1 rounded-md border border-border bg-background px-2 py-1 text-sm outline-none focus:border-primary"
      >
        {instances.map((instance) => (
          <option key={instance.id} value={instance.id}>
            {instance.name}
          </option>
        ))}
      </select>
    </label>
  );
}

// A pack install: the percentage of the file reported last, and files done of files seen.
export function PackProgressLabel({ pack }: { pack: PackProgress | null }) {
  const percent = pack ? percentOf(pack.downloaded, pack.totalBytes) : null;
  return (
    <span className="flex items-center gap-2 text-xs text-muted-foreground tabular-nums" data-testid="pack-progress">
      <Spinner size={14} />
      <span>{percent !== null ? `${percent}%` : "…"}</span>
      {pack && pack.total > 0 && (
        <span>
          {pack.done} / {pack.total}
        </span>
      )}
    </span>
  );
}

export function InstallProgressLabel({ progress }: { progress: ByteProgress | null }) {
  const percent = progress ? percentOf(progress.downloaded, progress.total) : null;
  return (
    <span className="flex flex-col items-center text-[11px] text-muted-foreground tabular-nums" data-testid="install-progress">
      <Spinner size={14} />
      {percent !== null && <span>{percent}%</span>}
    </span>
  );
}

export const actionButton = "rounded-md px-3 py-1.5 text-xs font-medium whitespace-nowrap transition-colors disabled:opacity-40";

export function InstallButton({ disabled, onClick, children }: { disabled: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" disabled={disabled} onClick={onClick} className={`${actionButton} bg-primary text-white hover:bg-primary/85`}>
      {children}
    </button>
  );
}

// A list a dialog loads: a spinner while loading, then the failure, the empty text, or
// one row an item.
export function LoadedList<T>({
  loading,
  error,
  items,
  empty,
  row,
}: {
  loading: boolean;
  error: string | null;
  items: readonly T[] | null;
  empty: string;
  row: (item: T) => ReactNode;
}) {
  if (loading) {
    return (
      <div className="flex justify-center py-8 text-muted-foreground" data-testid="list-loading">
        <Spinner size={22} />
      </div>
    );
  }
  if (error !== null) return <ErrorText>{error}</ErrorText>;
  if (!items || items.length === 0) return <p className="py-6 text-center text-sm text-muted-foreground">{empty}</p>;
  return <ul className="flex flex-col gap-2">{items.map(row)}</ul>;
}
