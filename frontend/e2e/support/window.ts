// The real launcher window (the window build: the front-end and the back-end in the
// desktop shell) on a virtual display of its own, driven by WebKitWebDriver over plain
// W3C WebDriver requests. The driver runs in a D-Bus session of its own and starts the
// window itself; everything it starts ends with it.
import type { Page } from "@playwright/test";
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import type { Readable } from "node:stream";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";

const run = promisify(execFile);

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export function windowPrograms(): { build: string; driver: string } | null {
  const build = process.env.ORVIKAN_WINDOW_BUILD;
  if (!build) return null;
  return { build, driver: process.env.ORVIKAN_WEBDRIVER ?? "/usr/bin/WebKitWebDriver" };
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as net.AddressInfo;
      server.close(() => resolve(port));
    });
  });
}

function collect(stream: Readable | null, into: string[]) {
  if (stream) createInterface({ input: stream }).on("line", (line) => into.push(line));
}

function ended(child: ChildProcess): Promise<void> {
  return child.exitCode !== null || child.signalCode !== null
    ? Promise.resolve()
    : new Promise((resolve) => child.once("exit", () => resolve()));
}

// Ends the child's process group and waits for the child.
async function stopGroup(child: ChildProcess) {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    return;
  }
  const gone = await Promise.race([ended(child).then(() => true), sleep(10_000).then(() => false)]);
  if (!gone) {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // Already gone.
    }
    await ended(child);
  }
}

// Xvfb on a display number it picks itself.
export interface Display {
  name: string; // ":N"
  stop(): Promise<void>;
}

