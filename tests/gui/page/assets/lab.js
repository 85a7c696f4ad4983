// The second page of the first start: a reload's fresh channels, and pages of other
// origins that try to reach the shell.
import { internals as I, label, report, sleep, storageKey, tiles } from "./common.js";

async function main() {
  const root = tiles("Other", "origins", "stay", "outside");
  await I.invoke("plugin:window|show", { label });
  report("lab", location.pathname);

  // Channels of this page reuse the numbers of the last one; none may hear its sender.
  const slowId = Number(localStorage.getItem("orvikan-window-test-slow"));
  const channels = [];
  while (channels.length === 0 || channels[channels.length - 1].id < slowId + 2) {
    channels.push(new I.Channel((record) => report("stale_record", record)));
  }
  report("reused_channel_ids", channels.map((c) => c.id).includes(slowId));

  const events = [];
  await I.listen("instance-stopped", (event) => events.push(event.payload));

  const dataDir = await I.invoke("get_data_dir");
  const port = (await (await fetch(I.convertFileSrc(dataDir + "/gui/port.txt"))).text()).trim();

  const messages = [];
  window.addEventListener("message", (event) => messages.push(event.data));
  const sandboxed = document.createElement("iframe");
  sandboxed.setAttribute("sandbox", "allow-scripts");
  sandboxed.src = "/foreign.html";
  const remote = document.createElement("iframe");
  remote.src = "http://127.0.0.1:" + port + "/frame.html";
  root.append(sandboxed, remote);

  await sleep(2500);  // the old page's slow sender ends meanwhile
  report("foreign", messages.filter((m) => typeof m === "string").map((m) => JSON.parse(m)));
  report("foreign_events", events);
  let remoteAddress;
  try {
    remoteAddress = remote.contentWindow.location.href;
  } catch (error) {
    remoteAddress = "another origin";
  }
  report("remote_frame", remoteAddress);

  location.href = "http://127.0.0.1:" + port + "/top.html";
  await sleep(800);
  report("still_here", location.href);
  report("stored", localStorage.getItem(storageKey));
  report("done", true);
}

main().catch((error) => report("page_error", String(error)));
