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

  openModal(): void;
  closeModal(): void;
  loadProfiles(): Promise<void>;
  startAuth(): Promise<void>;
  // One poll: true once the flow has ended (signed in or failed), false while pending.
  pollAuth(): Promise<boolean>;
  // These two reject with the back-end's text and leave the store as it was.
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
} satisfies Partial<AuthState>;

export const useAuthStore = create<AuthState>()((set, get) => ({
  ...INITIAL_AUTH,

  openModal: () => set({ modalOpen: true, step: "idle", errorMessage: null }),
  closeModal: () => set({ modalOpen: false, step: "idle", deviceCodeInfo: null }),

  loadProfiles: async () => {
    try {
      const profiles = await commands.listProfiles();
      set({ profiles, activeProfile: profiles.find((p) => p.isActive) ?? null });
    } catch (error) {
      console.error("loadProfiles", errorText(error));
    }
  },

  startAuth: async () => {
    set({ step: "loading", errorMessage: null });
    try {
      const info = await commands.startAuth();
      set({ step: "waiting_user", deviceCodeInfo: info });
    } catch (error) {
      set({ step: "error", errorMessage: errorText(error) });
    }
  },

  pollAuth: async () => {
    const info = get().deviceCodeInfo;
    if (!info) return false;
    try {
      const result = await commands.pollAuth(info.deviceCode);
      switch (result.status) {
        case "complete": {
          const profile = result.profile;
          set((state) => ({
            profiles: [...state.profiles.map((p) => ({ ...p, isActive: false })), profile],
            activeProfile: profile,
            step: "idle",
            deviceCodeInfo: null,
            modalOpen: false,
          }));
          return true;
        }
        case "error":
          set({ step: "error", errorMessage: result.message });
          return true;
        default:
          return false;
      }
    } catch (error) {
      set({ step: "error", errorMessage: errorText(error) });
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
  },
}));
