import { Compass, House, LibraryBig, Settings } from "lucide-react";
import { NavLink } from "react-router";
import { useI18n, type TextKey } from "../i18n";

const entries: { to: string; label: TextKey; icon: typeof House }[] = [
  { to: "/", label: "nav.home", icon: House },
  { to: "/library", label: "nav.library", icon: LibraryBig },
  { to: "/browse", label: "nav.browse", icon: Compass },
  { to: "/settings", label: "nav.settings", icon: Settings },
];

export function Sidebar() {
  const { t } = useI18n();
  return (
    <nav className="flex w-[180px] shrink-0 flex-col gap-1 border-r border-border bg-card px-2 py-3">
      {entries.map(({ to, label, icon: Icon }) => (
        <NavLink
          key={to}
          to={to}
          end={to === "/"}
          className={({ isActive }) =>
            `flex h-10 items-center gap-3 rounded-lg px-2 text-sm font-medium whitespace-nowrap ${
              isActive ? "bg-primary/15 text-primary" : "text-muted-foreground hover:bg-muted hover:text-foreground"
            }`
          }
        >
          <Icon size={20} />
          {t(label)}
        </NavLink>
      ))}
    </nav>
  );
}
