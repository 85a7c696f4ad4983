import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter, RouterProvider } from "react-router";
import { currentWindow } from "./bridge";
import "./index.css";
import { routes } from "./routes";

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

// The web view's own context menu never opens.
document.addEventListener("contextmenu", (event) => event.preventDefault());
