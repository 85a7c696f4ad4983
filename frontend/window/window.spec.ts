// The real launcher window under Xvfb, driven through WebKitWebDriver: Home at the
// smallest size in both themes and both languages with the text checks the Chromium
// screens pass, and one launch round trip of the tiny game with its lines in the log
// panel. No page of it may log an error or a policy violation.
import { expect, test } from "@playwright/test";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { expectOneLanguage, expectTextFits, SCREEN_LANGUAGES, SCREEN_SIZE, THEMES } from "../e2e/support/screen";
import { consoleProblems, homeShown, invoke, openWindowRun, showLook, type WindowRun } from "../e2e/support/window-setup";
import { windowPrograms } from "../e2e/support/window";

test.describe.configure({ mode: "serial" });

let run: WindowRun;

test.beforeAll(async () => {
  test.skip(!windowPrograms(), "ORVIKAN_WINDOW_BUILD names the window build (the C++ build sets it)");
  run = await openWindowRun();
});

test.afterAll(async () => {
  if (!run) return;
  await run.stop();
  // The window build carries the sanitizers in the test build.
  expect(run.window.output.filter((line) => /Sanitizer|runtime error:/.test(line)), "sanitizer reports").toEqual([]);
});

test.afterEach(async ({}, testInfo) => {
  if (!run) return;
  expect(consoleProblems(run.window), "console errors or policy violations").toEqual([]);
  if (testInfo.status !== testInfo.expectedStatus) await testInfo.attach("window output", { body: run.window.output.join("\n") });
});

test("Home at the smallest size, in both themes and both languages, has its name, its rail and text that fits", async ({}, testInfo) => {
  const { window } = run;
  await homeShown(window);
  await window.setSize(SCREEN_SIZE.width, SCREEN_SIZE.height);
  await window.waitFor("the smallest size", ([width, height]) => innerWidth === width && innerHeight === height, [SCREEN_SIZE.width, SCREEN_SIZE.height]);
  const shots = testInfo.outputPath("screens");
  await mkdir(shots, { recursive: true });
  for (const theme of THEMES) {
    for (const language of SCREEN_LANGUAGES) {
      await showLook(window, { theme, language });
      await homeShown(window);
      expect(await window.evaluate(() => document.documentElement.lang)).toBe(language);
      // The rail's four links, in this language.
      const links = await window.evaluate(() => Array.from(document.querySelectorAll("nav a[href]")).map((link) => link.getAttribute("href")));
      expect(links).toEqual(["/", "/library", "/browse", "/settings"]);
      await window.evaluate(() => document.fonts.ready.then(() => true));
      await expectTextFits(window.asPage());
      await expectOneLanguage(window.asPage(), language);
      const shot = await window.screenshot();
      await writeFile(path.join(shots, `home-${theme}-${language}.png`), shot);
      await testInfo.attach(`home-${theme}-${language}`, { body: shot, contentType: "image/png" });
    }
  }
});

test("a launch from the Library installs the game, runs it and shows its lines in the log panel", async () => {
  const { window, versionId } = run;
  await showLook(window, { theme: "dark", language: "en" });
  await homeShown(window);

  // Signed in through the back-end's own chain (the stand-in completes at the first poll).
  const code = (await invoke(window, "start_auth")) as { deviceCode: string };
  const signedIn = (await invoke(window, "poll_auth", { deviceCode: code.deviceCode })) as Record<string, unknown>;
  expect(JSON.stringify(signedIn)).toContain("lukethehacker23");
  await invoke(window, "create_instance", {
    req: { name: "Tiny", minecraftVersion: versionId, loader: "vanilla", loaderVersion: null, memoryMinMb: 256, memoryMaxMb: 512, icon: null },
  });
  await window.refresh();
  await homeShown(window);

  await window.click("//nav//a[@href='/library']");
  await window.click("//article[@aria-label='Tiny']//button[normalize-space()='Play']");
  const log = await window.waitFor(
    "the game's last line in the log panel",
    () => {
      const text = document.querySelector('[data-testid="log-lines"]')?.textContent ?? "";
      return text.includes("tiny game done") ? text : "";
    },
    undefined,
    90_000,
  );
  expect(log).toContain(`[Install] ${versionId}.jar ✓`);
  expect(log).toContain("Setting user: lukethehacker23");
  expect(log).toContain("tiny game on stderr");
  // The game has ended: the card offers Play again and no error.
  await window.waitFor("Play again", () => {
    const card = document.querySelector('article[aria-label="Tiny"]');
    const button = Array.from(card?.querySelectorAll("button") ?? []).find((b) => b.textContent?.trim() === "Play");
    return button !== undefined && !button.disabled && card!.querySelector('[role="alert"]') === null;
  });
});
