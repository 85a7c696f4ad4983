import { CircleUser } from "lucide-react";
import { useEffect, useRef } from "react";
import { useI18n } from "../i18n";
import { useAuthStore } from "../stores/auth";

// The account slot at the foot of the rail. It loads the saved accounts when first shown;
// without a signed-in account a press opens the sign-in dialog.
export function AccountButton({ showLabel = false }: { showLabel?: boolean }) {
  const { t } = useI18n();
  const loadProfiles = useAuthStore((state) => state.loadProfiles);
  const openModal = useAuthStore((state) => state.openModal);
  const loaded = useRef(false);

  useEffect(() => {
    if (loaded.current) return;
    loaded.current = true;
    void loadProfiles();
  }, [loadProfiles]);

  return (
    <button
      type="button"
      title={t("account.signIn")}
      onClick={openModal}
      className="flex h-10 w-full shrink-0 items-center gap-2 rounded-lg px-2 whitespace-nowrap hover:bg-muted"
    >
      <CircleUser size={22} className="shrink-0 text-muted-foreground" />
      {showLabel && <span className="truncate text-sm text-muted-foreground">{t("account.signIn")}</span>}
    </button>
  );
}
