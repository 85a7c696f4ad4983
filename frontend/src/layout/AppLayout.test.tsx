import { act, cleanup, render, screen } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, resetBridge, type FakeHandler } from "../bridge";
import { routes } from "../routes";
import { INITIAL_AUTH, useAuthStore } from "../stores/auth";
import { useSettingsStore } from "../stores/settings";
import { javaInstall } from "../testing/records";
import { missingJavaMajors } from "./AppLayout";

// The Java dialog's stand-in shows what the layout hands it.
vi.mock("./JavaSetupModal", () => ({
  JavaSetupModal: (props: { missing: number[] }) => <p data-testid="java-dialog">{props.missing.join(",")}</p>,
}));

function start(handlers: Record<string, FakeHandler>, path = "/") {
  const fake = installFakeBridge({
    handlers: { list_profiles: () => [], list_instances: () => [], get_running_instances: () => [], ...handlers },
  });
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return { fake, router };
}

beforeEach(() => {
  useSettingsStore.setState({ javaInstalls: [], javaInstallsLoaded: false, javaDetectionFailed: false });
  useAuthStore.setState(INITIAL_AUTH);
});
afterEach(() => {
  cleanup();
  resetBridge();
});

describe("the missing Java majors", () => {
  it.each([
    [[], [8, 17, 21]],
    [[11, 16], [8, 17, 21]],
    [[17, 11], [8, 21]],
    [[21, 8, 17], []],
    [[21, 21, 8], [17]],
  ])("runtimes of %j lack %j", (majors, missing) => {
    expect(missingJavaMajors(majors.map((major) => javaInstall(major)))).toEqual(missing);
  });
});

describe("start-up", () => {
  it("detects the runtimes once, stores them, and offers the missing majors", async () => {
    const installs = [javaInstall(11), javaInstall(16)];
    const { fake, router } = start({ detect_java_installs: () => installs });
    expect((await screen.findByTestId("java-dialog")).textContent).toBe("8,17,21");
    expect(useSettingsStore.getState()).toMatchObject({ javaInstalls: installs, javaInstallsLoaded: true });
    await act(() => router.navigate("/library"));
    await act(() => router.navigate("/"));
    expect(fake.callsOf("detect_java_installs")).toHaveLength(1);
    // The account slot loads the accounts once, too.
    expect(fake.callsOf("list_profiles")).toHaveLength(1);
  });

  it("offers nothing when every major is there", async () => {
    const { fake } = start({ detect_java_installs: () => [javaInstall(8), javaInstall(17), javaInstall(21)] });
    await vi.waitFor(() => expect(useSettingsStore.getState().javaInstallsLoaded).toBe(true));
    expect(fake.callsOf("detect_java_installs")).toHaveLength(1);
    expect(screen.queryByTestId("java-dialog")).toBeNull();
  });

  it("does not detect again once the list is loaded", () => {
    useSettingsStore.setState({ javaInstallsLoaded: true });
    const { fake } = start({});
    expect(fake.callsOf("detect_java_installs")).toHaveLength(0);
  });

  it("shows nothing when the detection or the update check fails, and the list stays unloaded", async () => {
    const logged = vi.spyOn(console, "error");
    const { fake } = start({
      detect_java_installs: () => {
        throw "background task failed";
      },
      "plugin:updater|check": () => {
        throw "Self-update is not configured in this build";
      },
    });
    await vi.waitFor(() => expect(fake.callsOf("plugin:updater|check")).toHaveLength(1));
    await act(() => Promise.resolve());
    expect(useSettingsStore.getState()).toMatchObject({ javaInstallsLoaded: false, javaDetectionFailed: true });
    expect(screen.queryByTestId("java-dialog")).toBeNull();
    expect(screen.queryByRole("button", { name: /Update/ })).toBeNull();
    expect(logged).not.toHaveBeenCalled();
  });

  it("shows the update button with the new version as its hover title", async () => {
    start({
      detect_java_installs: () => [],
      "plugin:updater|check": () => ({ rid: 4, version: "0.1.0", currentVersion: "0.0.3", date: null, body: "" }),
    });
    const button = await screen.findByRole("button", { name: "Update available" });
    expect(button.title).toBe("Version 0.1.0 is available");
    act(() => useSettingsStore.getState().update({ language: "de" }));
    expect(screen.getByRole("button", { name: "Update verfügbar" }).title).toBe("Version 0.1.0 ist verfügbar");
    act(() => useSettingsStore.getState().update({ language: "en" }));
  });
});
