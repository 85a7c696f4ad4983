// How fast the Home and Library pages and the log panel answer, in Chromium: against the
// test host for a first load, and under the fake back-end for large lists and a flooding
// game. Every figure is printed; a figure past its target fails softly.
import type { Page } from "@playwright/test";
import type { Instance } from "../src/bindings";
import { instanceRecord } from "../src/testing/records";
import { expect, openApp, test } from "../e2e/support/app";
import { test as guarded } from "../e2e/support/guard";
import { startHost } from "../e2e/support/host";

const LONG_TASK_MS = 50;

function figure(name: string, value: number, unit = "ms") {
  console.log(`${name}: ${Math.round(value * 10) / 10} ${unit}`);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

// Before the page runs: long tasks and event timings noted under window.__perf.
async function watchPerformance(page: Page) {
  await page.addInitScript(() => {
    const perf = { longTasks: [] as { start: number; duration: number }[], events: [] as { name: string; start: number; duration: number }[] };
    (window as unknown as { __perf: typeof perf }).__perf = perf;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) perf.longTasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: "longtask", buffered: true });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) perf.events.push({ name: entry.name, start: entry.startTime, duration: entry.duration });
    }).observe({ type: "event", buffered: true, durationThreshold: 16 } as PerformanceObserverInit);
  });
}

const perf = (page: Page) =>
  page.evaluate(() => (window as unknown as { __perf: { longTasks: { start: number; duration: number }[]; events: { name: string; start: number; duration: number }[] } }).__perf);
const now = (page: Page) => page.evaluate(() => performance.now());
const longTasksSince = async (page: Page, since: number) => (await perf(page)).longTasks.filter((task) => task.start + task.duration >= since);
const longest = (tasks: { duration: number }[]) => Math.max(0, ...tasks.map((task) => task.duration));

// The time (performance.now) at which `selector` first matches `count` elements.
function whenShown(page: Page, selector: string, count = 1, text?: string): Promise<number> {
  return page.evaluate(
    ({ selector, count, text }) =>
      new Promise<number>((resolve) => {
        const check = () => {
          const found = document.querySelectorAll(selector);
          const ok = found.length >= count && (text === undefined || found[found.length - 1]!.textContent === text);
          if (ok) {
            observer.disconnect();
            resolve(performance.now());
          }
          return ok;
        };
        const observer = new MutationObserver(check);
        if (!check()) observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      }),
    { selector, count, text },
  );
}

guarded("Home shows its first recent row soon after navigation (test host, 20 instances)", async ({ browser }) => {
  const host = await startHost();
  try {
    const seed = await browser.newPage();
    await seed.goto(host.address);
    await expect(seed.getByText("No instances yet.")).toBeVisible();
    await seed.evaluate(async () => {
      const socket = new WebSocket(`ws://${location.host}/__bridge`);
      await new Promise((resolve) => (socket.onopen = resolve));
      const page = `bench-${Math.random().toString(16).slice(2)}`;
      socket.send(JSON.stringify({ id: 0, message: { kind: "hello", page } }));
      for (let i = 1; i <= 20; i++) {
        const answered = new Promise((resolve) => (socket.onmessage = resolve));
        const req = { name: `World ${i}`, minecraftVersion: "1.21.4", loader: "vanilla", loaderVersion: null, memoryMinMb: 512, memoryMaxMb: 2048, icon: null };
        socket.send(JSON.stringify({ id: i, message: { kind: "invoke", page, cmd: "create_instance", args: { req } } }));
        await answered;
      }
      socket.close();
    });
    await seed.close();

    const times: number[] = [];
    for (let run = 0; run < 5; run++) {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.addInitScript(() => {
        const seen = new MutationObserver(() => {
          if (document.querySelector("li[data-instance]")) {
            (window as unknown as { __firstRow: number }).__firstRow = performance.now();
            seen.disconnect();
          }
        });
        seen.observe(document, { childList: true, subtree: true });
      });
      await page.goto(host.address);
      await expect(page.locator("li[data-instance]")).toHaveCount(5);
      times.push(await page.evaluate(() => (window as unknown as { __firstRow: number }).__firstRow));
      await context.close();
    }
    times.forEach((time, i) => figure(`home first row, load ${i + 1}`, time));
    figure("home first row, median of 5", median(times));
    expect.soft(median(times)).toBeLessThan(500);
  } finally {
    await host.stop();
  }
});

const many: Instance[] = Array.from({ length: 200 }, (_, i) =>
  instanceRecord(`i${i}`, {
    name: `World ${i + 1}`,
    loader: ["vanilla", "fabric", "quilt", "forge", "neoforge"][i % 5]!,
    playtimeSeconds: i * 97,
    createdAt: new Date(Date.UTC(2025, 0, 1) + (200 - i) * 3600_000).toISOString(),
  }),
);

