import {
  Camera,
  Clock,
  Copy,
  Ellipsis,
  FolderOpen,
  Package,
  Play,
  ScrollText,
  Settings,
  Share,
  Square,
  Trash2,
  type LucideIcon,
} from "lucide-react";
import { memo, useEffect, useRef, useState } from "react";
import type { ArchiveProgress, Instance } from "../../bindings";
import { errorText } from "../../bridge";
import { ErrorText } from "../../components/ErrorText";
import { InstanceIcon } from "../../components/InstanceIcon";
import { progressPercent, ProgressBar } from "../../components/progress";
import { Spinner } from "../../components/Spinner";
import { playtimeLabel } from "../../components/usePlaytimeFormat";
import { useI18n } from "../../i18n";
import { useInstanceStore } from "../../stores/instances";

// The loader pill: a 20 % tint of the loader's hue with the lighter tone as text.
export const LOADER_BADGE_COLOURS: Readonly<Record<string, string>> = {
  vanilla: "bg-green-500/20 text-green-400",
  fabric: "bg-sky-500/20 text-sky-400",
  quilt: "bg-purple-500/20 text-purple-400",
  neoforge: "bg-orange-500/20 text-orange-400",
  forge: "bg-amber-500/20 text-amber-400",
};
const OTHER_LOADER_BADGE = "bg-muted text-muted-foreground";

export function loaderBadgeColour(loader: string): string {
  return Object.hasOwn(LOADER_BADGE_COLOURS, loader) ? LOADER_BADGE_COLOURS[loader]! : OTHER_LOADER_BADGE;
}

// What a card's menu asks of the page, for the card's own instance. Export, duplicate and
// open folder reject with the back-end's text, which the card shows.
export interface InstanceActions {
  delete(instance: Instance): void;
  settings(instance: Instance): void;
  screenshots(instance: Instance): void;
  mods(instance: Instance): void;
  duplicate(instance: Instance): Promise<void>;
  export(instance: Instance): Promise<void>;
  openFolder(instance: Instance): Promise<void>;
}

export interface InstanceCardProps {
  instance: Instance;
  actions: InstanceActions;
  isExporting: boolean;
  // The export's latest record, once one arrived.
  exportProgress: ArchiveProgress | null;
}

export const InstanceCard = memo(function InstanceCard({ instance, actions, isExporting, exportProgress }: InstanceCardProps) {
  const { t } = useI18n();
  const { id } = instance;
  const running = useInstanceStore((state) => state.runningIds.has(id));
  const hasLog = useInstanceStore((state) => (state.logs[id]?.length ?? 0) > 0);
  // Also a launch started before this card was drawn, until the back-end answers it: the
  // game cannot be stopped while it is being installed.
  const installing = useInstanceStore((state) => state.installProgress[id]?.phase === "installing");
  const [pressed, setPressed] = useState(false);
  const launching = pressed || installing;
  const [duplicating, setDuplicating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);

  // Every action the player starts here clears the last failure and may leave a new one.
  const attempt = async (action: () => Promise<void>, label?: string) => {
    setError(null);
    try {
      await action();
    } catch (failure) {
      const text = errorText(failure);
      if (label) console.error(label, text);
      setError(text);
    }
  };

  const play = async () => {
    setPressed(true);
    await attempt(() => useInstanceStore.getState().launch(id));
    setPressed(false);
  };
  const stop = () => attempt(() => useInstanceStore.getState().kill(id), "kill");
  const duplicate = async () => {
    setDuplicating(true);
    await attempt(() => actions.duplicate(instance), "duplicate_instance");
    setDuplicating(false);
  };

  const busy = isExporting || duplicating;
  const playtime = playtimeLabel(t, instance.playtimeSeconds);
  const entries: MenuEntry[] = [
    ...(hasLog ? [{ icon: ScrollText, label: "Logs", run: () => useInstanceStore.getState().openLog(id) }] : []),
    { icon: Camera, label: t("screenshots.title"), run: () => actions.screenshots(instance) },
    { icon: Package, label: t("mods.title"), run: () => actions.mods(instance) },
    { icon: Copy, label: t("instance.duplicate"), run: () => void duplicate() },
    {
      icon: FolderOpen,
      label: t("instance.openFolder"),
      run: () => void attempt(() => actions.openFolder(instance), "open_instance_folder"),
    },
    { icon: Share, label: t("library.export"), run: () => void attempt(() => actions.export(instance), "export_instance") },
    { icon: Settings, label: t("instance.title"), run: () => actions.settings(instance) },
  ];

  return (
    // The browser draws only the cards in view, counting a card out of view as tall as
    // one without an error (the open menu reaches past its card, so that card is always
    // drawn). Cards fade and grow in on the compositor; the grid slides them.
    <article
      aria-label={instance.name}
      data-instance={id}
      className={`group relative flex animate-card-in flex-col rounded-xl border border-border bg-card p-4 motion-reduce:animate-fade-in ${
        menuOpen ? "z-10" : "[contain-intrinsic-block-size:auto_188px] [content-visibility:auto]"
      }`}
    >
      {/* Out of reach of pointer and keyboard while the overlay covers it. */}
      <div className="flex flex-1 flex-col" inert={busy}>
        <div className="flex size-12 items-center justify-center overflow-hidden rounded-lg">
          <InstanceIcon loader={instance.loader} icon={instance.icon} size={48} />
        </div>
        <h3 className="mt-3 truncate pr-1 text-sm font-semibold">{instance.name}</h3>
        <p className="truncate text-xs text-muted-foreground">{instance.minecraftVersion}</p>
        <span
          data-testid="loader-badge"
          className={`mt-2 self-start rounded-full px-2 py-0.5 text-[10px] font-medium ${loaderBadgeColour(instance.loader)}`}
        >
          {instance.loader.charAt(0).toUpperCase() + instance.loader.slice(1)}
        </span>
        <p className="mt-2 flex items-center gap-1 truncate text-[11px] text-muted-foreground">
          {playtime !== null ? (
            <>
              <Clock size={11} aria-hidden className="shrink-0" />
              {playtime}
            </>
          ) : (
            `${instance.memoryMaxMb} MB RAM`
          )}
        </p>
        {error !== null && (
          <ErrorText lines={3} className="mt-2">
            {error}
          </ErrorText>
        )}
        <div className="mt-auto pt-3">
          {running && !launching ? (
            <button
              type="button"
              onClick={() => void stop()}
              className="flex w-full items-center justify-center gap-1.5 rounded-lg bg-red-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-red-500"
            >
              <Square size={12} aria-hidden />
              {t("library.stop")}
            </button>
          ) : (
            <button
              type="button"
              disabled={launching}
              onClick={() => void play()}
              className="flex w-full items-center justify-center gap-1.5 rounded-lg bg-green-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-green-500 disabled:cursor-default disabled:opacity-60 disabled:hover:bg-green-600"
            >
              {launching ? <Spinner size={12} /> : <Play size={12} aria-hidden />}
              {launching ? t("library.launching") : t("library.play")}
            </button>
          )}
        </div>
        <CardMenu
          open={menuOpen}
          setOpen={setMenuOpen}
          entries={entries}
          onDelete={() => actions.delete(instance)}
          deleteDisabled={running}
        />
      </div>
      {busy && (
        <BusyOverlay
          text={
            duplicating
              ? t("library.duplicating")
              : exportProgress
                ? `${exportProgress.current} / ${exportProgress.total}`
                : t("library.exporting")
          }
          percent={!duplicating && exportProgress && exportProgress.total > 0 ? progressPercent(exportProgress.current, exportProgress.total) : null}
        />
      )}
    </article>
  );
});

