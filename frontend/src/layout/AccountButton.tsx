import { CircleUser, LogOut, Plus } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";
import { errorText } from "../bridge";
import { useI18n } from "../i18n";
import { useAuthStore } from "../stores/auth";
import { PlayerHead } from "./PlayerHead";

// The account slot at the foot of the rail. It loads the saved accounts when first shown;
// without a signed-in account a press opens the sign-in dialog, with one the account menu.
export function AccountButton({ showLabel = false }: { showLabel?: boolean }) {
  const { t } = useI18n();
  const loadProfiles = useAuthStore((state) => state.loadProfiles);
  const openModal = useAuthStore((state) => state.openModal);
  const active = useAuthStore((state) => state.activeProfile);
  const [menuOpen, setMenuOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const loaded = useRef(false);

  useEffect(() => {
    if (loaded.current) return;
    loaded.current = true;
    void loadProfiles();
  }, [loadProfiles]);

  const label = active?.username ?? t("account.signIn");
  return (
    <>
      <button
        ref={button}
        type="button"
        title={label}
        aria-expanded={active ? menuOpen : undefined}
        onClick={() => (active ? setMenuOpen((open) => !open) : openModal())}
        className="flex h-10 w-full shrink-0 items-center gap-2 rounded-lg px-2 whitespace-nowrap hover:bg-muted"
      >
        {active ? (
          <PlayerHead uuid={active.mcUuid} username={active.username} />
        ) : (
          <CircleUser size={22} className="shrink-0 text-muted-foreground" />
        )}
        {showLabel &&
          (active ? (
            <span className="truncate text-sm font-medium">{active.username}</span>
          ) : (
            <span className="truncate text-sm text-muted-foreground">{t("account.signIn")}</span>
          ))}
      </button>
      {menuOpen && active && <AccountMenu anchor={button} onClose={() => setMenuOpen(false)} />}
    </>
  );
}

// The saved accounts above the account button: switch, add one, sign out of the active one.
export function AccountMenu({ anchor, onClose }: { anchor: RefObject<HTMLElement | null>; onClose: () => void }) {
  const { t } = useI18n();
  const profiles = useAuthStore((state) => state.profiles);
  const active = useAuthStore((state) => state.activeProfile);
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; bottom: number } | null>(null);

  useLayoutEffect(() => {
    const rect = anchor.current?.getBoundingClientRect();
    if (rect) setPlace({ left: rect.left, bottom: window.innerHeight - rect.top + 4 });
  }, [anchor]);

  useEffect(() => {
    const press = (event: PointerEvent) => {
      const target = event.target as Node;
      if (menu.current?.contains(target) || anchor.current?.contains(target)) return;
      onClose();
    };
    document.addEventListener("pointerdown", press);
    return () => document.removeEventListener("pointerdown", press);
  }, [anchor, onClose]);

  const choose = (id: string) => {
    onClose();
    useAuthStore
      .getState()
      .setActiveProfile(id)
      .catch((error: unknown) => console.error("set active profile", errorText(error)));
  };
  const signOut = async (id: string) => {
    try {
      await useAuthStore.getState().logout(id);
      onClose();
    } catch (error) {
      console.error("logout", errorText(error));
    }
  };

  return createPortal(
    <div
      ref={menu}
      role="menu"
      style={place ?? { visibility: "hidden" }}
      className="fixed z-50 w-56 overflow-hidden rounded-xl border border-border bg-card shadow-2xl"
    >
      <div className="p-1">
        {profiles.map((profile) => {
          const isActive = profile.id === active?.id;
          return (
            <button
              key={profile.id}
              type="button"
              role="menuitem"
              onClick={() => choose(profile.id)}
              className={`flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm ${
                isActive ? "bg-primary/15 text-primary" : "text-foreground hover:bg-muted"
              }`}
            >
              <Avatar url={profile.avatarUrl} />
              <span className="min-w-0 flex-1 truncate">{profile.username}</span>
              {isActive && (
                <span className="rounded-full bg-primary/20 px-1.5 py-0.5 text-[10px] text-primary">{t("account.active")}</span>
              )}
            </button>
          );
        })}
      </div>
      <div className="border-t border-border p-1">
        <button
          type="button"
          role="menuitem"
          onClick={() => {
            onClose();
            useAuthStore.getState().openModal();
          }}
          className="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm hover:bg-muted"
        >
          <Plus size={15} className="text-muted-foreground" aria-hidden />
          {t("account.addAccount")}
        </button>
        {active && (
          <button
            type="button"
            role="menuitem"
            onClick={() => void signOut(active.id)}
            className="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm text-red-500 hover:bg-red-500/10"
          >
            <LogOut size={15} aria-hidden />
            {t("account.logout")}
          </button>
        )}
      </div>
    </div>,
    document.body,
  );
}

// An account's picture from its address; a plain grey square when it does not load.
export function Avatar({ url }: { url: string }) {
  const [failed, setFailed] = useState(false);
  if (failed || !url) return <span data-testid="avatar-failed" className="size-6 shrink-0 bg-muted" />;
  return <img src={url} alt="" onError={() => setFailed(true)} className="size-6 shrink-0 object-cover" />;
}
