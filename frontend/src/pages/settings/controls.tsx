import type { ReactNode } from "react";

// The controls of the Settings page.

export function SettingsSectionTitle({ children }: { children: ReactNode }) {
  return <h2 className="mb-2 text-xs font-semibold tracking-wider text-muted-foreground uppercase">{children}</h2>;
}

export function SettingsCard({ children }: { children: ReactNode }) {
  return <div className="divide-y divide-border rounded-xl border border-border bg-card">{children}</div>;
}

// One line of a card: the label (and a muted sub-text) on the left, the controls right.
export function SettingRow({ label, sub, children }: { label: ReactNode; sub?: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex items-center gap-4 px-4 py-3">
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium">{label}</div>
        {sub !== undefined && <div className="mt-0.5 text-xs text-muted-foreground">{sub}</div>}
      </div>
      {children}
    </div>
  );
}

export interface Segment<T extends string> {
  value: T;
  label: string;
  icon?: ReactNode;
}

export function SegmentedControl<T extends string>({
  options,
  value,
  onChange,
  label,
}: {
  options: readonly Segment<T>[];
  value: T;
  onChange: (value: T) => void;
  label: string;
}) {
  return (
    <div role="group" aria-label={label} className="flex shrink-0 overflow-hidden rounded-lg border border-border">
      {options.map((option) => {
        const chosen = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            aria-pressed={chosen}
            onClick={() => onChange(option.value)}
            className={`flex items-center gap-1.5 px-3 py-1.5 text-xs font-medium whitespace-nowrap ${
              chosen ? "bg-primary text-white" : "text-muted-foreground hover:bg-muted hover:text-foreground"
            }`}
          >
            {option.icon}
            {option.label}
          </button>
        );
      })}
    </div>
  );
}

export function ToggleSwitch({ checked, onChange, label }: { checked: boolean; onChange: (on: boolean) => void; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      onClick={() => onChange(!checked)}
      className={`relative h-5 w-10 shrink-0 rounded-full transition-colors ${checked ? "bg-primary" : "bg-border"}`}
    >
      <span
        className={`absolute top-0.5 left-0.5 size-4 rounded-full bg-white shadow transition-transform ${checked ? "translate-x-5" : ""}`}
      />
    </button>
  );
}

// Whole MiB as shown: from 1,024 on in GB with one decimal (halves up), else in MB.
export function formatMemory(mb: number): string {
  if (mb >= 1024) return `${(Math.round((mb * 10) / 1024) / 10).toFixed(1)} GB`;
  return `${mb} MB`;
}
