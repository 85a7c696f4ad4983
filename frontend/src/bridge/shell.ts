import type { InvokeArgs, Transport } from "./types";

// What the desktop shell defines in its window before any page script runs.
export interface ShellInternals {
  invoke(cmd: string, args?: InvokeArgs, options?: unknown): Promise<unknown>;
  transformCallback(callback: (item: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  convertFileSrc(path: string, protocol?: string): string;
  metadata: { currentWindow: { label: string } };
}

declare global {
  interface Window {
    __VAMON_INTERNALS__?: ShellInternals;
  }
}

// The desktop shell's window: calls, callbacks and file addresses are the shell's.
export function shellTransport(internals: ShellInternals): Transport {
  return {
    kind: "shell",
    windowLabel: internals.metadata.currentWindow.label,
    invoke: (cmd, args) => internals.invoke(cmd, args),
    register: (callback) => internals.transformCallback(callback),
    unregister: (id) => internals.unregisterCallback(id),
    convertFileSrc: (path, protocol) => internals.convertFileSrc(path, protocol),
  };
}

// A page opened outside any shell: it draws, but every call fails.
export const noBackEndText = "The launcher's back-end is not available here";

export function noTransport(): Transport {
  let next = 1;
  return {
    kind: "none",
    windowLabel: null,
    invoke: () => Promise.reject(noBackEndText),
    register: () => next++,
    unregister: () => {},
    convertFileSrc: (path, protocol) => `${protocol}://localhost/${encodeURIComponent(path)}`,
  };
}
