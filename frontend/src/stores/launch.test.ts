import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadProgress, DownloadStatus } from "../bindings";
import { installFakeBridge, resetBridge, type FakeBridge, type FakeHandler } from "../bridge";
import { instanceRecord as instance } from "../testing/records";
import { applyArrivals, INITIAL_INSTANCES, installFileName, useInstanceStore } from "./instances";

const state = () => useInstanceStore.getState();

// A launch whose answer the test gives; the channels it opened.
function launchBench(handlers: Record<string, FakeHandler> = {}) {
  let answer!: (pid: number) => void;
  let refuse!: (text: string) => void;
  let args: Record<string, unknown> = {};
  const fake = installFakeBridge({
    handlers: {
      list_instances: () => [instance("a", { playtimeSeconds: 120 })],
      get_running_instances: () => [],
      launch_instance_by_id: (given) =>
        new Promise((resolve, reject) => {
          args = given;
          answer = resolve;
          refuse = reject;
        }),
      ...handlers,
    },
  });
  const launched = state().launch("a");
  const started = vi.waitFor(() => expect(fake.callsOf("launch_instance_by_id")).toHaveLength(1));
  return {
    fake,
    launched,
    started,
    answer: (pid = 4242) => answer(pid),
    refuse: (text: string) => refuse(text),
    install: (url: string, dest: string, status: DownloadStatus) => {
      const record: DownloadProgress = { url, dest, status, downloaded: 0, total: null };
      fake.channel(args.installChannel).send(record);
    },
    line: (line: string, source: "stdout" | "stderr" = "stdout") => fake.channel(args.logChannel).send({ source, line }),
  };
}

const lines = (id = "a") => {
  applyArrivals();
  return (state().logs[id] ?? []).map((entry) => `${entry.source}:${entry.line}`);
};
const progress = (id = "a") => {
  applyArrivals();
  return state().installProgress[id] ?? null;
};
const listeners = (fake: FakeBridge) => fake.listening().filter((name) => name === "instance-stopped").length;

beforeEach(() => useInstanceStore.setState(INITIAL_INSTANCES));
afterEach(() => resetBridge());

describe("installFileName", () => {
  it.each([
    ["/data/libraries/org/lwjgl/lwjgl-3.3.3.jar", "lwjgl-3.3.3.jar"],
    ["C:\\Orvikan\\assets\\objects\\ab\\ab12", "ab12"],
    ["mixed/dir\\name.jar", "name.jar"],
    ["plain.jar", "plain.jar"],
    ["ends/", ""],
  ])("%s names %s", (dest, name) => expect(installFileName(dest)).toBe(name));
});

describe("launch", () => {
  it("opens the panel, counts each address once, and writes install lines but none for assets", async () => {
    const bench = launchBench();
    expect(state()).toMatchObject({ openLogId: "a", logs: { a: [] } });
    expect(progress()).toEqual({ filesTotal: 0, filesDone: 0, phase: "installing" });
    await bench.started;
    expect(state().runningIds).toEqual(new Set(["a"]));

    const lib = "https://libraries.minecraft.net/org/lwjgl/lwjgl-3.3.3.jar";
    bench.install(lib, "/d/libraries/org/lwjgl/lwjgl-3.3.3.jar", { status: "queued" });
    bench.install(lib, "/d/libraries/org/lwjgl/lwjgl-3.3.3.jar", { status: "downloading" });
    expect(progress()).toMatchObject({ filesTotal: 1, filesDone: 0 });
    bench.install(lib, "/d/libraries/org/lwjgl/lwjgl-3.3.3.jar", { status: "complete" });
    const hash = "B7A1E2C3D4E5F60718293A4B5C6D7E8F90A1B2C3";
    bench.install(`https://resources.download.minecraft.net/b7/${hash}`, `/d/assets/objects/b7/${hash}`, { status: "complete" });
    bench.install("https://x/client.jar", "/d/versions/1.21.4/1.21.4.jar", { status: "skipped" });
    bench.install("https://x/broken.jar", "/d/libraries/broken.jar", { status: "failed", reason: "SHA-1 mismatch" });
    expect(progress()).toEqual({ filesTotal: 4, filesDone: 3, phase: "installing" });
    expect(lines()).toEqual([
      "stdout:[Install] lwjgl-3.3.3.jar ✓",
      "stderr:[Install] Fehler: broken.jar — SHA-1 mismatch",
    ]);

    bench.answer();
    await bench.launched;
    expect(progress()).toEqual({ filesTotal: 4, filesDone: 3, phase: "launching" });
    bench.line("[Render thread/INFO]: Setting user: Player");
    expect(lines()).toHaveLength(3);
  });

  it("keeps the last 500 lines", async () => {
    const bench = launchBench();
    await bench.started;
    for (let i = 1; i <= 501; i++) bench.line(`line ${i}`);
    const kept = lines();
    expect(kept).toHaveLength(500);
    expect(kept[0]).toBe("stdout:line 2");
    expect(kept.at(-1)).toBe("stdout:line 501");
  });

  it("on a failure drops the mark and the progress, keeps the lines and the panel, and stops listening", async () => {
    const bench = launchBench();
    await bench.started;
    bench.install("https://x/a.jar", "/d/a.jar", { status: "failed", reason: "connection refused" });
    expect(listeners(bench.fake)).toBe(1);
    bench.refuse("No active auth profile. Please log in first.");
    await expect(bench.launched).rejects.toBe("No active auth profile. Please log in first.");
    expect(state()).toMatchObject({ openLogId: "a", runningIds: new Set(), installProgress: { a: null } });
    expect(lines()).toEqual(["stderr:[Install] Fehler: a.jar — connection refused"]);
    expect(listeners(bench.fake)).toBe(0);
    // A record that comes after the answer adds its line but no progress strip.
    bench.install("https://x/b.jar", "/d/b.jar", { status: "failed", reason: "timed out" });
    expect(lines()).toHaveLength(2);
    expect(progress()).toBeNull();
  });

  it("fails as the listener does when it cannot listen, before anything is launched", async () => {
    const fake = installFakeBridge({ handlers: { launch_instance_by_id: () => 1 } });
    // The fake answers listening itself.
    const invoke = vi.spyOn(fake, "invoke").mockImplementation(async (cmd) => {
      if (cmd === "plugin:event|listen") throw "Command plugin:event|listen not allowed by ACL";
      return null;
    });
    await expect(state().launch("a")).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(state()).toMatchObject({ runningIds: new Set(), installProgress: { a: null }, launches: {} });
    expect(invoke.mock.calls.map(([cmd]) => cmd)).toEqual(["plugin:event|listen"]);
  });
});

