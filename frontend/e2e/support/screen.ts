// Screen states: a named state of the app (route, fake back-end, an opened dialog) shown
// at the smallest window size in both themes and both languages, compared with its
// committed screenshot, and checked for cut or covered text and for texts of the other
// language.
import type { Page } from "@playwright/test";
import path from "node:path";
import { TRANSLATIONS, type Language } from "../../src/i18n/translations";
import type { Settings } from "../../src/stores/settings-form";
import { expect, openApp, test, type OpenOptions } from "./app";

export const SCREEN_SIZE = { width: 960, height: 600 } as const;
export const THEMES = ["dark", "light"] as const;
export const SCREEN_LANGUAGES: readonly Language[] = ["en", "de"];

export interface ScreenState {
  // Names the screenshots: "<name>-<theme>-<language>.png".
  name: string;
  route: string;
  // The fake back-end and stored settings (theme and language are the state's own).
  options?: OpenOptions;
  // Before the page opens: routes of its own (pictures at https addresses).
  prepare?: (page: Page) => Promise<void>;
  // Brings the page into the state once it has loaded: opens a dialog, scrolls.
  show?: (page: Page) => Promise<void>;
}

// A test file's screenshots lie in a folder named after the file: "home.spec.ts" in "home".
function screenFolder(testFile: string): string {
  return path.basename(testFile).replace(/\.spec\.ts$/, "");
}

// One test per state, theme and language.
export function screenStates(states: readonly ScreenState[]): void {
  for (const state of states) {
    for (const theme of THEMES) {
      for (const language of SCREEN_LANGUAGES) {
        test(`screen ${state.name} ${theme} ${language}`, async ({ page }, testInfo) => {
          await showState(page, state, { theme, language });
          await expect(page).toHaveScreenshot([screenFolder(testInfo.titlePath[0] ?? testInfo.file), `${state.name}-${theme}-${language}.png`]);
          await expectTextFits(page);
          await expectOneLanguage(page, language);
        });
      }
    }
  }
}

export async function showState(page: Page, state: ScreenState, look: Pick<Settings, "theme" | "language">) {
  await page.setViewportSize(SCREEN_SIZE);
  await page.emulateMedia({ reducedMotion: "reduce" });
  const options = state.options ?? {};
  if (state.prepare) await state.prepare(page);
  await openApp(page, state.route, { ...options, settings: { ...options.settings, ...look } });
  await expect(page.locator("html")).toHaveAttribute("data-theme", look.theme === "light" ? "light" : "dark");
  if (state.show) await state.show(page);
  await page.evaluate(() => document.fonts.ready);
}

export interface TextProblem {
  text: string;
  problem: string;
}

