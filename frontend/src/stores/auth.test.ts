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

  it("an answer after its flow ended changes the dialog no more; a late sign-in reloads the accounts", async () => {
    const waiting: ((result: PollAuthResult) => void)[] = [];
    const added = authProfile("b", { isActive: true });
    let listed = [authProfile("a")];
    installFakeBridge({
      handlers: {
        poll_auth: () => new Promise<PollAuthResult>((resolve) => waiting.push(resolve)),
        list_profiles: () => listed,
      },
    });
    useAuthStore.setState({ modalOpen: true, step: "waiting_user", deviceCodeInfo: code });
    const first = useAuthStore.getState().pollAuth();
    const second = useAuthStore.getState().pollAuth();
    await vi.waitFor(() => expect(waiting).toHaveLength(2));
    // The first answer ends the flow; the second, an error, comes too late to show.
    waiting[0]!({ status: "error", message: "Device code expired" });
    expect(await first).toBe(true);
    waiting[1]!({ status: "error", message: "Authorisierung vom Nutzer abgelehnt" });
    expect(await second).toBe(true);
    expect(useAuthStore.getState()).toMatchObject({ step: "error", errorMessage: "Device code expired" });

    // Closed while a poll is under way, which then completes the sign-in.
    useAuthStore.setState({ step: "waiting_user", deviceCodeInfo: code });
    const late = useAuthStore.getState().pollAuth();
    await vi.waitFor(() => expect(waiting).toHaveLength(3));
    useAuthStore.getState().closeModal();
    useAuthStore.getState().openModal();
    listed = [authProfile("a"), added];
    waiting[2]!({ status: "complete", profile: added });
    expect(await late).toBe(true);
    expect(useAuthStore.getState()).toMatchObject({ modalOpen: true, step: "idle", errorMessage: null });
    await vi.waitFor(() => expect(useAuthStore.getState().activeProfile?.id).toBe("b"));
    expect(useAuthStore.getState().profiles.map((p) => p.id)).toEqual(["a", "b"]);
  });

  it("a code that comes after the dialog closed is dropped", async () => {
    let answer: ((info: DeviceCodeInfo) => void) | undefined;
    installFakeBridge({ handlers: { start_auth: () => new Promise<DeviceCodeInfo>((resolve) => (answer = resolve)) } });
    useAuthStore.getState().openModal();
    const started = useAuthStore.getState().startAuth();
    await vi.waitFor(() => expect(answer).toBeDefined());
    useAuthStore.getState().closeModal();
    answer!(code);
    await started;
    expect(useAuthStore.getState()).toMatchObject({ modalOpen: false, step: "idle", deviceCodeInfo: null });
  });

  it("signing in again to a saved account keeps one row for it", async () => {
    const saved = authProfile("a", { isActive: false });
    useAuthStore.setState({ profiles: [saved, authProfile("b", { isActive: true })], modalOpen: true, step: "waiting_user", deviceCodeInfo: code });
    installFakeBridge({ handlers: { poll_auth: () => ({ status: "complete", profile: { ...saved, isActive: true } }) } });
    await useAuthStore.getState().pollAuth();
    expect(useAuthStore.getState().profiles.map((p) => [p.id, p.isActive])).toEqual([
      ["b", false],
      ["a", true],
    ]);
  });
});

describe("after a sign-out", () => {
  it("the accounts are read again, so the one the back-end made active shows as active", async () => {
    useAuthStore.setState({ profiles: [authProfile("a", { isActive: true }), authProfile("b"), authProfile("c")] });
    installFakeBridge({
      handlers: { logout: () => null, list_profiles: () => [authProfile("b"), authProfile("c", { isActive: true })] },
    });
    await useAuthStore.getState().logout("a");
    expect(useAuthStore.getState().activeProfile?.id).toBe("c");
    expect(useAuthStore.getState().profiles.map((p) => [p.id, p.isActive])).toEqual([
      ["b", false],
      ["c", true],
    ]);
  });
});
