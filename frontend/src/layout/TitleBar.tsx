import { Minus, Square, X } from "lucide-react";
import type { ReactNode } from "react";
import { currentWindow } from "../bridge";

// The window's own title bar: pressing on it moves the window; its buttons do not.
export function TitleBar() {
  const appWindow = currentWindow();
  const run = (action: (() => Promise<void>) | undefined) => () => {
    action?.().catch((error: unknown) => console.error("window", error));
  };
  return (
    <header
      data-vamon-drag-region
      className="flex h-9 shrink-0 items-center justify-between border-b border-border bg-card px-3 select-none"
    >
      <span className="pointer-events-none text-sm font-semibold text-primary">Orvikan</span>
      <div className="flex gap-1">
        <WindowButton label="Minimize" onClick={run(appWindow?.minimize)}>
          <Minus size={14} />
        </WindowButton>
        <WindowButton label="Maximize" onClick={run(appWindow?.toggleMaximize)}>
          <Square size={12} />
        </WindowButton>
        <WindowButton label="Close" onClick={run(appWindow?.close)} danger>
          <X size={14} />
        </WindowButton>
      </div>
    </header>
  );
}

function WindowButton(props: { label: string; onClick: () => void; danger?: boolean; children: ReactNode }) {
  const hover = props.danger ? "hover:bg-[oklch(63.7%_0.237_25.331)]/80 hover:text-white" : "hover:bg-muted";
  return (
    <button
      type="button"
      aria-label={props.label}
      onClick={props.onClick}
      className={`flex h-7 w-8 items-center justify-center rounded text-muted-foreground ${hover}`}
    >
      {props.children}
    </button>
  );
}
