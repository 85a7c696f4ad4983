// The message contract every back-end speaks (docs/bridge.md), seen from the page.

// A command's arguments: a JSON object with camelCase keys (channels included, which
// write themselves as "__CHANNEL__:<id>"), or raw bytes.
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView;

// One record of a channel, or its end marker; `index` runs from 0 and the end marker's
// index is the number of records sent.
export type ChannelDelivery =
  | { channel: number; index: number; message: unknown; end?: undefined }
  | { channel: number; index: number; end: true };

// A named event as a listener receives it.
export interface EventRecord<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventDelivery = { handler: number; event: EventRecord };

export type Delivery = ChannelDelivery | EventDelivery;

export type UnlistenFn = () => Promise<void>;

export type TransportKind = "shell" | "host" | "fake" | "none";

// How the page reaches a back-end: the desktop shell, the loopback test host, or the
// in-page fake. A transport only carries calls and numbered callbacks; channel order and
// listeners are the bridge's own, the same over every transport.
export interface Transport {
  readonly kind: TransportKind;
  // The current window's label; null when the page runs outside any shell.
  readonly windowLabel: string | null;
  // Resolves with the command's JSON result; rejects with its error text, unchanged.
  invoke(cmd: string, args: InvokeArgs): Promise<unknown>;
  // A numbered callback: a channel's callback receives each ChannelDelivery, a
  // listener's callback each EventRecord.
  register(callback: (item: unknown) => void): number;
  unregister(id: number): void;
  // The address under which the page loads a local file.
  convertFileSrc(path: string, protocol: string): string;
}
