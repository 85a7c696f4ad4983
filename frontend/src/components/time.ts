// Time stamps as the back-end writes them: RFC 3339 ("2025-06-14T11:00:00+00:00") from
// the launcher's own code, and the database's "2025-06-14 11:00:00", which is UTC as
// well (a browser would read that form as local time).
const STAMP = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$/i;

// Milliseconds since the epoch, or null for an empty or unreadable stamp.
export function parseTimestamp(text: string | null | undefined): number | null {
  const match = text ? STAMP.exec(text.trim()) : null;
  if (!match) return null;
  const [, year, month, day, hour = "00", minute = "00", second = "00", fraction = "", zone = "Z"] = match;
  const iso = `${year}-${month}-${day}T${hour}:${minute}:${second}${fraction.slice(0, 4)}${zone.toUpperCase()}`;
  const time = Date.parse(iso);
  return Number.isNaN(time) ? null : time;
}

export const DAY_MS = 24 * 60 * 60 * 1000;
