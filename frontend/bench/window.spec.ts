// How fast the real window answers (the window build under Xvfb, driven through
// WebKitWebDriver): the time from the process's start to Home's first row with 20
// instances, and the longest gap between animation frames while the tiny game prints
// 10,000 lines into the log panel (WebKit has no Long Tasks API), from the frame that
// draws the flood's first line to the one that draws its last. Needs
// ORVIKAN_WINDOW_BUILD (a Release build's tests/gui/orvikan_window_build); every figure
// is printed, a figure past its target fails softly.
import { expect, test } from "@playwright/test";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { homeShown, invoke, openWindowRun, type WindowRun } from "../e2e/support/window-setup";
import { windowProcessStart, windowPrograms } from "../e2e/support/window";

function figure(name: string, value: number, unit = "ms") {
  console.log(`${name}: ${Math.round(value * 10) / 10} ${unit}`);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

// Notes the wall-clock time of Home's first row, before the page's own scripts run.
const FIRST_ROW_SCRIPT = `(() => {
  const seen = new MutationObserver(() => {
    if (document.querySelector("li[data-instance]")) {
      window.__firstRow = performance.timeOrigin + performance.now();
      seen.disconnect();
    }
  });
  seen.observe(document, { childList: true, subtree: true });
})();`;

test("the window: Home's first row after the process starts, and the frames during a log flood", async () => {
  test.skip(!windowPrograms(), "ORVIKAN_WINDOW_BUILD names the window build");
  test.setTimeout(600_000);
  const scripts = await mkdtemp(path.join(tmpdir(), "orvikan-window-bench-"));
  const script = path.join(scripts, "first-row.js");
  await writeFile(script, FIRST_ROW_SCRIPT);
  let run: WindowRun | null = null;
  try {
    run = await openWindowRun({ ORVIKAN_WINDOW_PAGE_SCRIPT: script });
    const { window, versionId, dataDir } = run;
    await homeShown(window);
    await window.setSize(960, 600);

    const code = (await invoke(window, "start_auth")) as { deviceCode: string };
    await invoke(window, "poll_auth", { deviceCode: code.deviceCode });
    const request = (name: string) => ({
      req: { name, minecraftVersion: versionId, loader: "vanilla", loaderVersion: null, memoryMinMb: 256, memoryMaxMb: 512, icon: null },
    });
    await invoke(window, "create_instance", request("Flood"));
    for (let i = 1; i <= 20; i++) await invoke(window, "create_instance", request(`World ${i}`));

    const times: number[] = [];
    const fromPage: number[] = [];
    for (let start = 0; start < 5; start++) {
      await window.restart(dataDir);
      const process = await windowProcessStart(dataDir);
      expect(process, "the window's process").not.toBeNull();
      const [firstRow, origin] = (await window.waitFor("Home's first row", () => {
        const firstRow = (window as unknown as { __firstRow?: number }).__firstRow;
        return firstRow ? [firstRow, performance.timeOrigin] : null;
      }))!;
      times.push(firstRow - process!.startedAt);
      fromPage.push(firstRow - origin);
    }
    times.forEach((time, i) => figure(`window: process start to Home's first row, start ${i + 1}`, time));
    figure("window: process start to Home's first row, median of 5", median(times));
    figure("window: the page's navigation to Home's first row, median of 5", median(fromPage));

    // The flood: 10,000 lines as fast as the game can print them.
    await writeFile(path.join(dataDir, "instances", "Flood", "tiny-game.options"), "tinyMode flood\ntinyLines 10000\n");
    await window.click("//nav//a[@href='/library']");
    // Every frame's time from the click on, and when the flood's first line was drawn.
    await window.evaluate(() => {
      const frames = { times: [] as number[], floodFrom: 0, running: true };
      (window as unknown as { __frames: typeof frames }).__frames = frames;
      const step = (time: number) => {
        frames.times.push(time);
        if (!frames.floodFrom && document.querySelector('[data-testid="log-lines"]')?.textContent?.includes("out 0")) frames.floodFrom = time;
        if (frames.running) requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    const clicked = await window.evaluate(() => performance.now());
    await window.click("//article[@aria-label='Flood']//button[normalize-space()='Play']");
    const lastShown = await window.waitFor(
      "the flood's last line",
      () => {
        // The game's closing line follows its 10,000th.
        const lines = Array.from(document.querySelectorAll('[data-testid="log-lines"] [data-source]')).slice(-5);
        return lines.some((line) => line.textContent?.startsWith("out 009999")) ? performance.now() : 0;
      },
      undefined,
      120_000,
    );
    const frames = await window.evaluate(() => {
      const frames = (window as unknown as { __frames: { times: number[]; floodFrom: number; running: boolean } }).__frames;
      frames.running = false;
      return { times: frames.times, floodFrom: frames.floodFrom };
    });
    // The gaps between frames while the flood was being drawn: from the frame that drew
    // its first line to the one that drew its last.
    const gaps: [number, number][] = [];
    for (let i = 1; i < frames.times.length; i++) {
      const [before, after] = [frames.times[i - 1]!, frames.times[i]!];
      if (after > frames.floodFrom && before < lastShown) gaps.push([Math.round(before), Math.round(after - before)]);
    }
    const longest = Math.max(0, ...gaps.map(([, gap]) => gap));
    console.log("frame gaps over 40 ms during the flood [start, ms]:", JSON.stringify(gaps.filter(([, gap]) => gap > 40)));
    figure("window: log flood of 10,000 lines, click to last line shown", lastShown - clicked);
    figure("window: log flood, first line to last line shown", lastShown - frames.floodFrom);
    figure("window: log flood, longest gap between animation frames", longest);
    expect.soft(longest).toBeLessThan(100);
  } finally {
    if (run) await run.stop();
    await rm(scripts, { recursive: true, force: true });
  }
});
