import { Search } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { commands, type VersionEntry, type VersionManifest } from "../../bindings";
import { errorText } from "../../bridge";
import { Spinner } from "../../components/Spinner";
import { useI18n } from "../../i18n";

export type VersionTab = "release" | "snapshot" | "old";

const TAB_TYPES: Readonly<Record<VersionTab, readonly string[]>> = {
  release: ["release"],
  snapshot: ["snapshot"],
  old: ["old_beta", "old_alpha"],
};

// The manifest's entries of the tab whose id contains the search text, in manifest order.
export function shownVersions(manifest: VersionManifest | null, tab: VersionTab, search: string): VersionEntry[] {
  if (!manifest) return [];
  const needle = search.toLowerCase();
  return manifest.versions.filter((v) => TAB_TYPES[tab].includes(v.type) && v.id.toLowerCase().includes(needle));
}

export interface VersionPickerProps {
  selected: string | null;
  onSelect: (id: string) => void;
}

// The game versions of the manifest, by tab and search; selects the latest release
// once the manifest arrives when nothing was selected.
export function VersionPicker({ selected, onSelect }: VersionPickerProps) {
  const { t } = useI18n();
  const [manifest, setManifest] = useState<VersionManifest | null>(null);
  const [loading, setLoading] = useState(true);
  const [tab, setTab] = useState<VersionTab>("release");
  const [search, setSearch] = useState("");
  const list = useRef<HTMLDivElement>(null);
  const selectedAtCall = useRef(selected);
  const select = useRef(onSelect);
  select.current = onSelect;

  useEffect(() => {
    let live = true;
    const hadSelection = selectedAtCall.current !== null;
    commands
      .getVersionManifest()
      .then((answer) => {
        if (!live) return;
        setManifest(answer);
        if (!hadSelection) select.current(answer.latest.release);
      })
      .catch((error) => console.error("get_version_manifest", errorText(error)))
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, []);

  const firstTab = useRef(true);
  useEffect(() => {
    if (firstTab.current) {
      firstTab.current = false;
      return;
    }
    const row = list.current?.querySelector<HTMLElement>("[data-selected]");
    row?.scrollIntoView?.({ block: "nearest" });
  }, [tab]);

  const switchTab = (next: VersionTab) => {
    setTab(next);
    setSearch("");
  };

  const versions = shownVersions(manifest, tab, search);
  const tabs: [VersionTab, string][] = [
    ["release", t("version.release")],
    ["snapshot", t("version.snapshot")],
    ["old", t("version.old")],
  ];

  return (
    <div className="overflow-hidden rounded-lg border border-border">
      <PickerTabs tabs={tabs} active={tab} onChoose={switchTab} />
      <div className="relative border-b border-border">
        <Search size={13} aria-hidden className="pointer-events-none absolute top-1/2 left-2.5 -translate-y-1/2 text-muted-foreground" />
        <input
          type="text"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          placeholder={t("version.search")}
          aria-label={t("version.search")}
          className="w-full bg-transparent py-1.5 pr-2 pl-8 text-xs outline-none"
        />
      </div>
      <div ref={list} className="max-h-[200px] overflow-y-auto" data-testid="version-list">
        {loading ? (
          <div className="flex justify-center py-6 text-muted-foreground">
            <Spinner size={18} />
          </div>
        ) : versions.length === 0 ? (
          <p className="py-6 text-center text-xs text-muted-foreground">{t("version.none")}</p>
        ) : (
          versions.map((entry) => (
            <PickerRow key={entry.id} label={entry.id} chosen={entry.id === selected} onChoose={() => onSelect(entry.id)}>
              {entry.id === manifest?.latest.release && <Badge tone="green">latest</Badge>}
              {tab === "snapshot" && entry.id === manifest?.latest.snapshot && <Badge tone="yellow">latest</Badge>}
            </PickerRow>
          ))
        )}
      </div>
    </div>
  );
}

const BADGE_TONES = {
  green: "bg-green-500/20 text-green-500",
  yellow: "bg-yellow-500/20 text-yellow-500",
} as const;

export function Badge({ tone, children }: { tone: keyof typeof BADGE_TONES; children: string }) {
  return <span className={`shrink-0 rounded px-1.5 py-0.5 text-[10px] font-semibold ${BADGE_TONES[tone]}`}>{children}</span>;
}

// A picker's row of equal tabs, the active one highlighted.
export function PickerTabs<K extends string | boolean>({
  tabs,
  active,
  onChoose,
}: {
  tabs: readonly (readonly [K, string])[];
  active: K;
  onChoose: (key: K) => void;
}) {
  return (
    <div
      className="grid border-b border-border"
      style={{ gridTemplateColumns: `repeat(${tabs.length}, minmax(0, 1fr))` }}
      role="tablist"
    >
      {tabs.map(([key, label]) => (
        <button
          key={String(key)}
          type="button"
          role="tab"
          aria-selected={active === key}
          onClick={() => onChoose(key)}
          className={`px-2 py-1.5 text-xs font-medium ${active === key ? "bg-primary/15 text-primary" : "text-muted-foreground hover:bg-muted"}`}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

// One choice of a picker's list: its text in a monospaced font, badges on the right.
export function PickerRow({
  label,
  chosen,
  onChoose,
  children,
}: {
  label: string;
  chosen: boolean;
  onChoose: () => void;
  children?: ReactNode;
}) {
  return (
    <button
      type="button"
      data-selected={chosen ? "" : undefined}
      aria-pressed={chosen}
      onClick={onChoose}
      className={`flex w-full items-center justify-between gap-2 px-3 py-1.5 text-left text-xs ${
        chosen ? "bg-primary text-white" : "hover:bg-muted"
      }`}
    >
      <span className="truncate font-mono">{label}</span>
      {children !== undefined && <span className="flex shrink-0 gap-1">{children}</span>}
    </button>
  );
}
