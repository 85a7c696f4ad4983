import { afterEach, describe, expect, it, vi } from "vitest";
import { Channel, installFakeBridge, invoke, listen, resetBridge } from ".";
import { socketTransport } from "./socket";
import { StubSocket, stubShell } from "./test-support";
import { setTransport } from "./transport";
import type { Delivery } from "./types";

afterEach(() => {
  resetBridge();
  vi.unstubAllGlobals();
});

// A channel on a fresh fake, with what it handed on.
function openChannel() {
  const fake = installFakeBridge();
  const got: unknown[] = [];
  const ends = vi.fn();
  const channel = new Channel((record) => got.push(record));
  channel.onend = ends;
  const push = (...items: ({ index: number; message: unknown } | { index: number; end: true })[]) =>
    fake.deliver(items.map((item) => ({ channel: channel.id, ...item }) as Delivery));
  return { fake, channel, got, ends, push };
}

const record = (index: number) => ({ index, message: `r${index}` });

describe("Channel", () => {
  it.each([
    ["in order", [0, 1, 2]],
    ["reversed", [2, 1, 0]],
    ["a gap filled last", [0, 2, 3, 1]],
    ["past ten, compared as numbers", [10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11]],
    ["repeated indexes dropped", [0, 0, 2, 2, 1]],
  ])("hands records on by index: %s", (_, order) => {
    const { got, push } = openChannel();
    for (const index of order) push(record(index));
    expect(got).toEqual([...new Set(order)].sort((a, b) => a - b).map((i) => `r${i}`));
  });

  it("holds an early record until its predecessors came", () => {
    const { got, push } = openChannel();
    push(record(1), record(2));
    expect(got).toEqual([]);
    push(record(0));
    expect(got).toEqual(["r0", "r1", "r2"]);
  });

  it("ends once every record before the end marker was handed on, then is released", () => {
    const { fake, channel, got, ends, push } = openChannel();
    push({ index: 2, end: true }, record(1));
    expect(ends).not.toHaveBeenCalled();
    push(record(0));
    expect(got).toEqual(["r0", "r1"]);
    expect(ends).toHaveBeenCalledTimes(1);
    expect(channel.released).toBe(true);
    // Nothing reaches a released channel, not even through its old number.
    fake.channel(channel).send("late");
    push(record(2), { index: 3, end: true });
    expect(got).toEqual(["r0", "r1"]);
    expect(ends).toHaveBeenCalledTimes(1);
  });

  it("ends at once on an end marker of index 0", () => {
    const { ends, push } = openChannel();
    push({ index: 0, end: true });
    expect(ends).toHaveBeenCalledTimes(1);
  });

  it("keeps delivering when a handler throws", () => {
    const { channel, push } = openChannel();
    const seen: unknown[] = [];
    vi.spyOn(console, "error").mockImplementation(() => {});
    channel.onmessage = (r) => {
      seen.push(r);
      if (r === "r0") throw new Error("boom");
    };
    push(record(0), record(1));
    expect(seen).toEqual(["r0", "r1"]);
  });

  it("travels as its number in a command's arguments, and a fake sends on it by that", async () => {
    const fake = installFakeBridge({ handlers: { emit: () => null } });
    const got: unknown[] = [];
    const channel = new Channel((r) => got.push(r));
    await invoke("emit", { channel });
    const args = fake.callsOf("emit")[0]?.args as { channel: string };
    expect(args).toEqual({ channel: `__CHANNEL__:${channel.id}` });
    const sender = fake.channel(args.channel);
    sender.send({ n: 1 });
    sender.send({ n: 2 });
    sender.end();
    expect(got).toEqual([{ n: 1 }, { n: 2 }]);
    expect(channel.released).toBe(true);
  });
});

