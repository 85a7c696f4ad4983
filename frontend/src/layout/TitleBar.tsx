import { CircleArrowUp, Minus, Square, X } from "lucide-react";
import { useMemo, type ReactNode } from "react";
import { currentWindow, type AppWindow } from "../bridge";
import { useI18n } from "../i18n";

export interface TitleBarProps {
  updateAvailable: boolean;
  updateVersion?: string | null;
  onUpdateClick: () => void;
}

// The window's own title bar: pressing on the bar (or on the product name, which lets
// the pointer through) moves the window; its buttons do not. Outside the shell the
// window buttons are drawn and do nothing.
export function TitleBar({ updateAvailable, updateVersion, onUpdateClick }: TitleBarProps) {
  const { t } = useI18n();
  const appWindow = useMemo(() => currentWindow(), []);
  const run = (action: (window: AppWindow) => Promise<void>) => () => {
    if (appWindow) action(appWindow).catch((error: unknown) => console.error("window", error));
  };
  return (
    <header
      data-vamon-drag-region
      className="relative flex h-9 shrink-0 items-center justify-between border-b border-border bg-card px-3 select-none"
    >
      <span className="pointer-events-none text-sm font-semibold text-primary">Orvikan</span>
      {updateAvailable && (
        <button
          type="button"
          onClick={onUpdateClick}
          title={updateVersion ? t("update.version", { version: updateVersion }) : t("update.available")}
          className="absolute left-1/2 flex -translate-x-1/2 items-center gap-1 rounded-full bg-primary/15 px-2.5 py-0.5 text-[10px] font-semibold text-primary hover:bg-primary/25"
        >
          <CircleArrowUp size={12} aria-hidden />
          {t("update.available")}
        </button>
      )}
      <div className="flex gap-1">
        <WindowButton label={t("window.minimize")} onClick={run((w) => w.minimize())}>
          <Minus size={14} />
        </WindowButton>
        <WindowButton label={t("window.maximize")} onClick={run((w) => w.toggleMaximize())}>
          <Square size={12} />
        </WindowButton>
        <WindowButton label={t("window.close")} onClick={run((w) => w.close())} danger>
          <X size={14} />
        </WindowButton>
      </div>
    </header>
  );
}

function WindowButton(props: { label: string; onClick: () => void; danger?: boolean; children: ReactNode }) {
  const hover = props.danger ? "hover:bg-danger/80 hover:text-white" : "hover:bg-muted hover:text-foreground";
  return (
    <button
      type="button"
      title={props.label}
      onClick={props.onClick}
      className={`flex h-7 w-8 items-center justify-center rounded text-muted-foreground ${hover}`}
    >
      {props.children}
    </button>
  );
}
