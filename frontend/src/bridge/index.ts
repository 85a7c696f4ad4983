// The front-end's one way to the back-end. Every call, channel, event and shell
// operation goes through here, whichever back-end serves the page (transport.ts).

import { Channel } from "./channel";
import { transport } from "./transport";
import type { EventRecord, InvokeArgs, TransportKind, UnlistenFn } from "./types";

export { Channel } from "./channel";
export { FakeBridge, type FakeArgs, type FakeCall, type FakeChannel, type FakeHandler, type FakeStore } from "./fake";
export { errorText } from "./message";
export { installFakeBridge, resetBridge } from "./transport";
export type { EventRecord, InvokeArgs, TransportKind, UnlistenFn } from "./types";

// Calls a command ("get_data_dir") or a shell plug-in command ("plugin:window|show").
// Rejects with the command's error text, unchanged (a string).
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  return transport().invoke(cmd, args) as Promise<T>;
}

// Which back-end serves the page.
export function backEnd(): TransportKind {
  return transport().kind;
}

// Listens for a named event of any target; resolves with the function that stops it.
export async function listen<T = unknown>(event: string, handler: (event: EventRecord<T>) => void): Promise<UnlistenFn> {
  const t = transport();
  const callback = t.register((item) => handler(item as EventRecord<T>));
  let eventId: number;
  try {
    eventId = await t.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: callback }) as number;
  } catch (error) {
    t.unregister(callback);
    throw error;
  }
  let stopped = false;
  return async () => {
    if (stopped) return;
    stopped = true;
    t.unregister(callback);
    await t.invoke("plugin:event|unlisten", { event, eventId });
  };
}

export interface AppWindow {
  readonly label: string;
  show(): Promise<void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
}

// The window the page runs in; null outside any shell.
export function currentWindow(): AppWindow | null {
  const label = transport().windowLabel;
  if (label === null) return null;
  const call = (command: string) => () => invoke<void>(`plugin:window|${command}`, { label });
  return {
    label,
    show: call("show"),
    minimize: call("minimize"),
    toggleMaximize: call("toggle_maximize"),
    close: call("close"),
  };
}

// What the updater's check answers when a newer version exists.
export interface UpdateDescriptor {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

export class Update {
  readonly rid: number;
  readonly version: string;
  readonly currentVersion: string;
  readonly date: string | null;
  readonly body: string | null;

  constructor(descriptor: UpdateDescriptor) {
    this.rid = descriptor.rid;
    this.version = descriptor.version;
    this.currentVersion = descriptor.currentVersion;
    this.date = descriptor.date ?? null;
    this.body = descriptor.body ?? null;
  }

  // Downloads, checks and installs the update; `onEvent` gets its progress records.
  async downloadAndInstall(onEvent?: (event: unknown) => void): Promise<void> {
    await invoke("plugin:updater|download_and_install", { onEvent: new Channel(onEvent), rid: this.rid });
  }
}

// Null when the running version is current.
export async function checkForUpdate(): Promise<Update | null> {
  const descriptor = await invoke<UpdateDescriptor | null>("plugin:updater|check", {});
  return descriptor ? new Update(descriptor) : null;
}

export function restartApp(): Promise<void> {
  return invoke("plugin:process|restart", {});
}

// Opens a web address in the user's browser.
export function openExternal(url: string): Promise<void> {
  return invoke("plugin:shell|open", { path: url });
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  filters?: FileFilter[];
  defaultPath?: string;
}

export interface OpenDialogOptions extends SaveDialogOptions {
  multiple?: boolean;
  directory?: boolean;
}

// The chosen path (a list with `multiple`), or null when the dialog was cancelled.
export function openFileDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openFileDialog(options?: OpenDialogOptions): Promise<string | null>;
export function openFileDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

export function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { options });
}

// The address under which the page shows a local file (an icon, a screenshot).
export function convertFileSrc(path: string, protocol = "asset"): string {
  return transport().convertFileSrc(path, protocol);
}
