import { CallbackRegistry } from "./callbacks";
import { errorText } from "./message";
import type { Delivery, InvokeArgs, Transport } from "./types";

// The in-page fake back-end for component and browser tests: a test sets the command
// handlers, reads the calls made, and pushes channel records and events. Calls travel
// as they would on the wire: arguments and results go through JSON, so a channel
// argument arrives as its "__CHANNEL__:<id>" text.

export type FakeArgs = Record<string, unknown>;

export interface FakeCall {
  cmd: string;
  args: FakeArgs | Uint8Array;
}

// Answers one call: its value is the result; a throw (or a rejected promise) is the
// error, whose text reaches the page unchanged.
export type FakeHandler = (args: FakeArgs, call: FakeCall) => unknown;

export interface FakeBridgeOptions {
  handlers?: Record<string, FakeHandler>;
  label?: string | null;
}

// A browser test sets this before the page's script runs (an init script); the page
// then talks to a fake built from it and leaves the fake under `bridge`.
export interface FakeBridgeGlobal extends FakeBridgeOptions {
  bridge?: FakeBridge;
  // The page's stores, by name ("settings", "auth", "instances").
  stores?: Record<string, FakeStore>;
}

export interface FakeStore {
  getState(): unknown;
  setState(partial: Record<string, unknown>): void;
}

declare global {
  interface Window {
    __ORVIKAN_FAKE_BRIDGE__?: FakeBridgeGlobal;
  }
}

// The sending end of one of the page's channels.
export interface FakeChannel {
  readonly id: number;
  send(record: unknown): void;
  end(): void;
}

const channelPrefix = "__CHANNEL__:";

function answered<T>(value: T): T {
  return value === undefined ? (null as T) : JSON.parse(JSON.stringify(value));
}

// The shell plug-in calls a page makes on its own; a test may replace any of them.
const quietPlugins = [
  "plugin:window|show",
  "plugin:window|minimize",
  "plugin:window|toggle_maximize",
  "plugin:window|close",
  "plugin:updater|check",
];

export class FakeBridge implements Transport {
  readonly kind = "fake";
  readonly windowLabel: string | null;
  readonly calls: FakeCall[] = [];
  #handlers = new Map<string, FakeHandler>();
  #registry = new CallbackRegistry();
  #listeners = new Map<number, { event: string; handler: number }>();
  #nextEventId = 1;
  #nextIndex = new Map<number, number>();

  constructor(options: FakeBridgeOptions = {}) {
    this.windowLabel = options.label === undefined ? "main" : options.label;
    for (const cmd of quietPlugins) this.#handlers.set(cmd, () => null);
    for (const [cmd, handler] of Object.entries(options.handlers ?? {})) this.#handlers.set(cmd, handler);
  }

  handle(cmd: string, handler: FakeHandler): this {
    this.#handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd: string): FakeCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  async invoke(cmd: string, args: InvokeArgs): Promise<unknown> {
    const call: FakeCall = {
      cmd,
      args:
        args instanceof ArrayBuffer || ArrayBuffer.isView(args)
          ? new Uint8Array(args instanceof ArrayBuffer ? args.slice(0) : args.buffer.slice(args.byteOffset, args.byteOffset + args.byteLength))
          : JSON.parse(JSON.stringify(args ?? {})),
    };
    this.calls.push(call);
    await Promise.resolve();
    if (cmd === "plugin:event|listen") return this.#listen(call.args as FakeArgs);
    if (cmd === "plugin:event|unlisten") {
      this.#listeners.delete(Number((call.args as FakeArgs).eventId));
      return null;
    }
    const handler = this.#handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    try {
      return answered(await handler(call.args as FakeArgs, call));
    } catch (error) {
      throw errorText(error);
    }
  }

  register(callback: (item: unknown) => void): number {
    return this.#registry.register(callback);
  }

  unregister(id: number): void {
    this.#registry.unregister(id);
  }

  convertFileSrc(path: string, protocol: string): string {
    return `${protocol}://localhost/${encodeURIComponent(path)}`;
  }

  // The page's channel: a Channel itself, its "__CHANNEL__:<id>" text or its number.
  // Records sent here carry the next index of that channel.
  channel(ref: unknown): FakeChannel {
    const id = channelId(ref);
    const next = () => {
      const index = this.#nextIndex.get(id) ?? 0;
      this.#nextIndex.set(id, index + 1);
      return index;
    };
    return {
      id,
      send: (record) => this.deliver([{ channel: id, index: next(), message: answered(record) }]),
      end: () => this.deliver([{ channel: id, index: this.#nextIndex.get(id) ?? 0, end: true }]),
    };
  }

  // Hands a batch to the page exactly as given (indexes, order and all).
  deliver(batch: readonly Delivery[]): void {
    this.#registry.deliver(batch);
  }

  // The event to every listener of its name.
  emit(event: string, payload: unknown): void {
    const batch: Delivery[] = [];
    for (const [id, listener] of this.#listeners) {
      if (listener.event === event) batch.push({ handler: listener.handler, event: { event, id, payload: answered(payload) } });
    }
    this.deliver(batch);
  }

  // The names the page listens to now, one per listener.
  listening(): string[] {
    return Array.from(this.#listeners.values(), (listener) => listener.event);
  }

  #listen(args: FakeArgs): number {
    if (typeof args.event !== "string" || typeof args.handler !== "number") throw "invalid args for plugin:event|listen";
    const id = this.#nextEventId++;
    this.#listeners.set(id, { event: args.event, handler: args.handler });
    return id;
  }
}

function channelId(ref: unknown): number {
  if (typeof ref === "number") return ref;
  if (typeof ref === "string" && ref.startsWith(channelPrefix)) return Number(ref.slice(channelPrefix.length));
  if (ref && typeof ref === "object" && "id" in ref && typeof ref.id === "number") return ref.id;
  throw new Error(`not a channel: ${String(ref)}`);
}
