import { create } from "zustand";
import { commands, type CreateInstanceRequest, type Instance, type LogLine } from "../bindings";
import { errorText } from "../bridge";

export interface InstallProgress {
  // Distinct files reported so far, and those finished or skipped.
  filesTotal: number;
  filesDone: number;
  phase: "installing" | "launching";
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

  load(): Promise<void>;
  // These two reject with the back-end's text and leave the store as it was.
  create(request: CreateInstanceRequest): Promise<Instance>;
  remove(id: string): Promise<void>;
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
} satisfies Partial<InstanceState>;

export const useInstanceStore = create<InstanceState>()((set, get) => ({
  ...INITIAL_INSTANCES,

  load: async () => {
    const showLoading = get().instances.length === 0;
    if (showLoading) set({ loading: true });
    try {
      const instances = await commands.listInstances();
      const running = await commands.getRunningInstances().catch(() => [] as string[]);
      set({ instances, runningIds: new Set(running) });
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
    set((state) => {
      const runningIds = new Set(state.runningIds);
      runningIds.delete(id);
      return { instances: state.instances.filter((i) => i.id !== id), runningIds };
    });
  },

  openLog: (id) => set({ openLogId: id }),
  closeLog: () => set({ openLogId: null }),
  clearLog: (id) => set((state) => ({ logs: { ...state.logs, [id]: [] } })),
}));
