import { defineConfig } from "@playwright/test";
import path from "node:path";

// Debian's Chromium, never a downloaded browser; without background networking, so the
// closed network sees no requests of the browser's own. Pages run at the window's
// smallest size on a fixed locale and time zone, with the fonts of e2e/support/fonts.conf,
// so screenshots match on every machine set up by scripts/install-deps.sh.
export default defineConfig({
  testDir: "e2e",
  forbidOnly: true,
  workers: 2,
  timeout: 30_000,
  reporter: [["list"]],
  outputDir: process.env.ORVIKAN_PLAYWRIGHT_OUTPUT ?? "test-results",
  snapshotPathTemplate: "{testDir}/screens/{arg}{ext}",
  expect: {
    toHaveScreenshot: { maxDiffPixelRatio: 0.002, animations: "disabled", caret: "hide" },
  },
  use: {
    browserName: "chromium",
    headless: true,
    viewport: { width: 960, height: 600 },
    locale: "en-US",
    timezoneId: "UTC",
    colorScheme: "dark",
    launchOptions: {
      executablePath: process.env.ORVIKAN_CHROMIUM ?? "/usr/bin/chromium",
      env: { ...process.env, FONTCONFIG_FILE: path.resolve("e2e/support/fonts.conf") },
      args: [
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--disable-quic",
        "--disable-gpu",
        "--font-render-hinting=none",
        "--force-color-profile=srgb",
      ],
    },
  },
});
