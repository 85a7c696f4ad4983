// The test host as a browser test starts it: the real back-end on a fresh data directory,
// with every service address at `services` (a stand-in the test started, or a closed port).
import type { Page } from "@playwright/test";
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import type { StandIn } from "./services";

export interface TestHost {
  address: string; // the first address, with the token
  origin: string;
  token: string;
  dataDir: string;
  output: string[];
  // The desktop operations the page asked for, in order.
  desktop(): Promise<Record<string, unknown>[]>;
  // Answers for the page's next dialogs.
  answerDialogs(answers: unknown): Promise<void>;
  // Ends the host and removes its data directory, unless kept for a next start.
  stop(options?: { keepData?: boolean }): Promise<number | null>;
}

export interface HostOptions {
  services?: string;
  // Single addresses moved elsewhere, by their names in the back-end's endpoint record.
  endpoints?: Record<string, string>;
  // The folder taken for the user's Downloads folder; without it there is none.
  downloadsDir?: string;
  // A data directory to start on (a fresh one otherwise) and a port to listen on.
  dataDir?: string;
  port?: number;
  microsoftClientId?: string;
}

export async function startHost(options: HostOptions = {}): Promise<TestHost> {
  const program = process.env.ORVIKAN_TEST_HOST;
  if (!program) throw new Error("ORVIKAN_TEST_HOST names the test host program (the C++ build sets it)");
  const dataDir = options.dataDir ?? (await mkdtemp(path.join(tmpdir(), "orvikan-e2e-")));
  const args = ["--data-dir", dataDir];
  if (options.services) args.push("--services", options.services);
  for (const [name, url] of Object.entries(options.endpoints ?? {})) args.push("--endpoint", `${name}=${url}`);
  if (options.downloadsDir) args.push("--downloads-dir", options.downloadsDir);
  if (options.port) args.push("--port", String(options.port));
  if (options.microsoftClientId) args.push("--microsoft-client-id", options.microsoftClientId);
  const child: ChildProcess = spawn(program, args, { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, NO_COLOR: "1" } });
  const output: string[] = [];
  createInterface({ input: child.stderr! }).on("line", (line) => output.push(line));
  const ready = await new Promise<{ address: string; origin: string; token: string }>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the test host did not start:\n${output.join("\n")}`)), 30_000);
    createInterface({ input: child.stdout! }).on("line", (line) => {
      output.push(line);
      if (line.startsWith("ready ")) {
        clearTimeout(timer);
        resolve(JSON.parse(line.slice(6)));
      }
    });
    child.on("exit", (code) => reject(new Error(`the test host ended (${code}):\n${output.join("\n")}`)));
  });
  const exited = new Promise<number | null>((resolve) => child.on("exit", (code) => resolve(code)));

  const control = async (route: string, body?: unknown) => {
    const response = await fetch(`${ready.origin}/__control/${route}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { Authorization: `Bearer ${ready.token}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`control ${route}: ${response.status} ${await response.text()}`);
    return response.json();
  };

  return {
    ...ready,
    dataDir,
    output,
    desktop: () => control("desktop"),
    answerDialogs: async (answers) => void (await control("dialogs", answers)),
    stop: async ({ keepData = false } = {}) => {
      child.kill("SIGTERM");
      const code = await exited;
      if (!keepData) await rm(dataDir, { recursive: true, force: true });
      return code;
    },
  };
}

export interface RawResponse {
  status: number;
  headers: http.IncomingHttpHeaders;
}

// One request with exactly the headers given (Node's fetch would not let a test set Host
// or Origin, nor ask for an upgrade).
export function rawRequest(url: string, headers: Record<string, string>): Promise<RawResponse> {
  return new Promise((resolve, reject) => {
    const request = http.request(url, { headers, agent: false });
    request.on("response", (response) => {
      response.resume();
      resolve({ status: response.statusCode ?? 0, headers: response.headers });
    });
    request.on("upgrade", (response, socket) => {
      socket.destroy();
      resolve({ status: response.statusCode ?? 0, headers: response.headers });
    });
    request.on("error", reject);
    request.end();
  });
}

export const upgradeHeaders = {
  Connection: "Upgrade",
  Upgrade: "websocket",
  "Sec-WebSocket-Version": "13",
  "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
};

// Calls a command over a socket of the test's own from inside the page, as the page's
// bridge would; the page's own socket is replaced by it.
export function callOverOwnSocket(page: Page, cmd: string, args: Record<string, unknown> = {}): Promise<[boolean, unknown]> {
  return page.evaluate(
    async ({ cmd, args }) => {
      const socket = new WebSocket(`ws://${location.host}/__bridge`);
      await new Promise((resolve, reject) => {
        socket.onopen = resolve;
        socket.onerror = () => reject(new Error("the socket was refused"));
      });
      const pageToken = `test-${Math.random().toString(16).slice(2)}`;
      const answer = new Promise<[boolean, unknown]>((resolve) => {
        socket.onmessage = (event) => {
          const frame = JSON.parse(event.data);
          if (frame.reply === 1) resolve(frame.answer);
        };
      });
      socket.send(JSON.stringify({ id: 0, message: { kind: "hello", page: pageToken } }));
      socket.send(JSON.stringify({ id: 1, message: { kind: "invoke", page: pageToken, cmd, args } }));
      const result = await answer;
      socket.close();
      return result;
    },
    { cmd, args },
  );
}

// The `host` fixture of a test whose `services` fixture is a stand-in: the host started
// over it, and failing the test unless it ends cleanly.
export async function hostOverServices({ services }: { services: StandIn }, use: (host: TestHost) => Promise<void>) {
  await useHost({ services: services.origin }, use);
}

// The host started with `options` for one test, failing it unless the host ends cleanly.
export async function useHost(options: HostOptions, use: (host: TestHost) => Promise<void>) {
  const host = await startHost(options);
  await use(host);
  const code = await host.stop();
  if (code !== 0) throw new Error(`the test host ended with ${code}:\n${host.output.join("\n")}`);
}