describe("the game's stop", () => {
  it("for another instance changes nothing; for this one brings the instance back with its new play time", async () => {
    const bench = launchBench();
    await bench.started;
    bench.answer();
    await bench.launched;
    bench.fake.emit("instance-stopped", "b");
    expect(state().runningIds).toEqual(new Set(["a"]));
    expect(progress()).toMatchObject({ phase: "launching" });

    bench.line("Stopping!");
    bench.fake.emit("instance-stopped", "a");
    expect(state().runningIds).toEqual(new Set());
    expect(progress()).toBeNull();
    await vi.waitFor(() => expect(listeners(bench.fake)).toBe(0));
    await vi.waitFor(() => expect(state().instances[0]?.playtimeSeconds).toBe(120));
    // The panel keeps the final output.
    expect(state().openLogId).toBe("a");
    expect(lines()).toEqual(["stdout:Stopping!"]);
  });

  it("before the launch answered leaves no progress once it answers", async () => {
    const bench = launchBench();
    await bench.started;
    bench.install("https://x/a.jar", "/d/a.jar", { status: "skipped" });
    bench.fake.emit("instance-stopped", "a");
    bench.answer();
    await bench.launched;
    expect(progress()).toBeNull();
    expect(state().runningIds).toEqual(new Set());
  });
});

describe("a launch in flight", () => {
  it("stays marked through a load and refuses a second launch without touching the first", async () => {
    const bench = launchBench();
    await bench.started;
    bench.line("Downloading…");
    await state().load();
    expect(state().runningIds).toEqual(new Set(["a"]));
    await expect(state().launch("a")).rejects.toBe("Instance is already being launched");
    expect(lines()).toEqual(["stdout:Downloading…"]);
    expect(bench.fake.callsOf("launch_instance_by_id")).toHaveLength(1);

    bench.answer();
    await bench.launched;
    await expect(state().launch("a")).rejects.toBe("Instance is already running");
  });

  it("a new launch after the stop starts an empty log that the old launch's late lines never reach", async () => {
    const first = launchBench();
    await first.started;
    first.answer();
    await first.launched;
    first.line("old");
    first.fake.emit("instance-stopped", "a");
    const second = launchBench();
    expect(lines()).toEqual([]);
    await second.started;
    first.line("late from the old game");
    second.line("new");
    expect(lines()).toEqual(["stdout:new"]);
  });
});

describe("kill", () => {
  it("drops the mark at once; a load before the exit does not bring it back; the stop clears the progress", async () => {
    const bench = launchBench({ kill_instance_by_id: () => null, get_running_instances: () => [] });
    await bench.started;
    bench.answer();
    await bench.launched;
    await state().kill("a");
    expect(bench.fake.callsOf("kill_instance_by_id")[0]!.args).toEqual({ instanceId: "a" });
    expect(state().runningIds).toEqual(new Set());
    await state().load();
    expect(state().runningIds).toEqual(new Set());
    expect(progress()).toMatchObject({ phase: "launching" });
    bench.fake.emit("instance-stopped", "a");
    expect(progress()).toBeNull();
  });

  it("fails with the back-end's text and changes nothing", async () => {
    installFakeBridge({
      handlers: {
        kill_instance_by_id: () => {
          throw "Instance is not running";
        },
      },
    });
    useInstanceStore.setState({ runningIds: new Set(["a"]) });
    await expect(state().kill("a")).rejects.toBe("Instance is not running");
    expect(state().runningIds).toEqual(new Set(["a"]));
  });
});
