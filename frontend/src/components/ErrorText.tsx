import type { ReactNode } from "react";

const CLAMPS = { 2: "line-clamp-2", 3: "line-clamp-3" } as const;

// A failure the player waits for, in the back-end's own words: red, wrapped, selectable.
// The screen keeps it until the next attempt. On a card it is small and cut after a few
// lines (`lines`), the whole text in its hover title.
export function ErrorText({
  children,
  size = "sm",
  className = "",
  lines,
}: {
  children: ReactNode;
  size?: "sm" | "xs";
  className?: string;
  lines?: keyof typeof CLAMPS;
}) {
  const cut = lines !== undefined;
  const small = cut || size === "xs";
  return (
    <p
      role="alert"
      title={cut && typeof children === "string" ? children : undefined}
      className={`text-error ${small ? "text-xs" : "text-sm"} break-words whitespace-pre-wrap select-text ${cut ? CLAMPS[lines] : ""} ${className}`}
    >
      {children}
    </p>
  );
}