describe("listen", () => {
  it("hands each event to its listeners until unlisten", async () => {
    const fake = installFakeBridge();
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stopFirst = await listen<string>("instance-stopped", (e) => first.push(e.payload));
    await listen<string>("instance-stopped", (e) => second.push(e.payload));
    await listen("other", () => first.push("wrong"));

    fake.emit("instance-stopped", "a");
    await stopFirst();
    await stopFirst();
    fake.emit("instance-stopped", "b");

    expect(first).toEqual(["a"]);
    expect(second).toEqual(["a", "b"]);
    const unlistens = fake.callsOf("plugin:event|unlisten");
    expect(unlistens.map((call) => call.args)).toEqual([{ event: "instance-stopped", eventId: 1 }]);
    expect(fake.listening()).toEqual(["instance-stopped", "other"]);
  });

  it("gives the event's record: name, id and payload", async () => {
    const fake = installFakeBridge();
    const got: unknown[] = [];
    await listen("instance-stopped", (e) => got.push(e));
    fake.emit("instance-stopped", { id: "x" });
    expect(got).toEqual([{ event: "instance-stopped", id: 1, payload: { id: "x" } }]);
    expect(fake.callsOf("plugin:event|listen")[0]?.args).toMatchObject({ target: { kind: "Any" } });
  });

  it("rejects with the back-end's text when listening is refused, and keeps no callback", async () => {
    const shell = stubShell((cmd) => Promise.reject(`Command ${cmd} not allowed by ACL`));
    setTransport(shell.transport);
    await expect(listen("instance-stopped", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(shell.callbacks.size).toBe(0);
  });
});

const refusal = "Instanz 1b2c nicht gefunden: \"x\" \u00e4 \\ \n";

describe("invoke", () => {
  // Each back-end, refusing the call with `refusal` and answering others with a value.
  const backEnds = {
    shell: () =>
      setTransport(
        stubShell((cmd) => (cmd === "bad" ? Promise.reject(refusal) : Promise.resolve({ cmd }))).transport,
      ),
    host: () => {
      vi.stubGlobal("WebSocket", StubSocket);
      setTransport(socketTransport("/__bridge"));
      const socket = StubSocket.last!;
      socket.open();
      socket.sent = [];
      return (frame: { id: number; message: Record<string, unknown> }) =>
        socket.receive({
          reply: frame.id,
          answer: frame.message.cmd === "bad" ? [false, refusal] : [true, { cmd: frame.message.cmd }],
        });
    },
    fake: () =>
      installFakeBridge({
        handlers: {
          bad: () => {
            throw refusal;
          },
          good: () => ({ cmd: "good" }),
        },
      }),
  };

  it.each(Object.keys(backEnds) as (keyof typeof backEnds)[])(
    "rejects with the error text unchanged over the %s transport",
    async (name) => {
      const answer = backEnds[name]();
      const bad = invoke("bad");
      const good = invoke("good");
      if (typeof answer === "function") for (const frame of StubSocket.last!.frames()) answer(frame);
      await expect(bad).rejects.toBe(refusal);
      await expect(good).resolves.toEqual({ cmd: "good" });
    },
  );

  it("names a command the fake has no handler for as the shell does", async () => {
    installFakeBridge();
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("hands a thrown Error's message on as the text", async () => {
    installFakeBridge({
      handlers: {
        fail: () => {
          throw new Error("Download fehlgeschlagen: 404");
        },
      },
    });
    await expect(invoke("fail")).rejects.toBe("Download fehlgeschlagen: 404");
  });
});

describe("the test host's socket", () => {
  function connect() {
    vi.stubGlobal("WebSocket", StubSocket);
    const transport = socketTransport("/__bridge");
    setTransport(transport);
    return { transport, socket: StubSocket.last! };
  }

  it("says hello first, then sends the calls made before it opened", async () => {
    const { socket } = connect();
    expect(socket.url).toBe(`ws://${window.location.host}/__bridge`);
    void invoke("get_data_dir");
    void invoke("plugin:window|show", { label: "main" });
    expect(socket.sent).toEqual([]);
    socket.open();
    const [hello, ...calls] = socket.frames();
    expect(hello).toEqual({ id: 0, message: { kind: "hello", page: expect.stringMatching(/^[0-9a-f]{32}$/) } });
    expect(calls.map((f) => f.message)).toEqual([
      { kind: "invoke", page: hello!.message.page, cmd: "get_data_dir", args: {} },
      { kind: "invoke", page: hello!.message.page, cmd: "plugin:window|show", args: { label: "main" } },
    ]);
    expect(new Set(calls.map((f) => f.id)).size).toBe(2);
  });

  it("carries raw bytes as base64url", () => {
    const { socket } = connect();
    socket.open();
    void invoke("upload", new Uint8Array([0xfb, 0xff, 0x00]));
    expect(socket.frames().at(-1)?.message).toMatchObject({ cmd: "upload", raw: "-_8A" });
  });

  it("routes deliveries to channels and listeners, in order, then says the batch is taken", async () => {
    const { socket } = connect();
    socket.open();
    const got: unknown[] = [];
    const channel = new Channel((r) => got.push(r));
    const listening = listen("instance-stopped", (e) => got.push(e.payload));
    const listenFrame = socket.frames().at(-1)!;
    socket.receive({ reply: listenFrame.id, answer: [true, 5] });
    await listening;
    const handler = (listenFrame.message.args as { handler: number }).handler;
    socket.receive({
      deliver: [
        { channel: channel.id, index: 1, message: "b" },
        { handler, event: { event: "instance-stopped", id: 5, payload: "stopped" } },
        { channel: channel.id, index: 0, message: "a" },
        { channel: channel.id, index: 2, end: true },
      ],
      batch: 7,
    });
    expect(got).toEqual(["stopped", "a", "b"]);
    expect(channel.released).toBe(true);
    expect(socket.sent.at(-1)).toBe(JSON.stringify({ taken: 7 }));
  });

  it("rejects open and later calls once the socket closes", async () => {
    const { socket } = connect();
    socket.open();
    const open = invoke("slow");
    socket.close("replaced by a newer page");
    const text = "The connection to the back-end was closed: replaced by a newer page";
    await expect(open).rejects.toBe(text);
    await expect(invoke("later")).rejects.toBe(text);
  });

  it("ignores frames it cannot read and answers for calls it never made", async () => {
    const { socket } = connect();
    socket.open();
    const call = invoke("x");
    socket.receive("not json");
    socket.receive({ reply: 999, answer: [true, 1] });
    socket.receive({ reply: socket.frames().at(-1)!.id, answer: [true, 2] });
    await expect(call).resolves.toBe(2);
  });
});
