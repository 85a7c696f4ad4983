import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LoaderVersion, VersionManifest } from "../bindings";
import { installFakeBridge, resetBridge, type FakeHandler } from "../bridge";
import { INITIAL_INSTANCES, useInstanceStore } from "../stores/instances";
import { useSettingsStore } from "../stores/settings";
import { instanceRecord } from "../testing/records";
import { CreateInstanceModal } from "./CreateInstanceModal";

const MANIFEST: VersionManifest = {
  latest: { release: "1.21.4", snapshot: "25w02a" },
  versions: [
    { id: "25w02a", type: "snapshot", url: "", sha1: "" },
    { id: "1.21.4", type: "release", url: "", sha1: "" },
    { id: "1.21.3", type: "release", url: "", sha1: "" },
    { id: "b1.7.3", type: "old_beta", url: "", sha1: "" },
    { id: "a1.2.6", type: "old_alpha", url: "", sha1: "" },
    { id: "b1.0", type: "old_beta", url: "", sha1: "" },
  ],
};

const FABRIC: LoaderVersion[] = [
  { version: "0.17.0-beta.1", stable: false },
  { version: "0.16.10", stable: true },
  { version: "0.16.9", stable: true },
];

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function open(handlers: Record<string, FakeHandler> = {}) {
  const fake = installFakeBridge({
    handlers: {
      get_version_manifest: () => MANIFEST,
      get_fabric_loaders: () => FABRIC,
      create_instance: (args) => instanceRecord("new", { name: (args.req as { name: string }).name }),
      ...handlers,
    },
  });
  const onClose = vi.fn();
  render(<CreateInstanceModal onClose={onClose} />);
  return { fake, onClose };
}

const createButton = () => screen.getByRole("button", { name: "Create" }) as HTMLButtonElement;
const nameField = () => screen.getByPlaceholderText("My Instance") as HTMLInputElement;
const selectedVersion = () => screen.getByTestId("version-list").querySelector("[data-selected]")?.textContent;

beforeEach(() => {
  useInstanceStore.setState({ ...INITIAL_INSTANCES, instances: [instanceRecord("old")] });
  useSettingsStore.setState({ language: "en" });
});
afterEach(() => {
  cleanup();
  resetBridge();
});

