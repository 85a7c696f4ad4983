// Stand-ins for the two real back-ends, for the bridge's own tests.
import { shellTransport, type ShellInternals } from "./shell";

// The desktop shell's __VAMON_INTERNALS__, answering every call with `answer`.
export function stubShell(answer: (cmd: string, args: unknown) => Promise<unknown>) {
  const callbacks = new Map<number, (item: unknown) => void>();
  let next = 1;
  const internals: ShellInternals = {
    invoke: (cmd, args) => answer(cmd, args),
    transformCallback: (callback) => {
      callbacks.set(next, callback);
      return next++;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    convertFileSrc: (path, protocol = "asset") => `${protocol}://localhost/${encodeURIComponent(path)}`,
    metadata: { currentWindow: { label: "main" } },
  };
  return { transport: shellTransport(internals), callbacks };
}

// A WebSocket that a test opens, feeds and closes by hand.
export class StubSocket {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSED = 3;
  static last: StubSocket | null = null;

  readonly url: string;
  readyState = StubSocket.CONNECTING;
  sent: string[] = [];
  #listeners = new Map<string, ((event: unknown) => void)[]>();

  constructor(url: URL | string) {
    this.url = String(url);
    StubSocket.last = this;
  }
  addEventListener(type: string, listener: (event: unknown) => void) {
    this.#listeners.set(type, [...(this.#listeners.get(type) ?? []), listener]);
  }
  send(frame: string) {
    if (this.readyState !== StubSocket.OPEN) throw new Error("not open");
    this.sent.push(frame);
  }
  frames(): { id: number; message: Record<string, unknown> }[] {
    return this.sent.map((frame) => JSON.parse(frame));
  }

  open() {
    this.readyState = StubSocket.OPEN;
    this.#fire("open", {});
  }
  receive(frame: unknown) {
    this.#fire("message", { data: typeof frame === "string" ? frame : JSON.stringify(frame) });
  }
  close(reason = "") {
    this.readyState = StubSocket.CLOSED;
    this.#fire("close", { reason });
  }
  #fire(type: string, event: unknown) {
    for (const listener of this.#listeners.get(type) ?? []) listener(event);
  }
}
