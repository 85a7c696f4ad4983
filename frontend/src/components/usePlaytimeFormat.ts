import { useMemo } from "react";
import { useI18n, type TextKey, type TextValues } from "../i18n";
import { DAY_MS, parseTimestamp } from "./time";

type Translate = (key: TextKey, values?: TextValues) => string;

// "1h 1m played" from whole seconds; nothing below a minute.
export function playtimeLabel(t: Translate, seconds: number): string | null {
  if (!(seconds >= 60)) return null;
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  return hours === 0 ? t("playtime.minutes", { m: minutes }) : t("playtime.hours", { h: hours, m: minutes });
}

// "Today", "Yesterday", "3 days ago" by whole elapsed days, else the day and month in
// the web view's own locale; empty for no stamp or one that cannot be read. A stamp in
// the future (a clock set back) counts as today.
export function lastPlayedLabel(t: Translate, stamp: string | null | undefined, now = Date.now()): string {
  const then = parseTimestamp(stamp);
  if (then === null) return "";
  const days = Math.max(0, Math.floor((now - then) / DAY_MS));
  if (days === 0) return t("time.today");
  if (days === 1) return t("time.yesterday");
  if (days < 7) return t("time.daysAgo", { days });
  return new Date(then).toLocaleDateString(undefined, { day: "numeric", month: "short" });
}

// The play-time and last-played texts in the current language.
export function usePlaytimeFormat() {
  const { t } = useI18n();
  return useMemo(
    () => ({
      formatPlaytime: (seconds: number) => playtimeLabel(t, seconds) ?? t("playtime.never"),
      formatLastPlayed: (stamp: string | null | undefined) => lastPlayedLabel(t, stamp),
    }),
    [t],
  );
}
