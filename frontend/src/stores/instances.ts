import { create } from "zustand";
import { commands, type CreateInstanceRequest, type DownloadProgress, type Instance, type LogLine } from "../bindings";
import { Channel, errorText, listen, type UnlistenFn } from "../bridge";

export interface InstallProgress {
  // Distinct files reported so far, and those finished or skipped.
  filesTotal: number;
  filesDone: number;
  phase: "installing" | "launching";
}

// One launch of an instance, from the Play press until its game has stopped or the
// launch failed: the page's own bookkeeping, never drawn.
export interface LaunchSession {
  // Download addresses reported so far.
  readonly seen: Set<string>;
  // The launch command has not answered yet.
  inFlight: boolean;
  // Stopped by the player; the back-end still reports the exit.
  killed: boolean;
  // The game stopped or the launch failed: later install records move no progress.
  ended: boolean;
  unlisten: UnlistenFn | null;
}

export interface InstanceState {
  // Newest first, as the back-end lists them; a created instance goes first.
  instances: Instance[];
  // Only during a load that started with an empty list.
  loading: boolean;
  // Instances whose game is being installed, started or running.
  runningIds: ReadonlySet<string>;
  // The lines of each instance's last launch, at most LOG_LIMIT.
  logs: Readonly<Record<string, LogLine[]>>;
  openLogId: string | null;
  installProgress: Readonly<Record<string, InstallProgress | null>>;
  // The launch under way of each instance.
  launches: Readonly<Record<string, LaunchSession>>;

  load(): Promise<void>;
  // These reject with the back-end's text and leave the store as it was.
  create(request: CreateInstanceRequest): Promise<Instance>;
  remove(id: string): Promise<void>;
  // Resolves once the game has been started.
  launch(id: string): Promise<void>;
  kill(id: string): Promise<void>;
  openLog(id: string): void;
  closeLog(): void;
  clearLog(id: string): void;
}

export const LOG_LIMIT = 500;

export const INITIAL_INSTANCES = {
  instances: [],
  loading: false,
  runningIds: new Set<string>(),
  logs: {},
  openLogId: null,
  installProgress: {},
  launches: {},
} satisfies Partial<InstanceState>;

// A file's name: the part of its destination after the last slash or backslash.
export function installFileName(dest: string): string {
  return dest.slice(Math.max(dest.lastIndexOf("/"), dest.lastIndexOf("\\")) + 1);
}

// The game's content-addressed assets are named by their SHA-1.
const ASSET_NAME = /^[0-9a-f]{40}$/i;

// Records of the two launch channels, applied to the store together once per frame: a
// game prints thousands of lines and an install reports thousands of files, and each
// change of the store runs every selector of every card.
type Arrival =
  | { kind: "install"; id: string; session: LaunchSession; record: DownloadProgress }
  | { kind: "line"; id: string; session: LaunchSession; line: LogLine };

let arrivals: Arrival[] = [];
let frame: number | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
// A page in the background gets no frames; its arrivals still go in on a timer, and a
// flood goes in at once rather than piling up.
const FALLBACK_MS = 100;
const MOST_WAITING = 4 * LOG_LIMIT;

function arrive(arrival: Arrival): void {
  arrivals.push(arrival);
  if (arrivals.length >= MOST_WAITING) return applyArrivals();
  if (frame === null && typeof requestAnimationFrame === "function") frame = requestAnimationFrame(applyArrivals);
  timer ??= setTimeout(applyArrivals, FALLBACK_MS);
}

// Puts every waiting record into the store, in the order they came. Runs before each
// other change of a launch's state, so the order of events is kept.
export function applyArrivals(): void {
  if (frame !== null) cancelAnimationFrame(frame);
  if (timer !== null) clearTimeout(timer);
  frame = null;
  timer = null;
  if (arrivals.length === 0) return;
  const batch = arrivals;
  arrivals = [];
  useInstanceStore.setState((state) => applyBatch(state, batch));
}

function applyBatch(state: InstanceState, batch: readonly Arrival[]): Partial<InstanceState> {
  const logs: Record<string, LogLine[]> = { ...state.logs };
  const progress: Record<string, InstallProgress | null> = { ...state.installProgress };
  const touched = new Set<string>();
  const append = (id: string, line: LogLine) => {
    if (!touched.has(id)) {
      touched.add(id);
      logs[id] = [...(logs[id] ?? [])];
    }
    logs[id]!.push(line);
  };
  let progressChanged = false;
  for (const arrival of batch) {
    // A launch that a newer one of the same instance replaced has nothing more to say.
    const latest = state.launches[arrival.id];
    if (latest && latest !== arrival.session) continue;
    if (arrival.kind === "line") {
      append(arrival.id, arrival.line);
      continue;
    }
    const { id, session, record } = arrival;
    const name = installFileName(record.dest);
    const live = !session.ended;
    let current = progress[id] ?? null;
    if (!session.seen.has(record.url)) {
      session.seen.add(record.url);
      if (live) {
        current = { ...(current ?? { filesTotal: 0, filesDone: 0, phase: "installing" }) };
        current.filesTotal += 1;
      }
    }
    const status = record.status;
    if (status.status === "complete" || status.status === "skipped") {
      if (live && current) current = { ...current, filesDone: current.filesDone + 1 };
      if (status.status === "complete" && !ASSET_NAME.test(name)) {
        append(id, { source: "stdout", line: `[Install] ${name} ✓` });
      }
    } else if (status.status === "failed") {
      append(id, { source: "stderr", line: `[Install] Fehler: ${name} — ${status.reason}` });
    }
    if (live && current !== (progress[id] ?? null)) {
      progress[id] = current;
      progressChanged = true;
    }
  }
  for (const id of touched) if (logs[id]!.length > LOG_LIMIT) logs[id] = logs[id]!.slice(-LOG_LIMIT);
  const changes: Partial<InstanceState> = {};
  if (touched.size > 0) changes.logs = logs;
  if (progressChanged) changes.installProgress = progress;
  return changes;
}

