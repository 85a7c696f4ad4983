import { create } from "zustand";
import { commands, type AuthProfile, type DeviceCodeInfo } from "../bindings";
import { errorText } from "../bridge";

export type AuthStep = "idle" | "loading" | "waiting_user" | "error";

export interface AuthState {
  // Oldest first, as the back-end lists them.
  profiles: AuthProfile[];
  activeProfile: AuthProfile | null;
  // The sign-in dialog.
  modalOpen: boolean;
  step: AuthStep;
  deviceCodeInfo: DeviceCodeInfo | null;
  errorMessage: string | null;
  // Counts sign-in flows: an answer that comes after its flow ended (closed, failed,
  // restarted) changes the dialog no more.
  flow: number;

  openModal(): void;
  closeModal(): void;
  loadProfiles(): Promise<void>;
  startAuth(): Promise<void>;
  // One poll: true once the flow has ended (signed in, failed, or ended before the
  // answer came), false while pending. A sign-in completed after its flow ended reloads
  // the accounts: the back-end has stored it.
  pollAuth(): Promise<boolean>;
  // These two reject with the back-end's text and leave the store as it was; a sign-out
  // reloads the accounts afterwards, so the one the back-end made active shows as such.
  setActiveProfile(profileId: string): Promise<void>;
  logout(profileId: string): Promise<void>;
}

export const INITIAL_AUTH = {
  profiles: [],
  activeProfile: null,
  modalOpen: false,
  step: "idle",
  deviceCodeInfo: null,
  errorMessage: null,
  flow: 0,
} satisfies Partial<AuthState>;

export const useAuthStore = create<AuthState>()((set, get) => ({
  ...INITIAL_AUTH,

  openModal: () => set((state) => ({ modalOpen: true, step: "idle", errorMessage: null, flow: state.flow + 1 })),
  closeModal: () => set((state) => ({ modalOpen: false, step: "idle", deviceCodeInfo: null, flow: state.flow + 1 })),

  loadProfiles: async () => {
    try {
      const profiles = await commands.listProfiles();
      set({ profiles, activeProfile: profiles.find((p) => p.isActive) ?? null });
    } catch (error) {
      console.error("loadProfiles", errorText(error));
    }
  },

  startAuth: async () => {
    const flow = get().flow + 1;
    set({ step: "loading", errorMessage: null, deviceCodeInfo: null, flow });
    try {
      const info = await commands.startAuth();
      if (get().flow === flow) set({ step: "waiting_user", deviceCodeInfo: info });
    } catch (error) {
      if (get().flow === flow) set({ step: "error", errorMessage: errorText(error) });
    }
  },

  pollAuth: async () => {
    const { deviceCodeInfo: info, flow } = get();
    if (!info) return false;
    const current = () => get().flow === flow;
    // Ends this flow, so that other polls under way answer into nothing.
    const end = (changes: Partial<AuthState>) => set((state) => ({ ...changes, flow: state.flow + 1 }));
    try {
      const result = await commands.pollAuth(info.deviceCode);
      if (!current()) {
        if (result.status === "complete") void get().loadProfiles();
        return true;
      }
      switch (result.status) {
        case "complete": {
          const profile = { ...result.profile, isActive: true };
          end({
            profiles: [...get().profiles.filter((p) => p.id !== profile.id).map((p) => ({ ...p, isActive: false })), profile],
            activeProfile: profile,
            step: "idle",
            deviceCodeInfo: null,
            modalOpen: false,
          });
          return true;
        }
        case "error":
          end({ step: "error", errorMessage: result.message, deviceCodeInfo: null });
          return true;
        default:
          return false;
      }
    } catch (error) {
      if (current()) end({ step: "error", errorMessage: errorText(error), deviceCodeInfo: null });
      return true;
    }
  },

  setActiveProfile: async (profileId) => {
    await commands.setActiveProfile(profileId);
    set((state) => {
      const profiles = state.profiles.map((p) => ({ ...p, isActive: p.id === profileId }));
      return { profiles, activeProfile: profiles.find((p) => p.id === profileId) ?? null };
    });
  },

  logout: async (profileId) => {
    await commands.logout(profileId);
    set((state) => {
      const profiles = state.profiles.filter((p) => p.id !== profileId);
      return { profiles, activeProfile: profiles.find((p) => p.isActive) ?? profiles[0] ?? null };
    });
    await get().loadProfiles();
  },
}));
