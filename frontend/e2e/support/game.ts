// Game launches under the fake back-end: the test answers each launch itself and feeds
// its two channels and the stop event.
import type { Page } from "@playwright/test";
import type { DownloadProgress, DownloadStatus, Instance, LogLine } from "../../src/bindings";
import { expect } from "./app";

interface PendingLaunch {
  instanceId: string;
  installChannel: string;
  logChannel: string;
  answer(pid: number): void;
  refuse(text: string): void;
}

// The `launch_instance_by_id` handler for openApp's `handlers` and the launches it holds.
export function gameLaunches() {
  const launches: PendingLaunch[] = [];
  return {
    launches,
    handler: (args: Record<string, unknown>) =>
      new Promise((resolve, reject) => {
        launches.push({
          instanceId: String(args.instanceId),
          installChannel: String(args.installChannel),
          logChannel: String(args.logChannel),
          answer: resolve,
          refuse: reject,
        });
      }),
    // The nth launch (from 0), once the page has made it.
    async nth(index: number): Promise<PendingLaunch> {
      await expect.poll(() => launches.length).toBeGreaterThan(index);
      return launches[index]!;
    },
  };
}

// Sends records to one of the page's channels, in order, in one delivery each.
export function send(page: Page, channel: string, records: readonly unknown[]): Promise<void> {
  return page.evaluate(
    ([channel, records]) => {
      const target = window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.channel(channel);
      for (const record of records) target.send(record);
    },
    [channel, records] as const,
  );
}

export function installRecord(url: string, dest: string, status: DownloadStatus): DownloadProgress {
  return { url, dest, status, downloaded: 0, total: null };
}

export function logLines(texts: readonly string[], source: LogLine["source"] = "stdout"): LogLine[] {
  return texts.map((line) => ({ source, line }));
}

export function emit(page: Page, event: string, payload: unknown): Promise<void> {
  return page.evaluate(([event, payload]) => window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.emit(event, payload), [event, payload] as const);
}

// The instance store's state, as the page holds it.
export function instanceState(page: Page) {
  return page.evaluate(() => {
    const state = window.__ORVIKAN_FAKE_BRIDGE__!.stores!.instances!.getState() as {
      instances: Instance[];
      runningIds: Set<string>;
      logs: Record<string, LogLine[]>;
      openLogId: string | null;
      installProgress: Record<string, unknown>;
    };
    return {
      instances: state.instances,
      runningIds: [...state.runningIds],
      logs: state.logs,
      openLogId: state.openLogId,
      installProgress: state.installProgress,
    };
  });
}
