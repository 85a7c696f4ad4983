import { defineConfig } from "@playwright/test";

// Debian's Chromium, never a downloaded browser; without background networking, so the
// closed network sees no requests of the browser's own.
export default defineConfig({
  testDir: "e2e",
  forbidOnly: true,
  workers: 2,
  timeout: 30_000,
  reporter: [["list"]],
  outputDir: process.env.ORVIKAN_PLAYWRIGHT_OUTPUT ?? "test-results",
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: {
      executablePath: process.env.ORVIKAN_CHROMIUM ?? "/usr/bin/chromium",
      args: [
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--disable-quic",
        "--disable-gpu",
      ],
    },
  },
});
