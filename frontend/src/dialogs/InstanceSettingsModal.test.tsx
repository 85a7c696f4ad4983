import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Instance, UpdateInstanceRequest } from "../bindings";
import { installFakeBridge, resetBridge, type FakeHandler } from "../bridge";
import { INITIAL_INSTANCES, useInstanceStore } from "../stores/instances";
import { useSettingsStore } from "../stores/settings";
import { instanceRecord } from "../testing/records";
import { sizeText } from "./instance/loaders";
import { InstanceSettingsModal, jvmArguments, resolutionValue } from "./InstanceSettingsModal";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((yes) => {
    resolve = yes;
  });
  return { promise, resolve };
}

function open(instance: Instance, handlers: Record<string, FakeHandler> = {}) {
  const fake = installFakeBridge({
    handlers: {
      detect_java_installs: () => [
        { path: "/usr/lib/jvm/17/bin/java", majorVersion: 17, vendor: "Eclipse Adoptium", arch: "x64" },
      ],
      get_fabric_loaders: () => [{ version: "0.16.10", stable: true }],
      get_forge_loaders: () => [{ version: "54.0.0", stable: true }],
      update_instance: () => instance,
      list_instances: () => [instance],
      get_running_instances: () => [],
      ...handlers,
    },
  });
  const onClose = vi.fn();
  render(<InstanceSettingsModal instance={instance} onClose={onClose} />);
  return { fake, onClose };
}

const save = () => screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
const memorySwitch = () => screen.getByRole("switch", { name: "Custom RAM" });
const slider = (name: string) => screen.getByRole("slider", { name }) as HTMLInputElement;

async function saved(fake: ReturnType<typeof open>["fake"]): Promise<UpdateInstanceRequest> {
  fireEvent.click(save());
  await waitFor(() => expect(fake.callsOf("update_instance")).toHaveLength(1));
  return (fake.callsOf("update_instance")[0]!.args as { req: UpdateInstanceRequest }).req;
}

// The values a range input offers: from its minimum in steps, not above its maximum.
function positions(input: HTMLInputElement): number[] {
  const values: number[] = [];
  for (let v = Number(input.min); v <= Number(input.max); v += Number(input.step)) values.push(v);
  return values;
}

beforeEach(() => {
  useInstanceStore.setState(INITIAL_INSTANCES);
  useSettingsStore.setState({ language: "en", memoryMinMb: 1024, memoryMaxMb: 4096 });
});
afterEach(() => {
  cleanup();
  resetBridge();
  vi.restoreAllMocks();
});

describe("settings values", () => {
  it.each([
    ["", null],
    ["  ", null],
    ["1920", 1920],
    [" 1080 ", 1080],
    ["0", undefined],
    ["-5", undefined],
    ["12.5", undefined],
    ["1e3", undefined],
    ["99999999999999999999", undefined],
  ])("resolution %j is %j", (text, value) => expect(resolutionValue(text)).toBe(value));

  it("splits JVM arguments at runs of white space and sizes memory in MB or GB", () => {
    expect(jvmArguments("  -Xss4M \t  -Dfoo=bar  ")).toEqual(["-Xss4M", "-Dfoo=bar"]);
    expect(jvmArguments("   ")).toEqual([]);
    expect([768, 1024, 1536, 2048, 16384].map(sizeText)).toEqual(["768 MB", "1.0 GB", "1.5 GB", "2.0 GB", "16.0 GB"]);
  });
});