// Covers the whole card and takes the pointer while the card's folder is being copied
// or packed.
function BusyOverlay({ text, percent }: { text: string; percent: number | null }) {
  return (
    <div
      data-testid="card-busy"
      className="absolute inset-0 z-20 flex flex-col items-center justify-center gap-2 rounded-xl bg-card/92 backdrop-blur-sm"
    >
      <Spinner size={20} className="text-primary" />
      <p className="text-xs font-medium tabular-nums">{text}</p>
      {percent !== null && <ProgressBar percent={percent} className="h-1 w-3/4" />}
    </div>
  );
}

interface MenuEntry {
  icon: LucideIcon;
  label: string;
  run: () => void;
}

function CardMenu({
  open,
  setOpen,
  entries,
  onDelete,
  deleteDisabled,
}: {
  open: boolean;
  setOpen: (open: boolean) => void;
  entries: readonly MenuEntry[];
  onDelete: () => void;
  deleteDisabled: boolean;
}) {
  const { t } = useI18n();
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  // A press anywhere outside the button and the menu closes it.
  useEffect(() => {
    if (!open) return;
    const close = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!button.current?.contains(target) && !menu.current?.contains(target)) setOpen(false);
    };
    document.addEventListener("pointerdown", close, true);
    return () => document.removeEventListener("pointerdown", close, true);
  }, [open, setOpen]);

  const choose = (run: () => void) => () => {
    setOpen(false);
    run();
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        title={t("library.menu")}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className={`absolute top-2 right-2 flex size-6 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground focus-visible:opacity-100 group-hover:opacity-100 ${
          open ? "bg-muted opacity-100" : "opacity-0"
        }`}
      >
        <Ellipsis size={14} aria-hidden />
      </button>
      {open && (
        <div
          ref={menu}
          role="menu"
          className="absolute top-9 right-2 z-30 flex min-w-[160px] flex-col rounded-lg border border-border bg-card py-1 shadow-xl"
        >
          {entries.map((entry) => (
            <InstanceMenuItem key={entry.label} icon={entry.icon} label={entry.label} onClick={choose(entry.run)} />
          ))}
          <div role="separator" className="my-1 border-t border-border" />
          <InstanceMenuItem icon={Trash2} label={t("delete.confirm")} onClick={choose(onDelete)} danger disabled={deleteDisabled} />
        </div>
      )}
    </>
  );
}

export function InstanceMenuItem({
  icon: Icon,
  label,
  onClick,
  danger = false,
  disabled = false,
}: {
  icon: LucideIcon;
  label: string;
  onClick: () => void;
  danger?: boolean;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      onClick={onClick}
      className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs whitespace-nowrap hover:bg-muted disabled:cursor-default disabled:opacity-50 disabled:hover:bg-transparent ${
        danger ? "text-error" : ""
      }`}
    >
      <Icon size={13} aria-hidden className="shrink-0" />
      {label}
    </button>
  );
}
