import type { InvokeArgs } from "./types";

// The "invoke" message of the contract for one call of the page `page`.
export function invokeMessage(page: string, cmd: string, args: InvokeArgs): Record<string, unknown> {
  if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
    const bytes =
      args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return { kind: "invoke", page, cmd, raw: base64url(bytes) };
  }
  return { kind: "invoke", page, cmd, args: args ?? {} };
}

export function base64url(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// A random token naming one page load.
export function pageToken(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The text a failed call carries: back-ends reject with the error text itself.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
