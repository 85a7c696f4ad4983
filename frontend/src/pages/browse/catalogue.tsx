// Small pieces the catalogue screens share: compact counts, loader and status chips,
// and the rule for catalogue addresses.
import type { DownloadProgress } from "../../bindings";

// 1.0K from 1,000, 1.0M from 1,000,000; one decimal rounded from the quotient's exact
// value (an exact tie goes up), never promoted to the next unit after rounding.
export function formatCount(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}K`;
  return String(Math.trunc(n));
}

export interface ChipColour {
  background: string;
  text: string;
}

// A hue's 500 shade at 20 % behind its 400 shade.
const chip = (shade500: string, shade400: string): ChipColour => ({
  background: `color-mix(in oklab, ${shade500} 20%, transparent)`,
  text: shade400,
});

export const LOADER_CHIP_COLOURS: Readonly<Record<string, ChipColour>> = {
  fabric: chip("oklch(68.5% .169 237.323)", "oklch(74.6% .16 232.661)"),
  quilt: chip("oklch(62.7% .265 303.9)", "oklch(71.4% .203 305.504)"),
  forge: chip("oklch(76.9% .188 70.08)", "oklch(82.8% .189 84.429)"),
  neoforge: chip("oklch(70.5% .213 47.604)", "oklch(75% .183 55.934)"),
};

export const STATUS_COLOURS = {
  green: chip("oklch(72.3% .219 149.579)", "oklch(79.2% .209 151.711)"),
  yellow: chip("oklch(79.5% .184 86.047)", "oklch(85.2% .199 91.936)"),
  red: chip("oklch(63.7% .237 25.331)", "oklch(70.4% .191 22.216)"),
} as const;

const MUTED: ChipColour = { background: "hsl(var(--muted))", text: "hsl(var(--muted-foreground))" };

// The loaders a player can filter by, in display order.
export const LOADER_FILTERS = ["fabric", "quilt", "forge", "neoforge"] as const;

export function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// A small rounded chip; `colour` none gives the muted theme colours.
export function Chip({ label, colour }: { label: string; colour?: ChipColour | undefined }) {
  const { background, text } = colour ?? MUTED;
  return (
    <span
      className="inline-block shrink-0 rounded px-1.5 py-0.5 text-[10px] leading-tight font-medium whitespace-nowrap"
      style={{ backgroundColor: background, color: text }}
    >
      {label}
    </span>
  );
}

export function LoaderChip({ loader }: { loader: string }) {
  return <Chip label={loader} colour={LOADER_CHIP_COLOURS[loader]} />;
}

export interface FileCount {
  done: number;
  total: number;
}

// Files done of files seen on a download channel: a new address adds one to the total,
// a complete or skipped record one to the done.
export function fileCounter(): (record: DownloadProgress) => FileCount {
  const seen = new Set<string>();
  let done = 0;
  return (record) => {
    if (!seen.has(record.url)) seen.add(record.url);
    if (record.status.status === "complete" || record.status.status === "skipped") done += 1;
    return { done, total: seen.size };
  };
}
