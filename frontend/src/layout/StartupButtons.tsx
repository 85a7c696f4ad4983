import type { ReactNode } from "react";
import { Spinner } from "../components/Spinner";

export interface StartupButtonsProps {
  secondary: string;
  onSecondary: () => void;
  primary: ReactNode;
  // Shown on the primary button while its work runs.
  busyLabel: string;
  onPrimary: () => void;
  busy: boolean;
}

// The button row of the start-up dialogs: the secondary button, which takes the focus
// when the dialog opens and is hidden while the work runs, and the primary one, disabled
// with a spinner meanwhile.
export function StartupButtons({ secondary, onSecondary, primary, busyLabel, onPrimary, busy }: StartupButtonsProps) {
  return (
    <div className="flex gap-3">
      {!busy && (
        <button
          type="button"
          autoFocus
          onClick={onSecondary}
          className="flex-1 rounded-lg border border-border px-3 py-2 text-sm font-medium text-muted-foreground hover:bg-muted"
        >
          {secondary}
        </button>
      )}
      <button
        type="button"
        disabled={busy}
        onClick={onPrimary}
        className="flex flex-1 items-center justify-center gap-1.5 rounded-lg bg-primary px-3 py-2 text-center text-sm font-medium text-white [&>svg]:shrink-0 hover:opacity-90 disabled:opacity-60 disabled:hover:opacity-60"
      >
        {busy ? (
          <>
            <Spinner size={14} />
            {busyLabel}
          </>
        ) : (
          primary
        )}
      </button>
    </div>
  );
}

// Keeps the focus inside the dialog holding `element` while its focused control goes away
// or becomes disabled.
export function focusDialogOf(element: Element | null): void {
  element?.closest<HTMLElement>('[role="dialog"]')?.focus({ preventScroll: true });
}