export async function startDisplay(): Promise<Display> {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
    detached: true,
  });
  const errors: string[] = [];
  collect(child.stderr, errors);
  const number = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start:\n${errors.join("\n")}`)), 20_000);
    let text = "";
    (child.stdio[3] as Readable).on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    child.once("exit", (code) => reject(new Error(`Xvfb ended (${code}):\n${errors.join("\n")}`)));
  });
  return { name: `:${number}`, stop: () => stopGroup(child) };
}

export interface WindowOptions {
  display: string;
  services: string; // the stand-ins' origin
  dataDir: string;
  home: string; // HOME and the XDG folders below it; the web view keeps its storage there
  // Set on top of the driver's environment (the window inherits it).
  env?: Record<string, string>;
}

// One WebDriver session on the window, and what the driver and the window printed.
export class LauncherWindow {
  readonly output: string[] = [];
  private driver: ChildProcess | null = null;
  private base = "";
  private session = "";
  private capabilities: unknown = null;
  private display = "";

  static async open(options: WindowOptions): Promise<LauncherWindow> {
    const programs = windowPrograms();
    if (!programs) throw new Error("ORVIKAN_WINDOW_BUILD names the window build (the C++ build sets it)");
    const window = new LauncherWindow();
    await window.start(programs, options);
    return window;
  }

  private async start(programs: { build: string; driver: string }, options: WindowOptions) {
    const home = options.home;
    this.display = options.display;
    const folders = { HOME: "home", XDG_DATA_HOME: "data", XDG_CONFIG_HOME: "config", XDG_CACHE_HOME: "cache", XDG_RUNTIME_DIR: "runtime" };
    const env: Record<string, string> = { ...(process.env as Record<string, string>) };
    for (const name of ["WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "WEBKIT_INSPECTOR_SERVER"]) delete env[name];
    for (const [name, folder] of Object.entries(folders)) {
      env[name] = path.join(home, folder);
      await mkdir(env[name]!, { recursive: true, mode: 0o700 });
    }
    Object.assign(env, { DISPLAY: options.display, NO_AT_BRIDGE: "1", NO_COLOR: "1", ORVIK_LOG: "warn" }, options.env ?? {});

    const port = await freePort();
    this.base = `http://127.0.0.1:${port}`;
    this.driver = spawn("dbus-run-session", ["--", programs.driver, `--port=${port}`], {
      env,
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    collect(this.driver.stdout, this.output);
    collect(this.driver.stderr, this.output);
    const deadline = Date.now() + 20_000;
    for (;;) {
      try {
        const status = (await this.request("GET", "/status")) as { ready?: boolean };
        if (status.ready !== false) break;
      } catch (error) {
        if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not answer: ${error}\n${this.output.join("\n")}`);
      }
      if (this.driver.exitCode !== null) throw new Error(`WebKitWebDriver ended:\n${this.output.join("\n")}`);
      await sleep(100);
    }
    this.capabilities = {
      alwaysMatch: {
        "webkitgtk:browserOptions": {
          binary: programs.build,
          args: ["--data-dir", options.dataDir, "--services", options.services],
        },
      },
    };
    await this.newSession();
  }

  private async newSession() {
    const created = (await this.request("POST", "/session", { capabilities: this.capabilities })) as { sessionId: string };
    this.session = created.sessionId;
    await this.command("POST", "/timeouts", { script: 60_000, implicit: 0 });
  }

  // Ends the window and starts it anew on the same folders, once the old one has gone.
  async restart(dataDir: string): Promise<void> {
    const old = await windowProcessStart(dataDir);
    try {
      await this.request("DELETE", `/session/${this.session}`);
    } catch {
      // The driver ends the window anyway; it only could not close the view first.
    }
    this.session = "";
    const deadline = Date.now() + 10_000;
    while (old && existsSync(`/proc/${old.pid}`) && (await windowProcessStart(dataDir))?.pid === old.pid) {
      if (Date.now() > deadline) throw new Error(`the window ${old.pid} did not end`);
      await sleep(50);
    }
    await this.newSession();
  }

  private async request(method: string, route: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${this.base}${route}`, {
      method,
      headers: body === undefined ? undefined : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = (await response.json()) as { value: unknown };
    if (!response.ok) {
      const error = answer.value as { error?: string; message?: string };
      throw new Error(`WebDriver ${method} ${route}: ${error?.error ?? response.status}: ${error?.message ?? ""}`);
    }
    return answer.value;
  }

  command(method: string, route: string, body?: unknown): Promise<unknown> {
    return this.request(method, `/session/${this.session}${route}`, body ?? (method === "POST" ? {} : undefined));
  }

  // Runs `fn(arg)` in the page and answers its (awaited) result, as Playwright's
  // page.evaluate does.
  async evaluate<R, A>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R> {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn.toString()})(arguments[0]))
        .then((value) => done({ value }), (error) => done({ error: String((error && error.stack) || error) }));`;
    const result = (await this.command("POST", "/execute/async", { script, args: [arg ?? null] })) as {
      value?: R;
      error?: string;
    };
    if (result.error !== undefined) throw new Error(`in the page: ${result.error}`);
    return result.value as R;
  }

  // The page for helpers that only evaluate in it (screen.ts's checks).
  asPage(): Page {
    return { evaluate: (fn: (arg: unknown) => unknown, arg?: unknown) => this.evaluate(fn, arg) } as unknown as Page;
  }

  // Waits until `fn(arg)` in the page answers something truthy, and answers it.
  async waitFor<R, A>(what: string, fn: (arg: A) => R | Promise<R>, arg?: A, limit = 30_000): Promise<R> {
    const deadline = Date.now() + limit;
    let last: unknown;
    for (;;) {
      try {
        const value = await this.evaluate(fn, arg);
        if (value) return value;
        last = value;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) throw new Error(`waited ${limit} ms for ${what} (last: ${String(last)})\n${this.output.slice(-30).join("\n")}`);
      await sleep(100);
    }
  }

  // The element of the XPath expression, clicked as a user would, through the driver.
  async click(xpath: string): Promise<void> {
    const deadline = Date.now() + 15_000;
    for (;;) {
      try {
        const element = (await this.command("POST", "/element", { using: "xpath", value: xpath })) as Record<string, string>;
        await this.command("POST", `/element/${element[ELEMENT]}/click`);
        return;
      } catch (error) {
        if (Date.now() > deadline) throw error;
        await sleep(100);
      }
    }
  }

  async setSize(width: number, height: number): Promise<void> {
    await this.command("POST", "/window/rect", { width, height });
  }

  async refresh(): Promise<void> {
    await this.command("POST", "/refresh");
  }

  // A PNG of the window as the X server shows it. (The driver's own screenshot waits for
  // a composited frame, which a view drawn without the GPU never hands it.)
  async screenshot(): Promise<Buffer> {
    const rect = (await this.command("GET", "/window/rect")) as { x: number; y: number; width: number; height: number };
    const crop = `${rect.width}x${rect.height}+${rect.x}+${rect.y}`;
    const { stdout } = await run("import", ["-display", this.display, "-window", "root", "-crop", crop, "+repage", "png:-"], {
      encoding: "buffer",
      maxBuffer: 64 << 20,
    });
    return stdout;
  }

  // The page's console messages the window printed ("[<place>: ]CONSOLE [<source> ]<level> <text>").
  consoleLines(): string[] {
    return this.output.filter((line) => /(^|: )CONSOLE [A-Z]+ /.test(line));
  }

  // Ends the session (the driver closes the window), then the driver's D-Bus session.
  async close(): Promise<void> {
    if (this.session) {
      try {
        await this.request("DELETE", `/session/${this.session}`);
      } catch {
        // The window is gone already; the driver's group goes below.
      }
      this.session = "";
    }
    if (this.driver) await stopGroup(this.driver);
    this.driver = null;
  }
}

// A home folder and a data folder for one window, removed with `remove`.
export async function windowFolders(): Promise<{ home: string; dataDir: string; remove(): Promise<void> }> {
  const root = await mkdtemp(path.join(tmpdir(), "orvikan-window-"));
  return {
    home: path.join(root, "home"),
    dataDir: path.join(root, "data-dir"),
    remove: () => rm(root, { recursive: true, force: true }),
  };
}

// An XPath literal for any text.
export function xpathText(text: string): string {
  if (!text.includes("'")) return `'${text}'`;
  return `concat('${text.split("'").join(`', "'", '`)}')`;
}

// The window build's process on a data directory, and the wall-clock time it started at
// (ms since the epoch, to the kernel's 10 ms clock tick): its start in the boot clock,
// set against the boot clock now.
export async function windowProcessStart(dataDir: string): Promise<{ pid: number; startedAt: number } | null> {
  const build = windowPrograms()?.build;
  const tick = 10; // ms per clock tick (USER_HZ 100)
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const args = (await readFile(`/proc/${name}/cmdline`, "utf8")).split("\0");
      if (args[0] !== build || !args.includes(dataDir)) continue;
      const stat = await readFile(`/proc/${name}/stat`, "utf8");
      const started = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]) * tick;
      const wall = Date.now();
      const uptime = Number((await readFile("/proc/uptime", "utf8")).split(" ")[0]) * 1000;
      return { pid: Number(name), startedAt: wall - (uptime - started) };
    } catch {
      // Gone meanwhile.
    }
  }
  return null;
}
