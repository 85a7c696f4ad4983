import { Copy, Trash2, X } from "lucide-react";
import { AnimatePresence, motion, useReducedMotion } from "motion/react";
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import type { LogLine, LogSource } from "../bindings";
import { progressPercent, ProgressBar } from "../components/progress";
import { useI18n, type TextKey } from "../i18n";
import { useInstanceStore, type InstallProgress } from "../stores/instances";
import { useSettingsStore } from "../stores/settings";
import { sidebarWidth, useSidebarTransition } from "./Sidebar";
import { copyToClipboard } from "../components/clipboard";

export interface LogRow {
  key: number;
  line: string;
  source: LogSource;
  count: number;
}

// Each kept line's own number, so a row keeps its element while older lines drop out.
const lineKeys = new WeakMap<LogLine, number>();
let nextLineKey = 0;
function keyOf(line: LogLine): number {
  let key = lineKeys.get(line);
  if (key === undefined) {
    key = nextLineKey++;
    lineKeys.set(line, key);
  }
  return key;
}

// Runs of lines equal in text and stream, oldest first, as one row each with its count.
export function foldLines(lines: readonly LogLine[]): LogRow[] {
  const rows: LogRow[] = [];
  for (const entry of lines) {
    const last = rows.at(-1);
    if (last && last.line === entry.line && last.source === entry.source) last.count += 1;
    else rows.push({ key: keyOf(entry), line: entry.line, source: entry.source, count: 1 });
  }
  return rows;
}

// The kept lines as they came, unfolded, one per line.
export function copiedText(lines: readonly LogLine[]): string {
  return lines.map((entry) => entry.line).join("\n");
}

const NO_LINES: LogLine[] = [];

// The bottom panel with the open log (the instance store's openLogId): the launch's
// progress and the game's output, folded.
export function LogPanel() {
  const openLogId = useInstanceStore((state) => state.openLogId);
  return <AnimatePresence>{openLogId !== null && <Panel key="log" id={openLogId} />}</AnimatePresence>;
}

function Panel({ id }: { id: string }) {
  const { t } = useI18n();
  const expanded = useSettingsStore((state) => state.sidebarExpanded);
  const transition = useSidebarTransition();
  const name = useInstanceStore((state) => state.instances.find((instance) => instance.id === id)?.name ?? id);
  const lines = useInstanceStore((state) => state.logs[id] ?? NO_LINES);
  const progress = useInstanceStore((state) => state.installProgress[id] ?? null);
  const left = sidebarWidth(expanded);

  return (
    <motion.section
      aria-label={t("log.title")}
      className="fixed right-0 bottom-0 z-40 flex h-[40vh] min-h-[200px] flex-col border-t border-border bg-card shadow-2xl"
      initial={{ y: "100%", left }}
      animate={{ y: 0, left }}
      exit={{ y: "100%" }}
      transition={transition}
    >
      <div className="flex shrink-0 items-center gap-2 border-b border-border px-4 py-2">
        <h2 className="min-w-0 flex-1 truncate text-xs font-semibold text-muted-foreground">
          {t("log.title")} — {name}
        </h2>
        <PanelButton title="log.copyAll" onClick={() => void copyToClipboard(copiedText(useInstanceStore.getState().logs[id] ?? []))}>
          <Copy size={13} aria-hidden />
        </PanelButton>
        <PanelButton title="log.clear" onClick={() => useInstanceStore.getState().clearLog(id)}>
          <Trash2 size={13} aria-hidden />
        </PanelButton>
        <PanelButton title="log.close" onClick={() => useInstanceStore.getState().closeLog()}>
          <X size={14} aria-hidden />
        </PanelButton>
      </div>
      {progress && <ProgressStrip progress={progress} />}
      <LogLines lines={lines} waiting={t("log.waiting")} />
    </motion.section>
  );
}

function PanelButton({ title, onClick, children }: { title: TextKey; onClick: () => void; children: ReactNode }) {
  const { t } = useI18n();
  return (
    <button
      type="button"
      title={t(title)}
      onClick={onClick}
      className="flex size-6 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
    >
      {children}
    </button>
  );
}

function ProgressStrip({ progress }: { progress: InstallProgress }) {
  const { t } = useI18n();
  const launching = progress.phase === "launching";
  const { filesDone, filesTotal } = progress;
  const count = launching ? "100%" : filesTotal > 0 ? `${filesDone} / ${filesTotal}` : "…";
  const percent = filesTotal > 0 ? progressPercent(filesDone, filesTotal) : launching ? 100 : 0;
  return (
    <div className="shrink-0 px-4 pt-2" data-testid="install-progress">
      <div className="mb-1 flex items-center justify-between gap-2 text-[10px] text-muted-foreground">
        <span>{t(launching ? "log.phase.launching" : "log.phase.installing")}</span>
        <span className="tabular-nums">{count}</span>
      </div>
      <ProgressBar percent={percent} className="h-1 w-full" />
    </div>
  );
}

// Rows go in blocks by their key; only the blocks near the view and the last two (where
// new lines arrive) hold their rows, the others keep their place with their height: a
// flood then lays out and paints a few dozen rows per frame instead of every kept one.
export const BLOCK_ROWS = 32;
const NEWEST_SHOWN = 2;
const NEAR_MARGIN = "300px 0px";

export interface LogBlock {
  id: number;
  rows: LogRow[];
}

