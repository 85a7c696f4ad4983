import { Download, RotateCw } from "lucide-react";
import { useRef, useState } from "react";
import { commands, type DownloadProgress } from "../bindings";
import { Channel, errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { percentOf } from "../components/progress";
import { useI18n } from "../i18n";
import { useSettingsStore } from "../stores/settings";
import { focusDialogOf, StartupButtons } from "./StartupButtons";

export interface JavaSetupModalProps {
  // In the order 8, 17, 21.
  missing: readonly number[];
  onFinish: () => void;
  onSkip: () => void;
}

// The whole percent a progress record stands for, or null when it has no total.
export function progressPercent(record: DownloadProgress): number | null {
  return percentOf(record.downloaded, record.total);
}

// Offers the Java runtimes that the start-up detection found missing and installs them
// one after another. It closes by itself once every one is installed; a failed one keeps
// its error text and a retry on its row. Afterwards the runtime list is read again.
// Skipping stores nothing, so the next start offers them again.
export function JavaSetupModal({ missing, onFinish, onSkip }: JavaSetupModalProps) {
  const { t } = useI18n();
  const [progress, setProgress] = useState<Readonly<Record<number, number>>>({});
  const [installed, setInstalled] = useState<readonly number[]>([]);
  const [failures, setFailures] = useState<Readonly<Record<number, string>>>({});
  // The majors of the running installation that have not yet ended, the current one first.
  const [queue, setQueue] = useState<readonly number[]>([]);
  const running = useRef(false);
  const body = useRef<HTMLDivElement>(null);
  const installing = queue.length > 0;
  const current = queue[0] ?? null;

  const install = async (majors: readonly number[]) => {
    if (running.current || majors.length === 0) return;
    running.current = true;
    focusDialogOf(body.current);
    const done = new Set(installed);
    setQueue(majors);
    setFailures((held) => without(held, majors));
    for (const major of majors) {
      setProgress((held) => ({ ...held, [major]: 0 }));
      const channel = new Channel<DownloadProgress>((record) => {
        const percent = progressPercent(record);
        if (percent !== null) setProgress((held) => ({ ...held, [major]: percent }));
      });
      try {
        await commands.downloadJavaVersion(major, channel);
        done.add(major);
        setInstalled((list) => [...list, major]);
      } catch (error) {
        const text = errorText(error);
        console.warn(`Java ${major} install failed`, text);
        setFailures((held) => ({ ...held, [major]: text }));
      }
      setQueue((left) => left.slice(1));
    }
    running.current = false;
    void useSettingsStore.getState().reloadJavaInstalls();
    if (missing.every((major) => done.has(major))) onFinish();
  };

  const installAll = () => install(missing.filter((major) => !installed.includes(major)));

  const status = (major: number) => {
    if (installed.includes(major)) {
      return <span className="text-xs font-medium text-success">{t("java.installed")}</span>;
    }
    if (major === current) {
      const percent = progress[major] ?? 0;
      return (
        <span className="flex items-center gap-2">
          <span
            role="progressbar"
            aria-label={`Java ${major}`}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
            className="h-1 w-20 overflow-hidden rounded-full bg-border"
          >
            <span className="block h-full bg-primary transition-[width] duration-100" style={{ width: `${percent}%` }} />
          </span>
          <span className="w-7 text-right text-[10px] text-muted-foreground">{percent}%</span>
        </span>
      );
    }
    if (queue.includes(major)) return <span className="text-[10px] text-muted-foreground">{t("java.waiting")}</span>;
    if (failures[major] !== undefined) {
      return (
        <button
          type="button"
          disabled={installing}
          onClick={() => void install([major])}
          className="flex items-center gap-1 rounded-md border border-border px-2 py-0.5 text-xs font-medium text-muted-foreground hover:bg-muted hover:text-foreground disabled:opacity-60 disabled:hover:bg-transparent"
        >
          <RotateCw size={12} aria-hidden />
          {t("java.retry")}
        </button>
      );
    }
    return <span className="text-[10px] text-muted-foreground">{t("java.missingBadge")}</span>;
  };

  return (
    <ModalFrame
      variant="startup"
      title={t("java.missing")}
      description={t("java.missingDesc")}
      onClose={onSkip}
      closable={!installing}
    >
      <div ref={body} className="contents">
        <ul className="flex flex-col gap-2">
          {missing.map((major) => (
            <li key={major} className="rounded-lg border border-border bg-muted/50 px-3 py-2">
              <div className="flex min-h-6 items-center justify-between gap-3">
                <span className="text-sm font-medium">Java {major}</span>
                {status(major)}
              </div>
              {failures[major] !== undefined && (
                <ErrorText size="xs" className="mt-1">
                  {failures[major]}
                </ErrorText>
              )}
            </li>
          ))}
        </ul>
        <StartupButtons
          secondary={t("java.skip")}
          onSecondary={onSkip}
          primary={
            <>
              <Download size={14} aria-hidden />
              {t("java.installAll")}
            </>
          }
          busyLabel={t("java.installing")}
          onPrimary={() => void installAll()}
          busy={installing}
        />
      </div>
    </ModalFrame>
  );
}

function without(held: Readonly<Record<number, string>>, majors: readonly number[]): Record<number, string> {
  const left = { ...held };
  for (const major of majors) delete left[major];
  return left;
}
