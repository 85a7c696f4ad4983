// The window test's main page, under the front-end's own policy. A start whose update
// check finds a release installs it and restarts into it. Otherwise the stage comes from
// local storage: a fresh start runs every check and moves on to the lab page; the next
// start restarts the program through the process plug-in; the restarted one exits.
import { internals as I, label, report, settle, sleep, storageKey, tiles, until } from "./common.js";

async function firstStart() {
  const root = tiles("Orvikan", "window", "test", "page");
  await I.invoke("plugin:window|show", { label });
  report("shown", label);

  const dataDir = await I.invoke("get_data_dir");
  report("data_dir", dataDir);

  const calls = 1000;
  const started = performance.now();
  for (let i = 0; i < calls; i++) await I.invoke("get_data_dir");
  report("roundtrip_ms", (performance.now() - started) / calls);

  const events = [];
  const unlisten = await I.listen("instance-stopped", (event) => events.push(event.payload));
  const records = [];
  const channel = new I.Channel((record) => records.push(record));
  const ended = new Promise((resolve) => { channel.onend = resolve; });
  await I.invoke("orvikan_test_emit", { channel, count: 6, intervalMs: 0, payload: "test-instance" });
  await ended;
  await until(() => events.length > 0, 5000);
  report("records", records.map((r) => [r.n, r.text.length]));
  report("events", events);
  await unlisten();
  await I.invoke("orvikan_test_emit", { channel: new I.Channel(), count: 0, intervalMs: 0, payload: "again" });
  await sleep(300);
  report("events_after_unlisten", events.length);

  report("refusals", {
    setSize: await settle(I.invoke("plugin:window|set_size", { label })),
    menu: await settle(I.invoke("plugin:menu|new", {})),
    unknown: await settle(I.invoke("no_such_command", {})),
    shellExecute: await settle(I.invoke("plugin:shell|execute", {})),
    fileAddress: (await settle(I.invoke("plugin:shell|open", { path: "file:///etc/passwd" })))[0],
  });

  const load = (path) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve("loaded");
    image.onerror = () => resolve("refused");
    image.src = I.convertFileSrc(path);
  });
  report("local_files", {
    inside: await load(dataDir + "/gui/inside.png"),
    linkOut: await load(dataDir + "/gui/link-out.png"),
    dotDot: await load(dataDir + "/../outside.png"),
    outside: await load(dataDir.replace(/\/[^/]+$/, "/outside.png")),
  });

  const link = document.createElement("a");
  link.href = "https://example.org/from-link";
  link.target = "_blank";
  link.textContent = "a link";
  root.append(link);
  link.click();
  await I.invoke("plugin:shell|open", { path: "https://example.org/from-open" });

  // A sender that outlives this page: its records must never reach the next page.
  const slow = new I.Channel();
  I.invoke("orvikan_test_emit", { channel: slow, count: 40, intervalMs: 50, payload: "slow" });
  await sleep(200);
  report("slow_channel", slow.id);
  localStorage.setItem(storageKey, "a");
  localStorage.setItem("orvikan-window-test-slow", String(slow.id));
  location.href = "/lab.html";
}

// The update dialog's road: download and install on the descriptor's handle, then restart.
async function installUpdate(update) {
  tiles("Orvikan", "update", "to", update.version);
  await I.invoke("plugin:window|show", { label });
  report("update", { version: update.version, currentVersion: update.currentVersion, date: update.date,
                     body: update.body });
  const events = [];
  const onEvent = new I.Channel((event) => events.push(event.event));
  report("installed", await settle(I.invoke("plugin:updater|download_and_install", { onEvent, rid: update.rid })));
  report("update_events", [events[0], events[events.length - 1]]);
  await I.invoke("plugin:process|restart", {});
}

async function main() {
  const check = await settle(I.invoke("plugin:updater|check", {}));
  report("update_check", check[0] === "ok" && check[1] !== null ? "update" : check);
  if (check[0] === "ok" && check[1] !== null) return installUpdate(check[1]);
  const stage = localStorage.getItem(storageKey);
  report("stage", stage);
  if (stage === null) return firstStart();
  tiles("Orvikan", "restart", "stage", stage);
  await I.invoke("plugin:window|show", { label });
  if (stage === "a") {
    localStorage.setItem(storageKey, "b");
    await I.invoke("plugin:process|restart", {});
  } else {
    localStorage.setItem(storageKey, "c");
    await I.invoke("plugin:process|exit", { code: 7 });
  }
}

main().catch((error) => report("page_error", String(error)));
document.addEventListener("contextmenu", (event) => event.preventDefault());
