import { Plus } from "lucide-react";
import { useI18n } from "../../i18n";

// What the Library shows while there are no instances.
export function NewInstanceCard({ onAdd }: { onAdd: () => void }) {
  const { t } = useI18n();
  return (
    <div className="flex flex-col items-center gap-2 py-16 text-center">
      <span className="text-5xl leading-none" aria-hidden>
        📦
      </span>
      <p className="mt-2 text-base font-semibold">{t("library.noInstances")}</p>
      <p className="max-w-sm text-sm text-muted-foreground">{t("library.noInstances.sub")}</p>
      <button
        type="button"
        onClick={onAdd}
        className="mt-3 flex items-center gap-2 rounded-lg border border-border px-4 py-2 text-sm font-medium hover:bg-muted"
      >
        <Plus size={15} aria-hidden />
        {t("library.createFirst")}
      </button>
    </div>
  );
}
