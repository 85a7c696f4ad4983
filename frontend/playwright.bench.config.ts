import { defineConfig } from "@playwright/test";
import base from "./playwright.config";

// The page benchmarks (bench/): one worker, so figures are not shared with another page,
// and never part of the test command. Run with `npm run bench:browser`.
export default defineConfig({
  ...base,
  testDir: "bench",
  workers: 1,
  fullyParallel: false,
  retries: 0,
  timeout: 120_000,
});
