import { motion, useIsPresent, type TargetAndTransition, type Transition } from "motion/react";
import { X } from "lucide-react";
import { useEffect, useId, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useI18n } from "../i18n";

// The frames a dialog can sit in:
// - "narrow" (384 px) and "wide" (448 px): the instance dialogs and the sign-in dialog;
// - "startup": the Java setup and update dialogs the layout opens on its own (blurred
//   backdrop that does nothing when pressed, no exit animation);
// - "project": the catalogue project dialogs (42rem, the body scrolls on its own);
// - "serverPack" and "strip": the server pack dialog and the strip dialog over it.
export type ModalVariant = "narrow" | "wide" | "startup" | "project" | "serverPack" | "strip";

interface VariantStyle {
  backdrop: string;
  // A press outside the box closes the dialog.
  outsideCloses: boolean;
  box: string;
  // Panels lay out their own body, which scrolls; other boxes scroll as a whole.
  panel: boolean;
  from: TargetAndTransition;
  transition: Transition;
  exits: boolean;
  closeIcon: number;
}

const boxBase = "relative w-full border border-border bg-card shadow-2xl outline-none";
const pageBox = `${boxBase} max-h-[90vh] overflow-y-auto rounded-xl p-6`;
const panelBox = `${boxBase} flex flex-col overflow-hidden rounded-xl`;

const instant: Transition = { duration: 0.15, ease: "easeOut" };
const panelEnter: Transition = { duration: 0.18, ease: "easeOut" };

export const MODAL_VARIANTS: Readonly<Record<ModalVariant, VariantStyle>> = {
  narrow: {
    backdrop: "bg-black/60",
    outsideCloses: true,
    box: `${pageBox} max-w-[384px]`,
    panel: false,
    from: { opacity: 0, scale: 0.95, y: 8 },
    transition: instant,
    exits: true,
    closeIcon: 15,
  },
  wide: {
    backdrop: "bg-black/60",
    outsideCloses: true,
    box: `${pageBox} max-w-[448px]`,
    panel: false,
    from: { opacity: 0, scale: 0.95, y: 8 },
    transition: instant,
    exits: true,
    closeIcon: 15,
  },
  startup: {
    backdrop: "bg-black/60 backdrop-blur-[8px]",
    outsideCloses: false,
    box: `${boxBase} flex max-h-[90vh] max-w-[384px] flex-col gap-4 overflow-y-auto rounded-2xl p-6`,
    panel: false,
    from: { opacity: 0, scale: 0.95 },
    transition: instant,
    exits: false,
    closeIcon: 16,
  },
  project: {
    backdrop: "bg-black/60",
    outsideCloses: true,
    box: `${panelBox} max-h-[85vh] max-w-[42rem]`,
    panel: true,
    from: { opacity: 0, scale: 0.97, y: 12 },
    transition: panelEnter,
    exits: true,
    closeIcon: 16,
  },
  serverPack: {
    backdrop: "bg-black/70",
    outsideCloses: true,
    box: `${panelBox} max-h-[75vh] max-w-[32rem]`,
    panel: true,
    from: { opacity: 0, scale: 0.97, y: 12 },
    transition: panelEnter,
    exits: true,
    closeIcon: 16,
  },
  strip: {
    backdrop: "bg-black/60",
    outsideCloses: false,
    box: `${pageBox} max-w-[24rem]`,
    panel: false,
    from: { opacity: 0, scale: 0.95, y: 10 },
    transition: { duration: 0.16, ease: "easeOut" },
    exits: true,
    closeIcon: 16,
  },
};

export interface ModalFrameProps {
  // Names the dialog; shown as its heading.
  title: ReactNode;
  // The close button, and a press outside the box where the frame allows it.
  onClose?: () => void;
  variant?: ModalVariant;
  // Under the title: a subtitle, a by-line.
  description?: ReactNode;
  // Before the title block: an icon, an image.
  icon?: ReactNode;
  // Before the close button: the dialog's own small buttons.
  actions?: ReactNode;
  // False hides the close button (while something runs that may not be left).
  closable?: boolean;
  children?: ReactNode;
}