export function logBlocks(rows: readonly LogRow[]): LogBlock[] {
  const blocks: LogBlock[] = [];
  for (const row of rows) {
    const id = Math.floor(row.key / BLOCK_ROWS);
    const last = blocks.at(-1);
    if (last?.id === id) last.rows.push(row);
    else blocks.push({ id, rows: [row] });
  }
  return blocks;
}

// The size a block had when it last held its rows, while it still has the same rows.
interface Measured {
  firstKey: number;
  count: number;
  height: number;
}

// Which blocks are near the view, and the heights of those drawn, both reported after
// layout by the browser's observers: nothing here reads the layout itself.
function useBlockWatch(view: RefObject<HTMLDivElement | null>) {
  const [near, setNear] = useState<ReadonlySet<number>>(() => new Set());
  const heights = useRef(new Map<number, Measured>());
  const observers = useRef<{ near: IntersectionObserver; size: ResizeObserver } | null>(null);
  const blockOf = (element: Element) => Number((element as HTMLElement).dataset.block);

  const watch = useCallback((element: HTMLElement) => {
    if (typeof IntersectionObserver !== "function" || typeof ResizeObserver !== "function") return () => {};
    observers.current ??= {
      near: new IntersectionObserver(
        (entries) =>
          setNear((current) => {
            const next = new Set(current);
            for (const entry of entries) {
              if (entry.isIntersecting) next.add(blockOf(entry.target));
              else next.delete(blockOf(entry.target));
            }
            return next.size === current.size && [...next].every((id) => current.has(id)) ? current : next;
          }),
        { root: view.current, rootMargin: NEAR_MARGIN },
      ),
      size: new ResizeObserver((entries) => {
        for (const entry of entries) {
          const target = entry.target as HTMLElement;
          if (target.dataset.rows === undefined) continue;
          heights.current.set(blockOf(target), {
            firstKey: Number(target.dataset.first),
            count: Number(target.dataset.rows),
            height: entry.borderBoxSize[0]?.blockSize ?? target.offsetHeight,
          });
        }
      }),
    };
    const { near: nearby, size } = observers.current;
    nearby.observe(element);
    size.observe(element);
    // A block goes once its lines have dropped out of the log; so does what is known of it.
    return () => {
      nearby.unobserve(element);
      size.unobserve(element);
      const id = blockOf(element);
      heights.current.delete(id);
      setNear((current) => {
        if (!current.has(id)) return current;
        const next = new Set(current);
        next.delete(id);
        return next;
      });
    };
  }, [view]);

  useEffect(
    () => () => {
      observers.current?.near.disconnect();
      observers.current?.size.disconnect();
      observers.current = null;
    },
    [],
  );

  const heightOf = useCallback((block: LogBlock) => {
    const measured = heights.current.get(block.id);
    const firstKey = block.rows[0]!.key;
    if (measured && measured.firstKey === firstKey && measured.count === block.rows.length) return `${measured.height}px`;
    return `${block.rows.length * 1.625}em`;
  }, []);

  return { near, watch, heightOf };
}

function LogLines({ lines, waiting }: { lines: readonly LogLine[]; waiting: string }) {
  const view = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion();
  const blocks = useMemo(() => logBlocks(foldLines(lines)), [lines]);
  const { near, watch, heightOf } = useBlockWatch(view);

  // Follows the end after every change of the kept lines, in the next frame: measuring
  // the lines here would lay out the whole page inside the press or record that changed
  // them.
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const element = view.current;
      if (element) element.scrollTo({ top: element.scrollHeight, behavior: reduced ? "auto" : "smooth" });
    });
    return () => cancelAnimationFrame(frame);
  }, [lines, reduced]);

  return (
    <div
      ref={view}
      data-testid="log-lines"
      className="min-h-0 flex-1 cursor-text overflow-y-auto px-4 py-2 font-mono text-[11px] leading-[1.625] select-text"
    >
      {blocks.length === 0 ? (
        <p className="text-muted-foreground">{waiting}</p>
      ) : (
        blocks.map((block, i) => (
          <Block
            key={block.id}
            block={block}
            shown={i >= blocks.length - NEWEST_SHOWN || near.has(block.id)}
            watch={watch}
            height={heightOf}
          />
        ))
      )}
    </div>
  );
}

function Block({
  block,
  shown,
  watch,
  height,
}: {
  block: LogBlock;
  shown: boolean;
  watch: (element: HTMLElement) => () => void;
  height: (block: LogBlock) => string;
}) {
  const element = useRef<HTMLDivElement>(null);
  useEffect(() => watch(element.current!), [watch]);
  if (!shown) return <div ref={element} data-block={block.id} style={{ height: height(block) }} />;
  return (
    <div ref={element} data-block={block.id} data-first={block.rows[0]!.key} data-rows={block.rows.length}>
      {block.rows.map((row) => (
        <Row key={row.key} line={row.line} source={row.source} count={row.count} />
      ))}
    </div>
  );
}

const Row = memo(function Row({ line, source, count }: { line: string; source: LogSource; count: number }) {
  return (
    <div className="flex min-h-[1.625em] items-start gap-2" data-source={source}>
      <span className={`min-w-0 flex-1 break-words whitespace-pre-wrap ${source === "stderr" ? "text-error" : "text-foreground"}`}>
        {line}
      </span>
      {count > 1 && (
        <span className="mt-0.5 shrink-0 rounded bg-muted px-1 text-[9px] leading-[14px] text-muted-foreground">×{count}</span>
      )}
    </div>
  );
});
