// A stand-in for the front-end: the frame of a window, the data directory, and the
// start-up steps every front-end takes (render, show the window, no context menu).
const internals = window.__VAMON_INTERNALS__;

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

function windowCall(command) {
  if (!internals) return;
  internals.invoke("plugin:window|" + command, { label: internals.metadata.currentWindow.label }).catch(console.error);
}

const dataDir = element("code", {}, "…");
const bar = element(
  "header",
  { class: "title-bar", "data-vamon-drag-region": "" },
  element("span", { class: "product" }, "Orvikan"),
  element("div", { class: "buttons" },
    element("button", { title: "Minimise", "data-command": "minimize" }, "–"),
    element("button", { title: "Maximise", "data-command": "toggle_maximize" }, "□"),
    element("button", { title: "Close", class: "close", "data-command": "close" }, "×")),
);
bar.addEventListener("click", (event) => {
  const command = event.target instanceof Element ? event.target.getAttribute("data-command") : null;
  if (command) windowCall(command);
});

document.getElementById("root").append(
  bar,
  element("main", {},
    element("h1", {}, "Orvikan"),
    element("p", {}, "The launcher's screens are on their way. Its data lives in:"),
    dataDir),
);

windowCall("show");
document.addEventListener("contextmenu", (event) => event.preventDefault());

if (internals) {
  internals.invoke("get_data_dir").then((dir) => { dataDir.textContent = dir; }, (error) => {
    dataDir.textContent = String(error);
  });
}
