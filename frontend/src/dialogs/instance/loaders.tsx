import type { ReactNode } from "react";

// The loaders offered, in the order the dialogs show them.
export const LOADER_CHOICES = ["vanilla", "fabric", "quilt", "neoforge", "forge"] as const;

// The loaders that need a loader version: every choice but "vanilla".
export const VERSIONED_LOADERS: readonly string[] = ["fabric", "quilt", "neoforge", "forge"];

export function needsLoaderVersion(loader: string): boolean {
  return VERSIONED_LOADERS.includes(loader);
}

// "neoforge" → "Neoforge".
export function loaderLabel(loader: string): string {
  return loader.charAt(0).toUpperCase() + loader.slice(1);
}

// A memory size in MiB as "1.5 GB" from 1024 up, else "768 MB".
export function sizeText(mib: number): string {
  return mib >= 1024 ? `${(mib / 1024).toFixed(1)} GB` : `${mib} MB`;
}

export const fieldLabel = "mb-1.5 block text-xs font-medium text-muted-foreground";
export const textField =
  "w-full rounded-lg border border-border bg-background px-3 py-2 text-sm outline-none focus:border-primary disabled:opacity-60 aria-[invalid=true]:border-error";
export const primaryButton =
  "flex w-full items-center justify-center gap-2 rounded-lg bg-primary px-3 py-2 text-sm font-semibold text-white hover:bg-primary/85 disabled:cursor-default disabled:opacity-50 disabled:hover:bg-primary";

export function Field({ label, htmlFor, children }: { label: ReactNode; htmlFor?: string; children: ReactNode }) {
  return (
    <div>
      {htmlFor ? (
        <label htmlFor={htmlFor} className={fieldLabel}>
          {label}
        </label>
      ) : (
        <div className={fieldLabel}>{label}</div>
      )}
      {children}
    </div>
  );
}

// One button per loader, the chosen one in the primary colour.
export function LoaderButtons({
  value,
  onChange,
  disabled = false,
}: {
  value: string;
  onChange: (loader: string) => void;
  disabled?: boolean;
}) {
  return (
    <div className="grid grid-cols-5 gap-1.5" role="group">
      {LOADER_CHOICES.map((loader) => (
        <button
          key={loader}
          type="button"
          disabled={disabled}
          aria-pressed={value === loader}
          onClick={() => onChange(loader)}
          className={`truncate rounded-lg border px-1 py-1.5 text-xs font-medium disabled:cursor-default disabled:opacity-50 ${
            value === loader ? "border-primary bg-primary text-white" : "border-border hover:bg-muted"
          }`}
        >
          {loaderLabel(loader)}
        </button>
      ))}
    </div>
  );
}
