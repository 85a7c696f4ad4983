import { FakeBridge, type FakeBridgeOptions } from "./fake";
import { noTransport, shellTransport } from "./shell";
import { hostMetaName, socketTransport } from "./socket";
import type { Transport } from "./types";

let active: Transport | null = null;

// The page's back-end, chosen once: a fake that a test set up before the page ran; the
// desktop shell's window; the test host that served the page; else none.
export function transport(): Transport {
  active ??= detect();
  return active;
}

function detect(): Transport {
  const fake = window.__ORVIKAN_FAKE_BRIDGE__;
  if (fake) {
    fake.bridge = new FakeBridge(fake);
    return fake.bridge;
  }
  if (window.__VAMON_INTERNALS__) return shellTransport(window.__VAMON_INTERNALS__);
  const host = document.querySelector<HTMLMetaElement>(`meta[name="${hostMetaName}"]`);
  if (host?.content) return socketTransport(host.content);
  return noTransport();
}

// Tests: the page talks to `t` from now on.
export function setTransport(t: Transport): void {
  active = t;
}

// Tests: the page talks to a new fake from now on.
export function installFakeBridge(options?: FakeBridgeOptions): FakeBridge {
  const fake = new FakeBridge(options);
  active = fake;
  return fake;
}

// Tests: the next call chooses the back-end afresh.
export function resetBridge(): void {
  active = null;
}
