// The `test` every browser test uses: it fails the test on an uncaught page error, a
// console error the test did not announce, or a Content-Security-Policy violation, in
// any page of the test's browser context.
import { test as base, expect, type ConsoleMessage, type Page } from "@playwright/test";

export { expect };

export interface Guard {
  // Console errors matching this are expected in this test.
  allow(pattern: RegExp): void;
}

export const test = base.extend<{ guard: Guard }>({
  guard: [
    async ({ context }, use) => {
      const allowed: RegExp[] = [];
      const problems: string[] = [];
      const watch = (page: Page) => {
        page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
        page.on("console", (message: ConsoleMessage) => {
          if (message.type() !== "error") return;
          const text = message.text();
          if (!allowed.some((pattern) => pattern.test(text))) problems.push(`console error: ${text}`);
        });
      };
      // Chromium reports a violation on the console as well; the event catches every kind.
      await context.addInitScript(() => {
        document.addEventListener("securitypolicyviolation", (event) => {
          console.error(`Content-Security-Policy: ${event.violatedDirective} blocked ${event.blockedURI || "inline"}`);
        });
      });
      context.pages().forEach(watch);
      context.on("page", watch);
      await use({ allow: (pattern) => void allowed.push(pattern) });
      expect(problems, "errors in the page").toEqual([]);
    },
    { auto: true },
  ],
});
