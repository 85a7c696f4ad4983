import type { ReactNode } from "react";

// A failure the player waits for, in the back-end's own words: red, wrapped, selectable.
// The screen keeps it until the next attempt.
export function ErrorText({
  children,
  size = "sm",
  className = "",
}: {
  children: ReactNode;
  size?: "sm" | "xs";
  className?: string;
}) {
  return (
    <p
      role="alert"
      className={`text-error ${size === "xs" ? "text-xs" : "text-sm"} break-words whitespace-pre-wrap select-text ${className}`}
    >
      {children}
    </p>
  );
}
