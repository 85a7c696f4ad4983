import { defineConfig } from "@playwright/test";
import base from "./playwright.config";

// The real launcher window (the C++ build's window build) under Xvfb, driven through
// WebKitWebDriver: no Playwright browser at all. One worker, as each test runs a
// display, a driver and a window of its own.
export default defineConfig({
  ...base,
  testDir: "window",
  workers: 1,
  fullyParallel: false,
  timeout: 180_000,
  use: {},
});
