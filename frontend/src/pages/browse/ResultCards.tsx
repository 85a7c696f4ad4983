// The two kinds of result card: a button over the whole card, in Tab order.
import { TriangleAlert, Download, Heart, Package } from "lucide-react";
import { motion } from "motion/react";
import type { ReactNode } from "react";
import type { CurseForgeMod, SearchHit } from "../../bindings";
import { useI18n } from "../../i18n";
import { httpsAddress } from "../../components/address";
import { formatCount, LOADER_FILTERS, LoaderChip } from "./catalogue";

// A catalogue picture, or the package icon when it has none that may be shown.
export function CatalogueImage({ url, size, className = "" }: { url: string | null | undefined; size: number; className?: string }) {
  const address = httpsAddress(url);
  return (
    <div
      className={`flex shrink-0 items-center justify-center overflow-hidden rounded-lg bg-muted text-muted-foreground ${className}`}
      style={{ width: size, height: size }}
    >
      {address ? (
        <img src={address} alt="" className="size-full object-cover" referrerPolicy="no-referrer" />
      ) : (
        <Package size={Math.round(size / 2)} aria-hidden />
      )}
    </div>
  );
}

// The loader chips of a hit: its display categories that are loaders, in its own order,
// the first three.
export function hitLoaders(hit: SearchHit): string[] {
  const loaders: readonly string[] = LOADER_FILTERS;
  return (hit.displayCategories ?? []).filter((category) => loaders.includes(category)).slice(0, 3);
}

function CardFrame({
  onOpen,
  image,
  title,
  byline,
  text,
  footer,
}: {
  onOpen: () => void;
  image: string | null | undefined;
  title: string;
  byline: string;
  text: string;
  footer: ReactNode;
}) {
  return (
    <motion.button
      type="button"
      layout="position"
      initial={{ opacity: 0, y: 6 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.15, ease: "easeOut" }}
      onClick={onOpen}
      className="group flex w-full min-w-0 gap-3 rounded-xl border border-border bg-card p-3 text-left transition-colors hover:border-primary/60"
    >
      <CatalogueImage url={image} size={48} />
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <div className="truncate text-sm font-semibold transition-colors group-hover:text-primary">{title}</div>
        <div className="truncate text-xs text-muted-foreground">{byline}</div>
        <p className="line-clamp-2 text-xs text-muted-foreground">{text}</p>
        <div className="mt-auto flex flex-wrap items-center gap-x-3 gap-y-1 pt-1 text-xs text-muted-foreground">{footer}</div>
      </div>
    </motion.button>
  );
}

function Count({ icon, value }: { icon: ReactNode; value: number }) {
  return (
    <span className="flex items-center gap-1 whitespace-nowrap">
      {icon}
      {formatCount(value)}
    </span>
  );
}

export function ModrinthResultCard({ hit, onOpen }: { hit: SearchHit; onOpen: () => void }) {
  return (
    <CardFrame
      onOpen={onOpen}
      image={hit.iconUrl}
      title={hit.title}
      byline={hit.author}
      text={hit.description}
      footer={
        <>
          <Count icon={<Download size={12} aria-hidden />} value={hit.downloads} />
          <Count icon={<Heart size={12} aria-hidden />} value={hit.follows} />
          <span className="ml-auto flex gap-1" data-testid="loader-chips">
            {hitLoaders(hit).map((loader) => (
              <LoaderChip key={loader} loader={loader} />
            ))}
          </span>
        </>
      }
    />
  );
}

export function CurseForgeResultCard({ mod, onOpen }: { mod: CurseForgeMod; onOpen: () => void }) {
  const { t } = useI18n();
  return (
    <CardFrame
      onOpen={onOpen}
      image={mod.logo?.thumbnailUrl}
      title={mod.name}
      byline={mod.authors.map((author) => author.name).join(", ")}
      text={mod.summary}
      footer={
        <>
          <Count icon={<Download size={12} aria-hidden />} value={Number(mod.downloadCount)} />
          {mod.allowModDistribution === false && (
            <span className="ml-auto flex items-center gap-1 text-amber-400">
              <TriangleAlert size={12} aria-hidden />
              {t("browse.manual")}
            </span>
          )}
        </>
      }
    />
  );
}
