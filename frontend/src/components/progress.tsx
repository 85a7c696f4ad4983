// Progress as a whole percent, never past 100 (a back-end may count a file twice or
// report more done than it announced) nor below 0; none while the total is unknown or 0.
export function percentOf(done: number, total: number | null | undefined): number | null {
  if (!total) return null;
  if (total < 0 || !Number.isFinite(done)) return 0;
  return Math.min(100, Math.max(0, Math.round((done / total) * 100)));
}

// The same, 0 while the total is unknown.
export function progressPercent(done: number, total: number): number {
  return percentOf(done, total) ?? 0;
}

// A thin bar filled to `percent` in the primary colour.
export function ProgressBar({
  percent,
  className = "",
  track = "bg-muted",
  durationMs = 300,
}: {
  percent: number;
  // Height and width of the track.
  className?: string;
  track?: string;
  durationMs?: number;
}) {
  const value = Math.min(100, Math.max(0, percent));
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
      className={`overflow-hidden rounded-full ${track} ${className}`}
    >
      <div
        className="h-full rounded-full bg-primary transition-[width] ease-out"
        style={{ width: `${value}%`, transitionDuration: `${durationMs}ms` }}
      />
    </div>
  );
}

// Hands on only the latest of many values, once per animation frame (an archive reports
// every entry): `push` keeps the value, `cancel` drops one still waiting.
export function latestPerFrame<T>(apply: (value: T) => void): { push(value: T): void; cancel(): void } {
  let waiting: { value: T } | null = null;
  let frame: number | null = null;
  const run = () => {
    frame = null;
    if (!waiting) return;
    const { value } = waiting;
    waiting = null;
    apply(value);
  };
  return {
    push(value) {
      waiting = { value };
      frame ??= requestAnimationFrame(run);
    },
    cancel() {
      waiting = null;
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
    },
  };
}
