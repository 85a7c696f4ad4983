import { useEffect, useRef, useState } from "react";
import { commands, type LoaderVersion } from "../../bindings";
import { errorText } from "../../bridge";
import { Spinner } from "../../components/Spinner";
import { useI18n } from "../../i18n";
import { Badge, PickerRow, PickerTabs } from "./VersionPicker";

function loaderList(loader: string, gameVersion: string): Promise<LoaderVersion[]> {
  switch (loader) {
    case "quilt":
      return commands.getQuiltLoaders(gameVersion);
    case "neoforge":
      return commands.getNeoforgeLoaders(gameVersion);
    case "forge":
      return commands.getForgeLoaders(gameVersion);
    default:
      return commands.getFabricLoaders(gameVersion);
  }
}

// The first stable entry, else the first.
export function defaultLoaderVersion(list: readonly LoaderVersion[]): LoaderVersion | undefined {
  return list.find((entry) => entry.stable) ?? list[0];
}

export interface LoaderVersionPickerProps {
  loader: string;
  gameVersion: string;
  selected: string | null;
  onSelect: (version: string) => void;
}

type ListState = { phase: "loading" } | { phase: "failed"; error: string } | { phase: "ready"; list: LoaderVersion[] };

// The versions of one loader for one game version. The answer for the current choice
// selects its default when nothing is selected as it arrives; an answer for an earlier
// choice is dropped.
export function LoaderVersionPicker({ loader, gameVersion, selected, onSelect }: LoaderVersionPickerProps) {
  const { t } = useI18n();
  const [state, setState] = useState<ListState>({ phase: "loading" });
  const [showAll, setShowAll] = useState(false);
  const current = useRef({ selected, onSelect });
  current.current = { selected, onSelect };

  useEffect(() => {
    let live = true;
    setState({ phase: "loading" });
    loaderList(loader, gameVersion).then(
      (list) => {
        if (!live) return;
        setState({ phase: "ready", list });
        const fallback = defaultLoaderVersion(list);
        if (fallback && current.current.selected === null) current.current.onSelect(fallback.version);
      },
      (error) => {
        if (live) setState({ phase: "failed", error: errorText(error) });
      },
    );
    return () => {
      live = false;
    };
  }, [loader, gameVersion]);

  if (state.phase === "loading") {
    return (
      <div className="flex justify-center rounded-lg border border-border py-5 text-muted-foreground" aria-busy="true">
        <Spinner size={18} />
      </div>
    );
  }
  if (state.phase === "failed") {
    return (
      <p role="alert" className="rounded-lg border border-border px-3 py-3 text-sm break-words text-error">
        {state.error}
      </p>
    );
  }

  const shown = showAll ? state.list : state.list.filter((entry) => entry.stable);
  const tabs: [boolean, string][] = [
    [false, t("version.stable")],
    [true, t("version.all")],
  ];
  return (
    <div className="overflow-hidden rounded-lg border border-border">
      <PickerTabs tabs={tabs} active={showAll} onChoose={setShowAll} />
      <div className="max-h-[160px] overflow-y-auto" data-testid="loader-version-list">
        {shown.length === 0 ? (
          <p className="py-5 text-center text-xs text-muted-foreground">{t("version.none")}</p>
        ) : (
          shown.map((entry, index) => (
            <PickerRow
              key={entry.version}
              label={entry.version}
              chosen={entry.version === selected}
              onChoose={() => onSelect(entry.version)}
            >
              {index === 0 && <Badge tone="green">latest</Badge>}
              {!entry.stable && <Badge tone="yellow">beta</Badge>}
            </PickerRow>
          ))
        )}
      </div>
    </div>
  );
}