const focusable =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// A dialog over the whole window. Render it inside <AnimatePresence> so it can play its
// exit; nothing in it takes clicks while it leaves. It takes the focus when it opens
// (unless a field inside took it), keeps Tab inside, and gives the focus back when it
// goes. No key closes it.
export function ModalFrame({
  title,
  onClose,
  variant = "narrow",
  description,
  icon,
  actions,
  closable = true,
  children,
}: ModalFrameProps) {
  const { t } = useI18n();
  const style = MODAL_VARIANTS[variant];
  const present = useIsPresent();
  const titleId = useId();
  const descriptionId = useId();
  const box = useRef<HTMLDivElement>(null);
  const pressedOutside = useRef(false);

  // Taken while drawing, before a field inside can take the focus.
  const [previous] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  useEffect(() => {
    if (box.current && !box.current.contains(document.activeElement)) box.current.focus({ preventScroll: true });
    return () => {
      if (previous?.isConnected) previous.focus({ preventScroll: true });
    };
  }, [previous]);

  const outside = style.outsideCloses && onClose ? onClose : undefined;
  const onPointerDown = (event: PointerEvent) => {
    pressedOutside.current = event.target === event.currentTarget;
  };
  const onClick = (event: { target: EventTarget; currentTarget: EventTarget }) => {
    if (outside && pressedOutside.current && event.target === event.currentTarget) outside();
    pressedOutside.current = false;
  };

  const keepTabInside = (event: KeyboardEvent) => {
    const element = box.current;
    if (event.key !== "Tab" || !element || !element.contains(event.target as Node)) return;
    const items = Array.from(element.querySelectorAll<HTMLElement>(focusable)).filter((item) => item.offsetParent !== null);
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const first = items[0]!;
    const last = items[items.length - 1]!;
    if (event.shiftKey && (document.activeElement === first || document.activeElement === element)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const leaving = style.exits ? style.from : undefined;
  const header = (
    <div className={`flex items-start gap-3 ${style.panel ? "shrink-0 px-6 pt-6 pb-4" : variant === "startup" ? "" : "mb-5"}`}>
      {icon}
      <div className="min-w-0 flex-1">
        <h2 id={titleId} className="text-base font-semibold break-words">
          {title}
        </h2>
        {description !== undefined && (
          <div id={descriptionId} className="mt-1 text-xs text-muted-foreground">
            {description}
          </div>
        )}
      </div>
      {actions}
      {closable && onClose && (
        <button
          type="button"
          title={t("dialog.close")}
          onClick={onClose}
          className="-mt-1 -mr-1 flex size-7 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
        >
          <X size={style.closeIcon} aria-hidden />
        </button>
      )}
    </div>
  );

  return createPortal(
    <div className={present ? undefined : "pointer-events-none"}>
      <motion.div
        aria-hidden
        className={`fixed inset-0 z-50 ${style.backdrop}`}
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        exit={style.exits ? { opacity: 0 } : undefined}
        transition={style.transition}
      />
      <div
        className="fixed inset-0 z-50 flex items-center justify-center p-4"
        onPointerDown={onPointerDown}
        onClick={onClick}
      >
        <motion.div
          ref={box}
          role="dialog"
          aria-modal="true"
          aria-labelledby={titleId}
          aria-describedby={description !== undefined ? descriptionId : undefined}
          tabIndex={-1}
          onKeyDown={keepTabInside}
          className={style.box}
          initial={style.from}
          animate={{ opacity: 1, scale: 1, y: 0 }}
          exit={leaving}
          transition={style.transition}
        >
          {header}
          {style.panel ? <div className="flex min-h-0 flex-1 flex-col">{children}</div> : children}
        </motion.div>
      </div>
    </div>,
    document.body,
  );
}
