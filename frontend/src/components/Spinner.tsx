import { LoaderCircle } from "lucide-react";

// The busy mark: one turn a second, linearly, without end.
export function Spinner({ size = 16, className = "" }: { size?: number; className?: string }) {
  return <LoaderCircle size={size} aria-hidden className={`shrink-0 animate-spin ${className}`} />;
}