describe("InstanceSettingsModal", () => {
  it("opens with custom memory off for an instance at the globals and saves the globals and the whole record", async () => {
    const instance = instanceRecord("a", {
      memoryMinMb: 1024,
      memoryMaxMb: 4096,
      extraGameArgs: ["--demo"],
      resolutionWidth: 1280,
      resolutionHeight: 720,
      notes: "kept",
    });
    const { fake, onClose } = open(instance);
    expect(document.activeElement).toBe(screen.getByDisplayValue("Instance a"));
    expect(memorySwitch().getAttribute("aria-checked")).toBe("false");
    expect(screen.getByText("Global default: 1.0 GB – 4.0 GB")).toBeTruthy();

    fireEvent.change(screen.getByPlaceholderText("e.g. -XX:+UseZGC -Dfoo=bar"), {
      target: { value: "  -Xss4M   -Dfoo=bar " },
    });
    fireEvent.change(screen.getByPlaceholderText("Breite"), { target: { value: "" } });
    const req = await saved(fake);
    expect(req).toEqual({
      id: "a",
      name: "Instance a",
      minecraftVersion: "1.21.4",
      loader: "vanilla",
      loaderVersion: null,
      memoryMinMb: 1024,
      memoryMaxMb: 4096,
      extraJvmArgs: ["-Xss4M", "-Dfoo=bar"],
      extraGameArgs: ["--demo"],
      resolutionWidth: null,
      resolutionHeight: 720,
      javaOverride: null,
      icon: "default",
      notes: "kept",
    });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.callsOf("list_instances")).toHaveLength(1);
  });

  it("sets the current globals when custom memory is switched off", async () => {
    const { fake } = open(instanceRecord("a", { memoryMinMb: 2048, memoryMaxMb: 8192 }));
    expect(memorySwitch().getAttribute("aria-checked")).toBe("true");
    act(() => useSettingsStore.setState({ memoryMinMb: 768, memoryMaxMb: 3072 }));
    fireEvent.click(memorySwitch());
    expect(screen.queryByRole("slider", { name: "Max" })).toBeNull();
    const req = await saved(fake);
    expect([req.memoryMinMb, req.memoryMaxMb]).toEqual([768, 3072]);
  });

  it("offers Max from the minimum in steps of 512 and keeps Min at most the maximum", () => {
    open(instanceRecord("a", { memoryMinMb: 3072, memoryMaxMb: 6144 }));
    expect(positions(slider("Max"))).toEqual(Array.from({ length: 27 }, (_, k) => 3072 + 512 * k));
    expect(positions(slider("Max")).at(-1)).toBe(16384);
    expect(slider("Min").max).toBe("6144");
    expect(screen.getByText("3.0 GB min – 6.0 GB max")).toBeTruthy();

    fireEvent.change(slider("Min"), { target: { value: "768" } });
    expect(positions(slider("Max"))[1]).toBe(1280);
    expect(positions(slider("Max")).at(-1)).toBe(16128);
    fireEvent.change(slider("Max"), { target: { value: "1280" } });
    expect(slider("Min").max).toBe("1280");

    // A minimum off the maximum's steps moves the maximum up onto them.
    fireEvent.change(slider("Max"), { target: { value: "4352" } });
    fireEvent.change(slider("Min"), { target: { value: "1024" } });
    expect(slider("Max").value).toBe("4608");
    expect(screen.getByText("1.0 GB min – 4.5 GB max")).toBeTruthy();
  });

  it("sends a null loader version for vanilla and waits for a pick between versioned loaders", async () => {
    const fabric = deferred<unknown>();
    const { fake } = open(instanceRecord("a", { loader: "forge", loaderVersion: "54.0.0" }), {
      get_fabric_loaders: () => fabric.promise,
    });
    expect(await screen.findByText("54.0.0")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Fabric" }));
    expect(save().disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Vanilla" }));
    await act(async () => fabric.resolve([{ version: "0.16.10", stable: true }]));
    expect(screen.queryByText("Fabric Version")).toBeNull();
    const req = await saved(fake);
    expect([req.loader, req.loaderVersion]).toEqual(["vanilla", null]);
  });

  it("marks a resolution that is not a positive whole number and disables Save", () => {
    open(instanceRecord("a"));
    const width = screen.getByPlaceholderText("Breite") as HTMLInputElement;
    for (const bad of ["0", "-3", "2.5"]) {
      fireEvent.change(width, { target: { value: bad } });
      expect(width.getAttribute("aria-invalid")).toBe("true");
      expect(save().disabled).toBe(true);
    }
    fireEvent.change(width, { target: { value: "800" } });
    expect(width.getAttribute("aria-invalid")).toBe("false");
    expect(save().disabled).toBe(false);
  });

  it("labels the Java runtimes and leaves only Auto after a failed detection", async () => {
    const { fake } = open(instanceRecord("a"));
    const select = (await screen.findByRole("combobox")) as HTMLSelectElement;
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual([
      "Auto (recommended)",
      "Java 17 — Eclipse Adoptium (x64)",
    ]);
    fireEvent.change(select, { target: { value: "/usr/lib/jvm/17/bin/java" } });
    expect((await saved(fake)).javaOverride).toBe("/usr/lib/jvm/17/bin/java");
    cleanup();

    vi.spyOn(console, "error").mockImplementation(() => {});
    open(instanceRecord("b"), {
      detect_java_installs: () => {
        throw "no java";
      },
    });
    const auto = (await screen.findByRole("combobox")) as HTMLSelectElement;
    expect(Array.from(auto.options).map((o) => o.textContent)).toEqual(["Auto (recommended)"]);
  });

  it("changes the icon at once, holds Save until it is stored, and sends the new path", async () => {
    const stored = deferred<string>();
    const { fake } = open(instanceRecord("a"), {
      "plugin:dialog|open": () => "/home/p/pic.png",
      update_instance_icon: () => stored.promise,
    });
    fireEvent.click(screen.getByRole("button", { name: "Change Icon" }));
    await waitFor(() => expect(fake.callsOf("update_instance_icon")).toHaveLength(1));
    expect(fake.callsOf("plugin:dialog|open")[0]!.args).toEqual({
      options: { filters: [{ name: "Bilder", extensions: ["png", "jpg", "jpeg", "webp"] }], multiple: false },
    });
    expect(fake.callsOf("update_instance_icon")[0]!.args).toEqual({ id: "a", srcPath: "/home/p/pic.png" });
    expect(save().disabled).toBe(true);

    await act(async () => stored.resolve("/data/instances/a/icon.png"));
    await waitFor(() => expect(save().disabled).toBe(false));
    expect(fake.callsOf("list_instances")).toHaveLength(1);
    expect((await saved(fake)).icon).toBe("/data/instances/a/icon.png");
  });

  it("shows a failed icon change's and a failed save's text and keeps the values", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const renameFailure = "Could not rename the instance folder: Permission denied";
    const { onClose } = open(instanceRecord("a"), {
      "plugin:dialog|open": () => ({ path: "/home/p/broken.png" }),
      update_instance_icon: () => {
        throw "Unsupported image";
      },
      update_instance: () => {
        throw renameFailure;
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "Change Icon" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Unsupported image");

    fireEvent.change(screen.getByDisplayValue("Instance a"), { target: { value: "Renamed" } });
    fireEvent.click(save());
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(renameFailure));
    expect(screen.getByDisplayValue("Renamed")).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });

  it("keeps the name and loader fixed while the instance's game runs", () => {
    useInstanceStore.setState({ runningIds: new Set(["a"]) });
    open(instanceRecord("a"));
    expect((screen.getByDisplayValue("Instance a") as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Fabric" }) as HTMLButtonElement).disabled).toBe(true);
    expect(save().disabled).toBe(false);
  });
});
