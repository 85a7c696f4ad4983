import type { RouteObject } from "react-router";
import { AppLayout } from "./layout/AppLayout";
import { BrowsePage } from "./pages/BrowsePage";
import { HomePage } from "./pages/HomePage";
import { LibraryPage } from "./pages/LibraryPage";
import { SettingsPage } from "./pages/SettingsPage";

export const routes: RouteObject[] = [
  {
    path: "/",
    element: <AppLayout />,
    children: [
      { index: true, element: <HomePage /> },
      { path: "library", element: <LibraryPage /> },
      { path: "browse", element: <BrowsePage /> },
      { path: "settings", element: <SettingsPage /> },
    ],
  },
];
