import { transport } from "./transport";
import type { ChannelDelivery } from "./types";

function isDelivery(item: unknown): item is ChannelDelivery {
  return typeof item === "object" && item !== null && "index" in item && Number.isSafeInteger(item.index);
}

// A channel for a command argument (`channel`, `installChannel`, `logChannel`). The
// back-end numbers its records from 0; `onmessage` gets them in that order, a record
// that arrives early waiting for those before it. The end marker carries the number of
// records; once they have all been handed on, `onend` runs and the channel is released.
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (record: T) => void;
  onend: (() => void) | null = null;
  #next = 0;
  #held = new Map<number, T>();
  #end: number | null = null;
  #released = false;
  #transport = transport();

  constructor(onmessage?: (record: T) => void) {
    this.onmessage = onmessage ?? (() => {});
    this.id = this.#transport.register((item) => this.#receive(item));
  }

  get released(): boolean {
    return this.#released;
  }

  #receive(item: unknown): void {
    if (this.#released || !isDelivery(item) || item.index < 0) return;
    if (item.end === true) {
      this.#end ??= item.index;
    } else if (item.index >= this.#next && !this.#held.has(item.index)) {
      this.#held.set(item.index, item.message as T);
    }
    while (this.#held.has(this.#next)) {
      const record = this.#held.get(this.#next) as T;
      this.#held.delete(this.#next);
      this.#next += 1;
      try {
        this.onmessage(record);
      } catch (error) {
        console.error(error);
      }
    }
    if (this.#end !== null && this.#next >= this.#end) {
      this.#released = true;
      this.#held.clear();
      this.#transport.unregister(this.id);
      this.onend?.();
    }
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}
