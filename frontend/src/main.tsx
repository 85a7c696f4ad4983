import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter, RouterProvider } from "react-router";
import { currentWindow } from "./bridge";
import "./index.css";
import { routes } from "./routes";
import { useAuthStore } from "./stores/auth";
import { useInstanceStore } from "./stores/instances";
import { useSettingsStore } from "./stores/settings";

const router = createBrowserRouter(routes);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RouterProvider router={router} />
  </StrictMode>,
);

// The window starts hidden; show it now that the tree is handed to the renderer,
// without waiting for the first paint.
currentWindow()
  ?.show()
  .catch((error: unknown) => console.error("plugin:window|show", error));

// The web view's own context menu never opens, in text fields neither.
document.addEventListener("contextmenu", (event) => event.preventDefault());

// A browser test that brought the in-page fake reaches the stores through it.
const fake = window.__ORVIKAN_FAKE_BRIDGE__;
if (fake) fake.stores = { settings: useSettingsStore, auth: useAuthStore, instances: useInstanceStore };