test("the Library with 200 instances: the grid, a reload, the menu, a launch and a log flood", async ({ page }) => {
  await watchPerformance(page);
  await openApp(page, "/", { answers: { list_instances: many }, pending: ["launch_instance_by_id"] });
  await expect(page.locator("li[data-instance]")).toHaveCount(5);

  // The grid, from the click on the rail's entry.
  const clicked = await page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        const link = document.querySelector<HTMLAnchorElement>('nav a[href="/library"]')!;
        link.addEventListener("click", (event) => resolve(event.timeStamp), { once: true });
        link.click();
      }),
  );
  const shown = await whenShown(page, "article[data-instance]", 200);
  await page.waitForTimeout(300);
  const gridTasks = await longTasksSince(page, clicked);
  figure("library grid of 200, from the click", shown - clicked);
  figure("library grid, longest task", longest(gridTasks));
  expect.soft(shown - clicked).toBeLessThan(500);
  expect.soft(longest(gridTasks)).toBeLessThan(200);

  // A load in which one play time changed.
  const changed = many.map((instance, i) => (i === 100 ? { ...instance, playtimeSeconds: 7260 } : instance));
  const loadStart = await now(page);
  const loadShown = page.evaluate(async (changed) => {
    const bridge = window.__ORVIKAN_FAKE_BRIDGE__!.bridge!;
    bridge.handle("list_instances", () => changed);
    const store = window.__ORVIKAN_FAKE_BRIDGE__!.stores!.instances!.getState() as { load(): Promise<void> };
    await store.load();
    return new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  }, changed);
  const loadDone = await loadShown;
  await expect(page.locator('article[data-instance="i100"]')).toContainText("2h 1m played");
  await page.waitForTimeout(200);
  const loadTasks = await longTasksSince(page, loadStart);
  figure("load with one play time changed, to the next frame", loadDone - loadStart);
  figure("load, longest task", longest(loadTasks));
  expect.soft(loadDone - loadStart).toBeLessThan(100);
  expect.soft(longest(loadTasks)).toBeLessThan(LONG_TASK_MS);

  // Opening a card's menu, and a launch's mark, each a click answered by the next frame.
  const interactions: [string, () => Promise<void>][] = [
    [
      "card menu",
      async () => {
        await page.locator('article[data-instance="i3"]').hover();
        await page.locator('article[data-instance="i3"] button[aria-haspopup="menu"]').click();
        await expect(page.getByRole("menu")).toBeVisible();
      },
    ],
    [
      "launch mark",
      async () => {
        // A press outside closes the menu first.
        await page.getByRole("heading", { name: "Library" }).click();
        await expect(page.getByRole("menu")).toHaveCount(0);
        await page.locator('article[data-instance="i0"] button.bg-green-600').click();
        await expect(page.getByTestId("install-progress")).toBeVisible();
      },
    ],
  ];
  for (const [name, act] of interactions) {
    const start = await now(page);
    await act();
    await page.waitForTimeout(200);
    const tasks = await longTasksSince(page, start);
    const clicks = (await perf(page)).events.filter((event) => event.start >= start && ["pointerdown", "pointerup", "click"].includes(event.name));
    const slowest = Math.max(0, ...clicks.map((event) => event.duration));
    figure(`${name}, slowest event (Event Timing, 16 ms and up)`, slowest);
    figure(`${name}, longest task`, longest(tasks));
    expect.soft(slowest).toBeLessThan(100);
    expect.soft(longest(tasks)).toBeLessThan(LONG_TASK_MS);
  }

  // 10,000 lines in 100 batches 10 ms apart, behind which the 200 cards stay drawn.
  const launch = (await page.evaluate(() => window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.calls.find((c) => c.cmd === "launch_instance_by_id")!.args)) as {
    logChannel: string;
  };
  const floodStart = await now(page);
  const lastShown = whenShown(page, '[data-testid="log-lines"] [data-source]', 1, "line 10000");
  const lastBatch = await page.evaluate(
    (channel) =>
      new Promise<number>((resolve) => {
        const target = window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.channel(channel);
        let batch = 0;
        const send = () => {
          for (let i = 1; i <= 100; i++) target.send({ source: "stdout", line: `line ${batch * 100 + i}` });
          batch += 1;
          if (batch === 100) resolve(performance.now());
          else setTimeout(send, 10);
        };
        send();
      }),
    launch.logChannel,
  );
  const last = await lastShown;
  await page.waitForTimeout(300);
  const floodTasks = await longTasksSince(page, floodStart);
  const kept = await page.evaluate(() => {
    const state = window.__ORVIKAN_FAKE_BRIDGE__!.stores!.instances!.getState() as { logs: Record<string, { line: string }[]> };
    const log = state.logs.i0!;
    return { length: log.length, first: log[0]!.line, last: log.at(-1)!.line };
  });
  figure("log flood, last line after the last batch", Math.max(0, last - lastBatch));
  figure("log flood, longest task", longest(floodTasks));
  figure("log flood, long tasks", floodTasks.length, "tasks");
  figure("log flood, lines kept", kept.length, "lines");
  expect(kept).toEqual({ length: 500, first: "line 9501", last: "line 10000" });
  expect.soft(last - lastBatch).toBeLessThan(200);
  expect.soft(floodTasks.length).toBe(0);
});