// Every visible text fits the boxes that clip it, the window included (the document
// clips at its edges), unless a box cuts it on purpose with an ellipsis or a line clamp,
// or scrolls it; and the centre of the visible part of each of its lines hit-tests to its
// own element. With a modal dialog open only the top dialog's texts are checked:
// the backdrop covers the rest on purpose; so does whatever covers inert content.
export async function textProblems(page: Page): Promise<TextProblem[]> {
  return page.evaluate(() => {
    const problems: { text: string; problem: string }[] = [];
    const dialogs = Array.from(document.querySelectorAll<HTMLElement>('[aria-modal="true"]'));
    const scope = dialogs.at(-1) ?? document.body;
    const walker = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT);
    const slack = 1;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent?.trim() ?? "";
      const element = node.parentElement;
      if (!text || !element) continue;
      if (!element.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
      // Content made inert is out of reach on purpose, under a busy overlay.
      if (element.closest("[inert]")) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const line of Array.from(range.getClientRects())) {
        if (line.width === 0 || line.height === 0) continue;
        let scrolledAway = false;
        let cut = "";
        // The part of the line that the clipping boxes leave visible.
        const seen = { left: line.left, top: line.top, right: line.right, bottom: line.bottom };
        for (let box: Element | null = element; box && !cut; box = box.parentElement) {
          const style = getComputedStyle(box);
          if (style.overflowX === "visible" && style.overflowY === "visible") continue;
          const outer = box.getBoundingClientRect();
          const left = outer.left + box.clientLeft;
          const top = outer.top + box.clientTop;
          const right = left + box.clientWidth;
          const bottom = top + box.clientHeight;
          const outsideX = line.left < left - slack || line.right > right + slack;
          const outsideY = line.top < top - slack || line.bottom > bottom + slack;
          const scrollsX = style.overflowX === "auto" || style.overflowX === "scroll";
          const scrollsY = style.overflowY === "auto" || style.overflowY === "scroll";
          const ellipsis = style.textOverflow === "ellipsis";
          const clamped = style.webkitLineClamp !== "none" && style.webkitLineClamp !== "";
          // A line scrolled out of a scrolling box, wholly or in part, is not cut.
          if ((outsideX && scrollsX) || (outsideY && scrollsY)) {
            scrolledAway = true;
            break;
          }
          const tag = `<${box.tagName.toLowerCase()} class="${box.className}">`;
          if (outsideX && !ellipsis) cut = `cut at the side by ${tag}`;
          else if (outsideY && !clamped) cut = `cut at the top or bottom by ${tag}`;
          seen.left = Math.max(seen.left, left);
          seen.top = Math.max(seen.top, top);
          seen.right = Math.min(seen.right, right);
          seen.bottom = Math.min(seen.bottom, bottom);
        }
        if (scrolledAway) continue;
        if (cut) {
          problems.push({ text, problem: cut });
          continue;
        }
        // Lines a clamp or an ellipsis hides wholly are not shown.
        if (seen.right - seen.left < 1 || seen.bottom - seen.top < 1) continue;
        const hit = document.elementFromPoint((seen.left + seen.right) / 2, (seen.top + seen.bottom) / 2);
        const passesPointer = getComputedStyle(element).pointerEvents === "none";
        const own = hit !== null && (hit === element || element.contains(hit) || (passesPointer && hit.contains(element)));
        if (!own) {
          const by = hit ? `<${hit.tagName.toLowerCase()} class="${hit.className}">` : "nothing";
          problems.push({ text, problem: `covered by ${by}` });
        }
      }
    }
    return problems;
  });
}

export async function expectTextFits(page: Page): Promise<void> {
  expect(await textProblems(page), "cut or covered text").toEqual([]);
}

// The texts of the other language's table that this language's table never has.
export function foreignTexts(language: Language): string[] {
  const other: Language = language === "de" ? "en" : "de";
  const own = new Set<string>(Object.values(TRANSLATIONS[language]));
  const keys = Object.keys(TRANSLATIONS.en) as (keyof typeof TRANSLATIONS.en)[];
  return keys
    .filter((key) => TRANSLATIONS[other][key] !== TRANSLATIONS[language][key])
    .map((key) => TRANSLATIONS[other][key])
    .filter((text) => !own.has(text));
}

// The visible texts of the page (each text node, each element's own text, the
// placeholders of empty fields) that are texts of the other language's table.
export async function foreignTextsShown(page: Page, language: Language): Promise<string[]> {
  const patterns = foreignTexts(language).map(
    (text) => `^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&").replace(/\\\{\w+\\\}/g, ".+")}$`,
  );
  return page.evaluate((patterns) => {
    const matchers = patterns.map((pattern) => new RegExp(pattern, "s"));
    const shown = new Set<string>();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node as HTMLElement;
      if (!element.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
      const own = Array.from(element.childNodes)
        .filter((child) => child.nodeType === Node.TEXT_NODE)
        .map((child) => child.textContent ?? "");
      for (const text of own) shown.add(text.trim());
      shown.add(own.join("").trim());
      if ((element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) && !element.value) {
        shown.add(element.placeholder.trim());
      }
    }
    shown.delete("");
    return Array.from(shown).filter((text) => matchers.some((matcher) => matcher.test(text)));
  }, patterns);
}

export async function expectOneLanguage(page: Page, language: Language): Promise<void> {
  expect(await foreignTextsShown(page, language), `texts of the other language in "${language}"`).toEqual([]);
}