function without(ids: ReadonlySet<string>, id: string): ReadonlySet<string> {
  if (!ids.has(id)) return ids;
  const next = new Set(ids);
  next.delete(id);
  return next;
}

function withoutKey<T>(record: Readonly<Record<string, T>>, id: string): Record<string, T> {
  const next = { ...record };
  delete next[id];
  return next;
}

// The new list, keeping the previous object of every instance that did not change, so
// what draws one instance draws again only when it did.
function sameInstances(previous: readonly Instance[], next: Instance[]): Instance[] {
  const before = new Map(previous.map((instance) => [instance.id, instance]));
  return next.map((instance) => {
    const old = before.get(instance.id);
    return old && JSON.stringify(old) === JSON.stringify(instance) ? old : instance;
  });
}

export const useInstanceStore = create<InstanceState>()((set, get) => {
  // The launch of `id` is over: its listener goes, and the store forgets it.
  const endSession = (id: string, session: LaunchSession, changes: (state: InstanceState) => Partial<InstanceState>) => {
    applyArrivals();
    session.ended = true;
    session.inFlight = false;
    void session.unlisten?.();
    session.unlisten = null;
    set((state) => ({
      ...changes(state),
      launches: state.launches[id] === session ? withoutKey(state.launches, id) : state.launches,
    }));
  };

  return {
    ...INITIAL_INSTANCES,

    load: async () => {
      const showLoading = get().instances.length === 0;
      if (showLoading) set({ loading: true });
      try {
        const instances = await commands.listInstances();
        const running = await commands.getRunningInstances().catch(() => [] as string[]);
        set((state) => {
          // A launch still installing is not among the back-end's running games yet.
          const runningIds = new Set(running);
          for (const [id, session] of Object.entries(state.launches)) if (!session.killed) runningIds.add(id);
          return { instances: sameInstances(state.instances, instances), runningIds };
        });
      } catch (error) {
        console.error("load instances", errorText(error));
      } finally {
        if (showLoading) set({ loading: false });
      }
    },

    create: async (request) => {
      const instance = await commands.createInstance(request);
      set((state) => ({ instances: [instance, ...state.instances] }));
      return instance;
    },

    remove: async (id) => {
      await commands.deleteInstance(id);
      set((state) => ({ instances: state.instances.filter((i) => i.id !== id), runningIds: without(state.runningIds, id) }));
    },

    launch: async (id) => {
      const current = get().launches[id];
      if (current) throw current.inFlight ? "Instance is already being launched" : "Instance is already running";
      const session: LaunchSession = { seen: new Set(), inFlight: true, killed: false, ended: false, unlisten: null };
      applyArrivals();
      set((state) => ({
        logs: { ...state.logs, [id]: [] },
        openLogId: id,
        installProgress: { ...state.installProgress, [id]: { filesTotal: 0, filesDone: 0, phase: "installing" } },
        launches: { ...state.launches, [id]: session },
      }));
      const installChannel = new Channel<DownloadProgress>((record) => arrive({ kind: "install", id, session, record }));
      const logChannel = new Channel<LogLine>((line) => arrive({ kind: "line", id, session, line }));

      const fail = (error: unknown): never => {
        endSession(id, session, (state) => ({
          runningIds: without(state.runningIds, id),
          installProgress: { ...state.installProgress, [id]: null },
        }));
        throw errorText(error);
      };

      try {
        session.unlisten = await listen<string>("instance-stopped", (event) => {
          if (event.payload !== id || session.ended) return;
          endSession(id, session, (state) => ({
            runningIds: without(state.runningIds, id),
            installProgress: { ...state.installProgress, [id]: null },
          }));
          void get().load();
        });
      } catch (error) {
        return fail(error);
      }
      set((state) => ({ runningIds: new Set(state.runningIds).add(id) }));

      try {
        await commands.launchInstanceById(id, installChannel, logChannel);
      } catch (error) {
        if (session.ended) throw errorText(error);
        return fail(error);
      }
      applyArrivals();
      session.inFlight = false;
      // A game that has already ended took its progress with it.
      const progress = get().installProgress[id];
      if (progress && !session.ended) {
        set((state) => ({ installProgress: { ...state.installProgress, [id]: { ...progress, phase: "launching" } } }));
      }
    },

    kill: async (id) => {
      await commands.killInstanceById(id);
      const session = get().launches[id];
      if (session) session.killed = true;
      set((state) => ({ runningIds: without(state.runningIds, id) }));
    },

    openLog: (id) => set({ openLogId: id }),
    closeLog: () => set({ openLogId: null }),
    clearLog: (id) => {
      applyArrivals();
      set((state) => ({ logs: { ...state.logs, [id]: [] } }));
    },
  };
});
