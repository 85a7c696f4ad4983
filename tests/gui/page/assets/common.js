// What both test pages share: reports on the console (the test build prints it), waits,
// and the tiles that make the window easy to tell from an empty one.
export const internals = window.__VAMON_INTERNALS__;
export const label = internals ? internals.metadata.currentWindow.label : null;

export function report(key, value) {
  console.log("ORVTEST " + JSON.stringify([key, value === undefined ? null : value]));
}

window.addEventListener("error", (event) => report("page_error", String(event.message)));
window.addEventListener("unhandledrejection", (event) => report("page_error", String(event.reason)));

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function until(check, ms) {
  const end = performance.now() + ms;
  while (!check()) {
    if (performance.now() > end) return false;
    await sleep(10);
  }
  return true;
}

export async function settle(promise) {
  try {
    return ["ok", await promise];
  } catch (error) {
    return ["error", String(error)];
  }
}

export function tiles(...texts) {
  const root = document.getElementById("root");
  root.replaceChildren();
  for (const text of texts) {
    const tile = document.createElement("div");
    tile.className = "tile";
    tile.textContent = text;
    root.append(tile);
  }
  return root;
}

export const storageKey = "orvikan-window-test";