describe("CreateInstanceModal", () => {
  it("selects the latest release, asks no loader list for vanilla, and sends a trimmed name with 512 and the slider's maximum", async () => {
    useSettingsStore.setState({ memoryMinMb: 1024, memoryMaxMb: 8192 });
    const { fake, onClose } = open();
    expect(document.activeElement).toBe(nameField());
    await waitFor(() => expect(selectedVersion()).toContain("1.21.4"));
    expect(fake.calls.some((call) => call.cmd.startsWith("get_") && call.cmd.endsWith("_loaders"))).toBe(false);

    fireEvent.change(nameField(), { target: { value: "   " } });
    expect(createButton().disabled).toBe(true);
    fireEvent.change(nameField(), { target: { value: "  My World  " } });
    expect(createButton().disabled).toBe(false);
    fireEvent.change(screen.getByRole("slider"), { target: { value: "4096" } });
    expect(screen.getByText("RAM (max): 4096 MB")).toBeTruthy();

    // Enter in the name field submits.
    fireEvent.submit(nameField().form!);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.callsOf("create_instance")[0]!.args).toEqual({
      req: {
        name: "My World",
        minecraftVersion: "1.21.4",
        loader: "vanilla",
        loaderVersion: null,
        memoryMinMb: 512,
        memoryMaxMb: 4096,
        icon: null,
      },
    });
    expect(useInstanceStore.getState().instances.map((i) => i.id)).toEqual(["new", "old"]);
  });

  it("selects the first stable Fabric version, and again after a game version change", async () => {
    const { fake } = open();
    await waitFor(() => expect(selectedVersion()).toContain("1.21.4"));
    fireEvent.click(screen.getByRole("button", { name: "Fabric" }));
    expect(screen.getByText("Fabric Version")).toBeTruthy();
    const list = await screen.findByTestId("loader-version-list");
    await waitFor(() => expect(list.querySelector("[data-selected]")?.textContent).toContain("0.16.10"));
    expect(fake.callsOf("get_fabric_loaders")[0]!.args).toEqual({ gameVersion: "1.21.4" });

    fireEvent.click(within(screen.getByTestId("version-list")).getByText("1.21.3"));
    await waitFor(() => expect(fake.callsOf("get_fabric_loaders")).toHaveLength(2));
    await waitFor(() =>
      expect(screen.getByTestId("loader-version-list").querySelector("[data-selected]")?.textContent).toContain("0.16.10"),
    );
    fireEvent.change(nameField(), { target: { value: "Modded" } });
    fireEvent.click(createButton());
    await waitFor(() => expect(fake.callsOf("create_instance")).toHaveLength(1));
    expect(fake.callsOf("create_instance")[0]!.args).toMatchObject({
      req: { minecraftVersion: "1.21.3", loader: "fabric", loaderVersion: "0.16.10" },
    });
  });

  it("drops a Fabric answer that arrives after switching to Forge", async () => {
    const fabric = deferred<LoaderVersion[]>();
    const forge = deferred<LoaderVersion[]>();
    open({ get_fabric_loaders: () => fabric.promise, get_forge_loaders: () => forge.promise });
    await waitFor(() => expect(selectedVersion()).toContain("1.21.4"));
    fireEvent.click(screen.getByRole("button", { name: "Fabric" }));
    fireEvent.click(screen.getByRole("button", { name: "Forge" }));
    fireEvent.change(nameField(), { target: { value: "Forged" } });
    await act(async () => fabric.resolve(FABRIC));
    expect(screen.queryByTestId("loader-version-list")).toBeNull();
    expect(createButton().disabled).toBe(true);

    await act(async () => forge.resolve([{ version: "1.21.4-54.0.0", stable: true }]));
    const list = screen.getByTestId("loader-version-list");
    expect(list.textContent).toContain("1.21.4-54.0.0");
    expect(list.textContent).not.toContain("0.16.10");
    expect(createButton().disabled).toBe(false);
  });

  it("lists old_beta and old_alpha together in manifest order, and a tab switch clears the search", async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    open();
    await waitFor(() => expect(selectedVersion()).toContain("1.21.4"));
    const search = screen.getByPlaceholderText("Search…") as HTMLInputElement;
    fireEvent.change(search, { target: { value: "21.3" } });
    expect(within(screen.getByTestId("version-list")).getAllByRole("button").map((b) => b.textContent)).toEqual(["1.21.3"]);

    fireEvent.click(screen.getByRole("tab", { name: "Old" }));
    expect(search.value).toBe("");
    expect(within(screen.getByTestId("version-list")).getAllByRole("button").map((b) => b.textContent)).toEqual([
      "b1.7.3",
      "a1.2.6",
      "b1.0",
    ]);
    fireEvent.click(screen.getByText("a1.2.6"));
    fireEvent.click(screen.getByRole("tab", { name: "Snapshot" }));
    fireEvent.click(screen.getByRole("tab", { name: "Old" }));
    expect(scrolled).toHaveBeenCalledWith({ block: "nearest" });
    const row = screen.getByText("a1.2.6").closest("button")!;
    expect(scrolled.mock.contexts.at(-1)).toBe(row);
  });

  it("marks a non-stable first entry with latest and beta under All", async () => {
    open();
    await waitFor(() => expect(selectedVersion()).toContain("1.21.4"));
    fireEvent.click(screen.getByRole("button", { name: "Fabric" }));
    await screen.findByTestId("loader-version-list");
    const rows = () => within(screen.getByTestId("loader-version-list")).getAllByRole("button");
    expect(rows().map((r) => r.textContent)).toEqual(["0.16.10latest", "0.16.9"]);
    fireEvent.click(screen.getByRole("tab", { name: "All" }));
    expect(rows().map((r) => r.textContent)).toEqual(["0.17.0-beta.1latestbeta", "0.16.10", "0.16.9"]);
  });

  it("shows a failed create's text and keeps the form", async () => {
    const clash = "An instance named 'Taken' already exists";
    const { onClose } = open({
      create_instance: () => {
        throw clash;
      },
    });
    await waitFor(() => expect(selectedVersion()).toContain("1.21.4"));
    fireEvent.change(nameField(), { target: { value: "Taken" } });
    fireEvent.click(createButton());
    expect((await screen.findByRole("alert")).textContent).toBe(clash);
    expect(nameField().value).toBe("Taken");
    expect(createButton().disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("leaves Create disabled after a failed manifest, and shows a failed loader list's text", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    open({
      get_version_manifest: () => {
        throw "manifest unreachable";
      },
    });
    expect(await screen.findByText("No versions found")).toBeTruthy();
    fireEvent.change(nameField(), { target: { value: "Anything" } });
    expect(createButton().disabled).toBe(true);
    cleanup();
    resetBridge();

    open({
      get_fabric_loaders: () => {
        throw "Fabric meta answered 503";
      },
    });
    await waitFor(() => expect(selectedVersion()).toContain("1.21.4"));
    fireEvent.click(screen.getByRole("button", { name: "Fabric" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Fabric meta answered 503");
    fireEvent.change(nameField(), { target: { value: "Anything" } });
    expect(createButton().disabled).toBe(true);
  });
});
