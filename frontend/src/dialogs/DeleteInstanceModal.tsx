import { useState } from "react";
import type { Instance } from "../bindings";
import { errorText } from "../bridge";
import { ErrorText } from "../components/ErrorText";
import { ModalFrame } from "../components/ModalFrame";
import { Spinner } from "../components/Spinner";
import { useI18n } from "../i18n";
import { useInstanceStore } from "../stores/instances";

// Asks before an instance and its folder go. Deleting is refused while its game runs.
export function DeleteInstanceModal({ instance, onClose }: { instance: Instance; onClose: () => void }) {
  const { t } = useI18n();
  const running = useInstanceStore((state) => state.runningIds.has(instance.id));
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const confirm = async () => {
    setError(null);
    setDeleting(true);
    try {
      await useInstanceStore.getState().remove(instance.id);
      onClose();
    } catch (failure) {
      const text = errorText(failure);
      console.error("delete instance", text);
      setError(text);
      setDeleting(false);
    }
  };

  return (
    <ModalFrame title={t("delete.title")} onClose={onClose}>
      <p className="text-sm break-words text-muted-foreground">{t("delete.body", { name: instance.name })}</p>
      {error !== null && <ErrorText className="mt-3">{error}</ErrorText>}
      <div className="mt-5 grid grid-cols-2 gap-2">
        <button
          type="button"
          onClick={onClose}
          className="rounded-lg border border-border px-3 py-2 text-sm font-medium hover:bg-muted"
        >
          {t("delete.cancel")}
        </button>
        <button
          type="button"
          disabled={deleting || running}
          onClick={() => void confirm()}
          className="flex items-center justify-center gap-2 rounded-lg bg-red-600 px-3 py-2 text-sm font-semibold text-white hover:bg-red-500 disabled:cursor-default disabled:opacity-60 disabled:hover:bg-red-600"
        >
          {deleting && <Spinner size={14} />}
          {t("delete.confirm")}
        </button>
      </div>
    </ModalFrame>
  );
}
