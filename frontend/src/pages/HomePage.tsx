import { Clock, Compass, LibraryBig, Play } from "lucide-react";
import { motion } from "motion/react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Link } from "react-router";
import type { Instance } from "../bindings";
import { errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { InstanceIcon } from "../components/InstanceIcon";
import { Spinner } from "../components/Spinner";
import { parseTimestamp } from "../components/time";
import { usePlaytimeFormat } from "../components/usePlaytimeFormat";
import { useI18n } from "../i18n";
import { useInstanceStore } from "../stores/instances";

export const RECENT_COUNT = 5;

// Later first; a stamp that cannot be read comes after every readable one.
function byTimeDescending(a: number | null, b: number | null): number {
  if (a === null || b === null) return a === null ? (b === null ? 0 : 1) : -1;
  return b - a;
}

// The instances last played first, then the never played ones newest first; the first five.
export function recentInstances(instances: readonly Instance[]): Instance[] {
  const keyed = instances.map((instance) => ({
    instance,
    played: instance.lastPlayed ? parseTimestamp(instance.lastPlayed) : undefined,
    created: parseTimestamp(instance.createdAt),
  }));
  keyed.sort((a, b) => {
    if (a.played !== undefined && b.played !== undefined) return byTimeDescending(a.played, b.played);
    if (a.played !== undefined || b.played !== undefined) return a.played !== undefined ? -1 : 1;
    return byTimeDescending(a.created, b.created);
  });
  return keyed.slice(0, RECENT_COUNT).map((entry) => entry.instance);
}

export function HomePage() {
  const { t } = useI18n();
  const instances = useInstanceStore((state) => state.instances);
  const loading = useInstanceStore((state) => state.loading);
  const recent = useMemo(() => recentInstances(instances), [instances]);

  useEffect(() => {
    void useInstanceStore.getState().load();
  }, []);

  return (
    <div className="flex max-w-[672px] flex-col gap-8">
      <motion.header initial={{ opacity: 0, y: -8 }} animate={{ opacity: 1, y: 0 }}>
        <h1 className="text-2xl font-bold">{t("home.title")}</h1>
        <p className="mt-1 text-sm text-muted-foreground">{t("home.subtitle")}</p>
      </motion.header>

      <section className="flex flex-col gap-3">
        <h2 className="text-xs font-semibold tracking-wider text-muted-foreground uppercase">{t("home.recentlyPlayed")}</h2>
        {loading ? (
          <Spinner size={24} className="text-muted-foreground" />
        ) : instances.length === 0 ? (
          <div className="flex flex-col items-start gap-3">
            <p className="text-sm text-muted-foreground">{t("home.noInstances")}</p>
            <Link
              to="/library"
              className="flex items-center gap-2 rounded-lg border border-border px-3 py-1.5 text-xs font-medium hover:bg-muted"
            >
              <LibraryBig size={14} aria-hidden />
              {t("home.toLibrary")}
            </Link>
          </div>
        ) : (
          <ul className="flex flex-col gap-2">
            {recent.map((instance) => (
              <RecentInstanceRow key={instance.id} instance={instance} />
            ))}
          </ul>
        )}
      </section>

      {instances.length > 0 && (
        <motion.nav
          className="grid grid-cols-2 gap-3"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ delay: 0.1 }}
        >
          <LinkCard to="/library" icon={<LibraryBig size={18} aria-hidden />} label={t("home.allInstances")} />
          <LinkCard to="/browse" icon={<Compass size={18} aria-hidden />} label={t("home.searchMods")} />
        </motion.nav>
      )}
    </div>
  );
}

function LinkCard({ to, icon, label }: { to: string; icon: ReactNode; label: string }) {
  return (
    <Link
      to={to}
      className="flex items-center gap-3 rounded-xl border border-border bg-card p-4 text-sm font-medium hover:bg-muted"
    >
      <span className="text-primary">{icon}</span>
      {label}
    </Link>
  );
}

export function RecentInstanceRow({ instance }: { instance: Instance }) {
  const { t } = useI18n();
  const { formatPlaytime, formatLastPlayed } = usePlaytimeFormat();
  const running = useInstanceStore((state) => state.runningIds.has(instance.id));
  const installing = useInstanceStore((state) => state.installProgress[instance.id]?.phase === "installing");
  const [pressed, setPressed] = useState(false);
  const launching = pressed || installing;
  const [error, setError] = useState<string | null>(null);

  const play = async () => {
    setError(null);
    setPressed(true);
    try {
      await useInstanceStore.getState().launch(instance.id);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setPressed(false);
    }
  };

  return (
    <motion.li
      layout="position"
      initial={{ opacity: 0, y: 8 }}
      animate={{ opacity: 1, y: 0 }}
      className="flex items-center gap-4 rounded-xl border border-border bg-card p-3"
      data-instance={instance.id}
    >
      <InstanceIcon loader={instance.loader} icon={instance.icon} size={48} />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-semibold">{instance.name}</p>
        <p className="truncate text-xs text-muted-foreground">
          {instance.minecraftVersion} · {instance.loader}
        </p>
        <p className="mt-0.5 flex items-center gap-1 truncate text-[10px] text-muted-foreground">
          <Clock size={10} aria-hidden className="shrink-0" />
          <span>{formatPlaytime(instance.playtimeSeconds)}</span>
          {instance.lastPlayed && <span className="opacity-70">· {formatLastPlayed(instance.lastPlayed)}</span>}
        </p>
        {error !== null && (
          <ErrorText lines={2} className="mt-1">
            {error}
          </ErrorText>
        )}
      </div>
      <button
        type="button"
        disabled={running || launching}
        onClick={() => void play()}
        className="flex shrink-0 items-center gap-1.5 rounded-lg bg-green-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-green-500 disabled:cursor-default disabled:opacity-60 disabled:hover:bg-green-600"
      >
        {launching ? <Spinner size={13} /> : <Play size={13} aria-hidden />}
        {launching ? t("home.launching") : running ? t("home.playing") : t("home.play")}
      </button>
    </motion.li>
  );
}
