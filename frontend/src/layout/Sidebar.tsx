import { ChevronRight, Compass, House, LibraryBig, Settings, type LucideIcon } from "lucide-react";
import { AnimatePresence, motion, useReducedMotion, type Transition } from "motion/react";
import { NavLink } from "react-router";
import { useI18n, type TextKey } from "../i18n";
import { useSettingsStore } from "../stores/settings";
import { AccountButton } from "./AccountButton";

// The rail's widths and the spring that moves between them; the log panel's left edge
// follows the same.
export const SIDEBAR_WIDTH = { expanded: 180, collapsed: 56 } as const;
export const SIDEBAR_SPRING: Transition = { type: "spring", stiffness: 300, damping: 30 };

export function sidebarWidth(expanded: boolean): number {
  return expanded ? SIDEBAR_WIDTH.expanded : SIDEBAR_WIDTH.collapsed;
}

// The rail's transition, or none when the system asks for reduced motion.
export function useSidebarTransition(): Transition {
  return useReducedMotion() ? { duration: 0 } : SIDEBAR_SPRING;
}

const ENTRIES: readonly { to: string; label: TextKey; icon: LucideIcon }[] = [
  { to: "/", label: "nav.home", icon: House },
  { to: "/library", label: "nav.library", icon: LibraryBig },
  { to: "/browse", label: "nav.browse", icon: Compass },
  { to: "/settings", label: "nav.settings", icon: Settings },
];

export function Sidebar() {
  const { t } = useI18n();
  const expanded = useSettingsStore((state) => state.sidebarExpanded);
  const update = useSettingsStore((state) => state.update);
  const transition = useSidebarTransition();

  return (
    <motion.nav
      className="flex shrink-0 flex-col justify-between overflow-hidden border-r border-border bg-card py-3"
      initial={false}
      animate={{ width: sidebarWidth(expanded) }}
      transition={transition}
    >
      <div className="flex flex-col gap-1 px-2">
        {ENTRIES.map(({ to, label, icon: Icon }) => (
          // Selected on its own path and below it; "/" only on "/".
          <NavLink
            key={to}
            to={to}
            end={to === "/"}
            title={expanded ? undefined : t(label)}
            className={({ isActive }) =>
              `flex h-10 shrink-0 items-center gap-3 rounded-lg px-2 text-sm font-medium whitespace-nowrap ${
                isActive ? "bg-primary/15 text-primary" : "text-muted-foreground hover:bg-muted hover:text-foreground"
              }`
            }
          >
            <Icon size={20} className="shrink-0" />
            <AnimatePresence initial={false}>
              {expanded && (
                <motion.span initial={{ opacity: 0 }} animate={{ opacity: 1 }} transition={{ duration: 0.15 }}>
                  {t(label)}
                </motion.span>
              )}
            </AnimatePresence>
          </NavLink>
        ))}
      </div>
      <div className="flex flex-col items-center gap-1 px-2">
        <AccountButton showLabel={expanded} />
        <button
          type="button"
          title={expanded ? t("nav.sidebarCollapse") : t("nav.sidebarExpand")}
          onClick={() => update({ sidebarExpanded: !useSettingsStore.getState().sidebarExpanded })}
          className="flex h-8 w-10 shrink-0 items-center justify-center rounded-lg text-muted-foreground hover:bg-muted hover:text-foreground"
        >
          <motion.span
            className="flex"
            initial={false}
            animate={{ rotate: expanded ? 180 : 0 }}
            transition={transition === SIDEBAR_SPRING ? { duration: 0.2 } : { duration: 0 }}
          >
            <ChevronRight size={14} />
          </motion.span>
        </button>
      </div>
    </motion.nav>
  );
}
