import { afterEach, expect, it } from "vitest";
import { commands, Channel, type DownloadProgress, type ModpackUpdateInfo } from "./bindings";
import { installFakeBridge, resetBridge } from "./bridge";

afterEach(() => resetBridge());

it("sends each argument under its camelCase key and a channel as its reference", async () => {
  const fake = installFakeBridge({ handlers: { install_curseforge_file: () => ({ id: "m1" }) } });
  const progress: DownloadProgress[] = [];
  const channel = new Channel<DownloadProgress>((record) => progress.push(record));

  const mod = await commands.installCurseforgeFile("i1", 42, 7, "a.jar", "https://x/a.jar", null, channel);

  expect(mod.id).toBe("m1");
  expect(fake.calls).toEqual([
    {
      cmd: "install_curseforge_file",
      args: {
        instanceId: "i1",
        modId: 42,
        fileId: 7,
        filename: "a.jar",
        downloadUrl: "https://x/a.jar",
        sha1: null,
        channel: `__CHANNEL__:${channel.id}`,
      },
    },
  ]);
});

it("calls a command without arguments with none, and passes records whole", async () => {
  const update: ModpackUpdateInfo = {
    source: "modrinth",
    projectId: "p",
    currentVersionId: "a",
    newVersionId: "b",
    newVersionName: "B",
    downloadUrl: "https://x/b.mrpack",
    changelog: null,
  };
  const fake = installFakeBridge({ handlers: { list_instances: () => [], check_modpack_update: () => null } });

  expect(await commands.listInstances()).toEqual([]);
  expect(await commands.checkModpackUpdate("i1")).toBeNull();
  fake.handle("apply_modpack_update", (args) => ({ id: "i1", got: args.update }));
  const applied = (await commands.applyModpackUpdate("i1", update, new Channel())) as unknown as { got: unknown };

  expect(applied.got).toEqual(update);
  expect(fake.calls.map((c) => c.cmd)).toEqual(["list_instances", "check_modpack_update", "apply_modpack_update"]);
  expect(fake.calls[0]?.args).toEqual({});
});

it("rejects with the command's error text unchanged", async () => {
  installFakeBridge({
    handlers: {
      get_instance: () => {
        throw "Instance x not found";
      },
    },
  });
  await expect(commands.getInstance("x")).rejects.toBe("Instance x not found");
});
