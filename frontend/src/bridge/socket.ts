import { CallbackRegistry } from "./callbacks";
import { invokeMessage, pageToken } from "./message";
import type { Delivery, Transport } from "./types";

// The loopback test host: the contract's messages over one WebSocket per page load.
// Page to host: {"id":n,"message":<hello or invoke>}, and {"taken":n} once batch n has
// been handed to its callbacks (the host holds a channel's senders back until then).
// Host to page: {"reply":n,"answer":[ok,value]} and {"deliver":[...deliveries],"batch":n}.

// The host marks the pages it serves with this element; its content is the socket's path.
export const hostMetaName = "orvikan-bridge";
// Local files: this path followed by the percent-encoded absolute path.
export const hostFilePath = "/__asset/";

interface Pending {
  resolve(value: unknown): void;
  reject(reason: string): void;
}

export function socketTransport(socketPath: string, label = "main"): Transport {
  const registry = new CallbackRegistry();
  const page = pageToken();
  const pending = new Map<number, Pending>();
  const waiting: string[] = [];
  let nextCall = 1;
  let lost: string | null = null;

  const url = new URL(socketPath, window.location.href);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(url);

  const send = (frame: string) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(frame);
    else waiting.push(frame);
  };

  socket.addEventListener("open", () => {
    socket.send(JSON.stringify({ id: 0, message: { kind: "hello", page } }));
    for (const frame of waiting.splice(0)) socket.send(frame);
  });
  socket.addEventListener("message", (event: MessageEvent) => {
    if (typeof event.data !== "string") return;
    let frame: { reply?: number; answer?: [boolean, unknown]; deliver?: Delivery[]; batch?: number };
    try {
      frame = JSON.parse(event.data);
    } catch {
      return;
    }
    if (Array.isArray(frame.deliver)) {
      registry.deliver(frame.deliver);
      if (typeof frame.batch === "number") send(JSON.stringify({ taken: frame.batch }));
      return;
    }
    const call = typeof frame.reply === "number" ? pending.get(frame.reply) : undefined;
    if (!call || !Array.isArray(frame.answer)) return;
    pending.delete(frame.reply!);
    if (frame.answer[0]) call.resolve(frame.answer[1]);
    else call.reject(String(frame.answer[1]));
  });
  socket.addEventListener("close", (event: CloseEvent) => {
    lost = "The connection to the back-end was closed" + (event.reason ? `: ${event.reason}` : "");
    for (const call of pending.values()) call.reject(lost);
    pending.clear();
  });

  return {
    kind: "host",
    windowLabel: label,
    invoke(cmd, args) {
      if (lost !== null) return Promise.reject(lost);
      return new Promise((resolve, reject) => {
        let frame: string;
        const id = nextCall++;
        try {
          frame = JSON.stringify({ id, message: invokeMessage(page, cmd, args) });
        } catch (error) {
          reject(String(error));
          return;
        }
        pending.set(id, { resolve, reject });
        send(frame);
      });
    },
    register: (callback) => registry.register(callback),
    unregister: (id) => registry.unregister(id),
    convertFileSrc: (path) => `${window.location.origin}${hostFilePath}${encodeURIComponent(path)}`,
  };
}
