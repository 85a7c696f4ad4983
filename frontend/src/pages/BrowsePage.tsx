// Searches Modrinth and CurseForge, twenty hits a page, and opens a hit's dialog.
import { ChevronLeft, ChevronRight, Package, Search } from "lucide-react";
import { AnimatePresence } from "motion/react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import {
  commands,
  type CurseForgeMod,
  type CurseForgeSearchResponse,
  type SearchHit,
  type SearchResponse,
} from "../bindings";
import { errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { Spinner } from "../components/Spinner";
import { CurseForgeModModal } from "../dialogs/CurseForgeModModal";
import { ModrinthProjectModal } from "../dialogs/ModrinthProjectModal";
import { useI18n, type TextKey } from "../i18n";
import { capitalised, LOADER_FILTERS } from "./browse/catalogue";
import { CurseForgeResultCard, ModrinthResultCard } from "./browse/ResultCards";

export type Source = "modrinth" | "curseforge";
export type ProjectType = "mod" | "modpack" | "resourcepack" | "shader";
export type SortValue = "relevance" | "downloads" | "follows" | "newest" | "updated";

export const PAGE_SIZE = 20;
export const SEARCH_DEBOUNCE_MS = 400;

const PROJECT_TYPES: readonly ProjectType[] = ["mod", "modpack", "resourcepack", "shader"];
const SORTS: readonly SortValue[] = ["relevance", "downloads", "follows", "newest", "updated"];

// The CurseForge sort sent for each of our sort values.
export const CURSEFORGE_SORT: Readonly<Record<SortValue, string>> = {
  relevance: "",
  downloads: "",
  follows: "popularity",
  newest: "updated",
  updated: "updated",
};

interface Outcome<T> {
  answer: T | null;
  loading: boolean;
  error: string | null;
}

const NO_OUTCOME = { answer: null, loading: false, error: null };

// Runs `search` whenever `inputs` change while `active`; an older search that ends after
// its inputs changed (or the page went) changes nothing.
function useSearch<T>(active: boolean, inputs: unknown[], search: () => Promise<T>): Outcome<T> {
  const [outcome, setOutcome] = useState<Outcome<T>>(NO_OUTCOME);
  const run = useRef(search);
  run.current = search;
  useEffect(() => {
    if (!active) return;
    let superseded = false;
    setOutcome((previous) => ({ ...previous, loading: true, error: null }));
    run.current().then(
      (answer) => !superseded && setOutcome({ answer, loading: false, error: null }),
      (error: unknown) =>
        !superseded && setOutcome((previous) => ({ ...previous, loading: false, error: errorText(error) })),
    );
    return () => {
      superseded = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, ...inputs]);
  return outcome;
}

export function BrowsePage() {
  const { t } = useI18n();
  const [source, setSource] = useState<Source>("modrinth");
  const [searchText, setSearchText] = useState("");
  const [query, setQuery] = useState("");
  const [projectType, setProjectType] = useState<ProjectType>("mod");
  const [loaders, setLoaders] = useState<string[]>([]);
  const [gameVersion, setGameVersion] = useState("");
  const [sort, setSort] = useState<SortValue>("relevance");
  const [page, setPage] = useState(0);
  const [openHit, setOpenHit] = useState<SearchHit | null>(null);
  const [openMod, setOpenMod] = useState<CurseForgeMod | null>(null);

  // The query settles 400 ms after the last change of the search text.
  const settled = useRef(query);
  settled.current = query;
  useEffect(() => {
    const timer = setTimeout(() => {
      if (settled.current === searchText) return;
      setQuery(searchText);
      setPage(0);
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [searchText]);

  const version = gameVersion.trim();
  const inputs = [source, query, projectType, loaders, version, sort, page];
  const modrinth = useSearch<SearchResponse>(source === "modrinth", inputs, () =>
    commands.searchModrinth({
      query,
      projectType,
      loaders,
      gameVersions: version ? [version] : [],
      categories: [],
      limit: PAGE_SIZE,
      offset: page * PAGE_SIZE,
      index: sort,
    }),
  );
  const curseforge = useSearch<CurseForgeSearchResponse>(source === "curseforge", inputs, () =>
    commands.searchCurseforge({
      query,
      projectType,
      gameVersion: version,
      loader: loaders.length === 1 ? loaders[0]! : "",
      limit: PAGE_SIZE,
      offset: page * PAGE_SIZE,
      sort: CURSEFORGE_SORT[sort] ?? "",
    }),
  );

  const current = source === "modrinth" ? modrinth : curseforge;
  const total =
    source === "modrinth"
      ? (modrinth.answer?.totalHits ?? null)
      : curseforge.answer
        ? Number(curseforge.answer.totalCount)
        : null;
  const pageCount = total !== null && Number.isFinite(total) ? Math.ceil(total / PAGE_SIZE) : 0;

  // Every filter change but the source starts again at the first page.
  const changeFilter = <T,>(set: (value: T) => void) => (value: T) => {
    set(value);
    setPage(0);
  };
  const toggleLoader = (loader: string) =>
    changeFilter(setLoaders)(loaders.includes(loader) ? loaders.filter((l) => l !== loader) : [...loaders, loader]);

  const hitCount =
    source === "modrinth" ? (modrinth.answer?.hits.length ?? 0) : (curseforge.answer?.data.length ?? 0);

  let results: ReactNode;
  if (current.loading) {
    results = (
      <div className="flex h-full items-center justify-center text-muted-foreground" data-testid="results-loading">
        <Spinner size={24} />
      </div>
    );
  } else if (current.error !== null) {
    results = (
      <div className="flex h-full items-center justify-center p-6 text-center">
        <ErrorText>{current.error}</ErrorText>
      </div>
    );
  } else if (current.answer && hitCount === 0) {
    results = (
      <div className="flex h-full flex-col items-center justify-center gap-2 text-muted-foreground">
        <Package size={32} aria-hidden />
        <p className="text-sm">{t("browse.noResults")}</p>
      </div>
    );
  } else {
    results = (
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3" data-testid="results">
        {source === "modrinth"
          ? modrinth.answer?.hits.map((hit) => (
              <ModrinthResultCard key={hit.projectId} hit={hit} onOpen={() => setOpenHit(hit)} />
            ))
          : curseforge.answer?.data.map((mod) => (
              <CurseForgeResultCard key={mod.id} mod={mod} onOpen={() => setOpenMod(mod)} />
            ))}
      </div>
    );
  }

  return (
    <section className="flex h-full min-h-0 gap-6">
      <aside className="flex w-48 shrink-0 flex-col gap-5 overflow-y-auto">
        <FilterSection heading={t("browse.source")}>
          <div className="flex gap-1">
            {(["modrinth", "curseforge"] as const).map((value) => (
              <FilterButton key={value} on={source === value} onClick={() => setSource(value)} className="flex-1 justify-center">
                {value === "modrinth" ? "Modrinth" : "CurseForge"}
              </FilterButton>
            ))}
          </div>
        </FilterSection>
        <FilterSection heading={t("browse.type")}>
          {PROJECT_TYPES.map((value) => (
            <FilterButton
              key={value}
              on={projectType === value}
              bold
              onClick={() => changeFilter(setProjectType)(value)}
            >
              {t(`browse.type.${value}` as TextKey)}
            </FilterButton>
          ))}
        </FilterSection>
        {(projectType === "mod" || projectType === "modpack") && (
          <FilterSection heading="Loader">
            {LOADER_FILTERS.map((loader) => (
              <FilterButton key={loader} on={loaders.includes(loader)} pressed onClick={() => toggleLoader(loader)}>
                {capitalised(loader)}
              </FilterButton>
            ))}
          </FilterSection>
        )}
        <FilterSection heading="MC Version">
          <input
            type="text"
            value={gameVersion}
            onChange={(event) => changeFilter(setGameVersion)(event.target.value)}
            placeholder={t("browse.mcVersionPlaceholder")}
            aria-label="MC Version"
            className="w-full rounded-md border border-border bg-background px-2 py-1.5 text-sm outline-none focus:border-primary"
          />
        </FilterSection>
      </aside>

      <div className="flex min-w-0 flex-1 flex-col gap-3">
        <div className="flex shrink-0 gap-2">
          <label className="relative flex min-w-0 flex-1 items-center">
            <Search size={16} aria-hidden className="pointer-events-none absolute left-3 text-muted-foreground" />
            <input
              type="search"
              value={searchText}
              onChange={(event) => setSearchText(event.target.value)}
              placeholder={t("browse.searchPlaceholder")}
              aria-label={t("browse.searchPlaceholder")}
              className="w-full rounded-lg border border-border bg-card py-2 pr-3 pl-9 text-sm outline-none focus:border-primary"
            />
          </label>
          <select
            value={sort}
            onChange={(event) => changeFilter(setSort)(event.target.value as SortValue)}
            className="rounded-lg border border-border bg-card px-2 text-sm outline-none focus:border-primary"
          >
            {SORTS.map((value) => (
              <option key={value} value={value}>
                {t(`browse.sort.${value}` as TextKey)}
              </option>
            ))}
          </select>
        </div>
        {current.answer && !current.loading && total !== null && (
          <p className="shrink-0 text-xs text-muted-foreground" data-testid="result-count">
            {t("browse.results", { n: total.toLocaleString() })}
          </p>
        )}
        <div className="min-h-0 flex-1 overflow-y-auto pr-1">{results}</div>
        {pageCount > 1 && (
          <nav className="flex shrink-0 items-center justify-center gap-3 text-sm" aria-label="pager">
            <PagerButton disabled={page === 0} onClick={() => setPage(Math.max(0, page - 1))}>
              <ChevronLeft size={14} aria-hidden />
              {t("browse.prev")}
            </PagerButton>
            <span data-testid="page" className="tabular-nums text-muted-foreground">
              {page + 1} / {pageCount}
            </span>
            <PagerButton disabled={page >= pageCount - 1} onClick={() => setPage(Math.min(pageCount - 1, page + 1))}>
              {t("browse.next")}
              <ChevronRight size={14} aria-hidden />
            </PagerButton>
          </nav>
        )}
      </div>

      <AnimatePresence>
        {openHit && <ModrinthProjectModal key={`m-${openHit.projectId}`} hit={openHit} onClose={() => setOpenHit(null)} />}
        {openMod && <CurseForgeModModal key={`c-${openMod.id}`} mod={openMod} onClose={() => setOpenMod(null)} />}
      </AnimatePresence>
    </section>
  );
}

function FilterSection({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <h3 className="mb-1 text-[11px] font-semibold tracking-wide text-muted-foreground uppercase">{heading}</h3>
      {children}
    </div>
  );
}

function FilterButton({
  on,
  bold = false,
  pressed = false,
  onClick,
  className = "",
  children,
}: {
  on: boolean;
  bold?: boolean;
  // A toggle: tells assistive technology whether it is on.
  pressed?: boolean;
  onClick: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={pressed || !bold ? on : undefined}
      aria-current={bold && on ? "true" : undefined}
      className={`flex items-center rounded-md px-2.5 py-1.5 text-left text-sm transition-colors ${
        on ? `bg-primary/15 text-primary ${bold ? "font-semibold" : ""}` : "text-foreground hover:bg-muted"
      } ${className}`}
    >
      {children}
    </button>
  );
}

function PagerButton({ disabled, onClick, children }: { disabled: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className="flex items-center gap-1 rounded-md border border-border px-3 py-1.5 hover:bg-muted disabled:opacity-40 disabled:hover:bg-transparent"
    >
      {children}
    </button>
  );
}
