import { beforeEach, afterEach, describe, expect, it, vi } from "vitest";
import type { DeviceCodeInfo, PollAuthResult } from "../bindings";
import { installFakeBridge, resetBridge } from "../bridge";
import { authProfile } from "../testing/records";
import { INITIAL_AUTH, useAuthStore } from "./auth";

const code: DeviceCodeInfo = {
  deviceCode: "device-1",
  userCode: "YZMYLD4K",
  verificationUri: "https://www.microsoft.com/link",
  expiresIn: 900,
  interval: 5,
  message: "",
};

beforeEach(() => useAuthStore.setState(INITIAL_AUTH));
afterEach(() => resetBridge());

describe("accounts", () => {
  it("loads the profiles with the first active one as the active profile", async () => {
    installFakeBridge({
      handlers: { list_profiles: () => [authProfile("a"), authProfile("b", { isActive: true }), authProfile("c", { isActive: true })] },
    });
    await useAuthStore.getState().loadProfiles();
    expect(useAuthStore.getState().profiles.map((p) => p.id)).toEqual(["a", "b", "c"]);
    expect(useAuthStore.getState().activeProfile?.id).toBe("b");
  });

  it("keeps the store when the profiles cannot be listed", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    useAuthStore.setState({ profiles: [authProfile("a")] });
    installFakeBridge({
      handlers: {
        list_profiles: () => {
          throw "database is locked";
        },
      },
    });
    await useAuthStore.getState().loadProfiles();
    expect(logged).toHaveBeenCalledWith("loadProfiles", "database is locked");
    expect(useAuthStore.getState().profiles.map((p) => p.id)).toEqual(["a"]);
  });

  it("makes one profile active", async () => {
    useAuthStore.setState({ profiles: [authProfile("a", { isActive: true }), authProfile("b")] });
    const fake = installFakeBridge({ handlers: { set_active_profile: () => null } });
    await useAuthStore.getState().setActiveProfile("b");
    expect(fake.callsOf("set_active_profile")[0]!.args).toEqual({ profileId: "b" });
    expect(useAuthStore.getState().profiles.map((p) => p.isActive)).toEqual([false, true]);
    expect(useAuthStore.getState().activeProfile?.id).toBe("b");
  });

  it.each([
    ["the active one: the first remaining active one", ["a", "b*", "c*"], "b", "c"],
    ["the active one with no other active: the first remaining", ["a", "b*", "c"], "b", "a"],
    ["another one: the active one stays", ["a*", "b"], "b", "a"],
    ["the only one: none", ["a*"], "a", null],
  ])("signing out of %s", async (_, ids, out, active) => {
    useAuthStore.setState({
      profiles: ids.map((id) => authProfile(id.replace("*", ""), { isActive: id.endsWith("*") })),
    });
    installFakeBridge({ handlers: { logout: () => null } });
    await useAuthStore.getState().logout(out);
    expect(useAuthStore.getState().profiles.map((p) => p.id)).not.toContain(out);
    expect(useAuthStore.getState().activeProfile?.id ?? null).toBe(active);
  });

  it.each([
    ["setActiveProfile", "set_active_profile"],
    ["logout", "logout"],
  ] as const)("%s rejects with the back-end's text and changes nothing", async (action, command) => {
    const profiles = [authProfile("a", { isActive: true }), authProfile("b")];
    useAuthStore.setState({ profiles, activeProfile: profiles[0] });
    installFakeBridge({
      handlers: {
        [command]: () => {
          throw "Profil nicht gefunden";
        },
      },
    });
    await expect(useAuthStore.getState()[action]("b")).rejects.toBe("Profil nicht gefunden");
    expect(useAuthStore.getState()).toMatchObject({ profiles, activeProfile: profiles[0] });
  });
});

describe("the sign-in flow", () => {
  it("gets a code, or the back-end's text as the error step", async () => {
    useAuthStore.getState().openModal();
    installFakeBridge({ handlers: { start_auth: () => code } });
    await useAuthStore.getState().startAuth();
    expect(useAuthStore.getState()).toMatchObject({ modalOpen: true, step: "waiting_user", deviceCodeInfo: code });

    installFakeBridge({
      handlers: {
        start_auth: () => {
          throw "Microsoft sign-in is not configured in this build";
        },
      },
    });
    await useAuthStore.getState().startAuth();
    expect(useAuthStore.getState()).toMatchObject({
      step: "error",
      errorMessage: "Microsoft sign-in is not configured in this build",
    });
  });

  it("polls nothing without a code", async () => {
    const fake = installFakeBridge();
    expect(await useAuthStore.getState().pollAuth()).toBe(false);
    expect(fake.calls).toEqual([]);
  });

  it.each<[string, () => PollAuthResult, boolean, object]>([
    ["pending", () => ({ status: "pending" }), false, { step: "waiting_user", deviceCodeInfo: code }],
    ["an error status", () => ({ status: "error", message: "Device code expired" }), true, { step: "error", errorMessage: "Device code expired" }],
    [
      "a failed command",
      () => {
        throw "Authorisierung vom Nutzer abgelehnt";
      },
      true,
      { step: "error", errorMessage: "Authorisierung vom Nutzer abgelehnt" },
    ],
  ])("a poll answered %s", async (_, answer, ended, state) => {
    useAuthStore.setState({ modalOpen: true, step: "waiting_user", deviceCodeInfo: code });
    const fake = installFakeBridge({ handlers: { poll_auth: answer } });
    expect(await useAuthStore.getState().pollAuth()).toBe(ended);
    expect(fake.callsOf("poll_auth")[0]!.args).toEqual({ deviceCode: "device-1" });
    expect(useAuthStore.getState()).toMatchObject({ modalOpen: true, ...state });
  });

  it("a completed sign-in adds the account as the only active one and closes the dialog", async () => {
    const first = authProfile("a", { isActive: true });
    useAuthStore.setState({ profiles: [first], activeProfile: first, modalOpen: true, step: "waiting_user", deviceCodeInfo: code });
    const added = authProfile("b", { isActive: true });
    installFakeBridge({ handlers: { poll_auth: () => ({ status: "complete", profile: added }) } });
    expect(await useAuthStore.getState().pollAuth()).toBe(true);
    expect(useAuthStore.getState()).toMatchObject({
      modalOpen: false,
      step: "idle",
      deviceCodeInfo: null,
      activeProfile: added,
    });
    expect(useAuthStore.getState().profiles.map((p) => [p.id, p.isActive])).toEqual([
      ["a", false],
      ["b", true],
    ]);
  });

  it("opening resets the step and the error; closing drops the code but keeps the error", () => {
    useAuthStore.setState({ step: "error", errorMessage: "x", deviceCodeInfo: code });
    useAuthStore.getState().closeModal();
    expect(useAuthStore.getState()).toMatchObject({ modalOpen: false, step: "idle", deviceCodeInfo: null, errorMessage: "x" });
    useAuthStore.getState().openModal();
    expect(useAuthStore.getState()).toMatchObject({ modalOpen: true, step: "idle", errorMessage: null });
  });
});
