import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Instance } from "../bindings";
import { instanceRecord as instance } from "../testing/records";
import { installFakeBridge, resetBridge, type FakeHandler } from "../bridge";
import { INITIAL_INSTANCES, useInstanceStore } from "./instances";

const pending = () => {
  let answer!: (value: unknown) => void;
  const promise = new Promise((resolve) => (answer = resolve));
  return { promise, answer };
};

beforeEach(() => useInstanceStore.setState(INITIAL_INSTANCES));
afterEach(() => resetBridge());

describe("load", () => {
  it("sets loading only while a load that began with an empty list runs", async () => {
    const list = pending();
    installFakeBridge({ handlers: { list_instances: () => list.promise, get_running_instances: () => ["b"] } });
    const first = useInstanceStore.getState().load();
    expect(useInstanceStore.getState().loading).toBe(true);
    list.answer([instance("a"), instance("b")]);
    await first;
    expect(useInstanceStore.getState()).toMatchObject({ loading: false, runningIds: new Set(["b"]) });
    expect(useInstanceStore.getState().instances.map((i) => i.id)).toEqual(["a", "b"]);

    const again = pending();
    installFakeBridge({ handlers: { list_instances: () => again.promise, get_running_instances: () => [] } });
    const second = useInstanceStore.getState().load();
    expect(useInstanceStore.getState().loading).toBe(false);
    again.answer([instance("a")]);
    await second;
    expect(useInstanceStore.getState()).toMatchObject({ loading: false, runningIds: new Set() });
  });

  it("shows the instances as not running when the running-games query fails", async () => {
    installFakeBridge({
      handlers: {
        list_instances: () => [instance("a")],
        get_running_instances: () => {
          throw "Instance is not running";
        },
      },
    });
    useInstanceStore.setState({ runningIds: new Set(["a"]) });
    await useInstanceStore.getState().load();
    expect(useInstanceStore.getState().instances.map((i) => i.id)).toEqual(["a"]);
    expect(useInstanceStore.getState().runningIds).toEqual(new Set());
  });

  it("keeps the store and writes the failure to the console when the list cannot be read", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const fake = installFakeBridge({
      handlers: {
        list_instances: () => {
          throw "database is locked";
        },
      },
    });
    await useInstanceStore.getState().load();
    expect(logged).toHaveBeenCalledWith("load instances", "database is locked");
    expect(useInstanceStore.getState()).toMatchObject({ instances: [], loading: false });
    // The running games are not asked for once the list failed.
    expect(fake.callsOf("get_running_instances")).toEqual([]);
  });
});

describe("create and remove", () => {
  it("puts a created instance first and hands it back", async () => {
    useInstanceStore.setState({ instances: [instance("old")] });
    const fake = installFakeBridge({ handlers: { create_instance: ({ req }) => instance("new", { name: (req as Instance).name }) } });
    const request = {
      name: "Neu",
      minecraftVersion: "1.21.4",
      loader: "vanilla",
      loaderVersion: null,
      memoryMinMb: 512,
      memoryMaxMb: 2048,
      icon: null,
    };
    const created = await useInstanceStore.getState().create(request);
    expect(created).toMatchObject({ id: "new", name: "Neu" });
    expect(useInstanceStore.getState().instances.map((i) => i.id)).toEqual(["new", "old"]);
    expect(fake.callsOf("create_instance")[0]!.args).toEqual({ req: request });
  });

  it("drops a removed instance from the list and the running set", async () => {
    useInstanceStore.setState({ instances: [instance("a"), instance("b")], runningIds: new Set(["a", "b"]) });
    const fake = installFakeBridge({ handlers: { delete_instance: () => null } });
    await useInstanceStore.getState().remove("a");
    expect(fake.callsOf("delete_instance")[0]!.args).toEqual({ id: "a" });
    expect(useInstanceStore.getState().instances.map((i) => i.id)).toEqual(["b"]);
    expect(useInstanceStore.getState().runningIds).toEqual(new Set(["b"]));
  });

  it.each<[string, () => Promise<unknown>, string, FakeHandler]>([
    ["create", () => useInstanceStore.getState().create({} as never), "create_instance", () => {
      throw "Eine Instanz mit diesem Namen existiert bereits";
    }],
    ["remove", () => useInstanceStore.getState().remove("a"), "delete_instance", () => {
      throw "Instance nicht gefunden";
    }],
  ])("%s rejects with the back-end's text and changes nothing", async (_, action, command, handler) => {
    const before = { instances: [instance("a")], runningIds: new Set(["a"]) };
    useInstanceStore.setState(before);
    installFakeBridge({ handlers: { [command]: handler } });
    await expect(action()).rejects.toMatch(/^(Eine Instanz|Instance nicht)/);
    expect(useInstanceStore.getState()).toMatchObject(before);
  });
});
