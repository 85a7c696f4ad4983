import type { Delivery } from "./types";

// Numbered callbacks and the routing of delivery batches to them, for the transports
// that carry deliveries themselves (the test host and the fake).
export class CallbackRegistry {
  #callbacks = new Map<number, (item: unknown) => void>();
  #next = 1;

  register(callback: (item: unknown) => void): number {
    const id = this.#next++;
    this.#callbacks.set(id, callback);
    return id;
  }

  unregister(id: number): void {
    this.#callbacks.delete(id);
  }

  has(id: number): boolean {
    return this.#callbacks.has(id);
  }

  // Hands each delivery to its callback, in order; a failing callback does not stop
  // the batch.
  deliver(batch: readonly Delivery[]): void {
    for (const item of batch) {
      const isEvent = "handler" in item;
      const target = this.#callbacks.get(isEvent ? item.handler : item.channel);
      if (!target) continue;
      try {
        target(isEvent ? item.event : item);
      } catch (error) {
        console.error(error);
      }
    }
  }
}
