// One launcher window over the stand-ins, for the window tests and the window benchmark:
// a virtual display, the stand-in services (a tiny game version, a Microsoft sign-in),
// a data directory whose Java runtimes cover every required major (the machine's JDK for
// the game's own, stand-ins answering "-version" for the others), and the window.
import { mkdir, symlink, writeFile } from "node:fs/promises";
import path from "node:path";
import type { Language } from "../../src/i18n/translations";
import { SETTINGS_KEY, type Theme } from "../../src/stores/settings-form";
import { storedSettings } from "./app";
import { javaMajor, microsoftAnswers, systemJdk, tinyGameJar, tinyGameVersion, type Answers } from "./launch-services";
import { standIn, type StandIn } from "./services";
import { LauncherWindow, startDisplay, windowFolders, type Display } from "./window";

export interface WindowRun {
  display: Display;
  services: StandIn;
  window: LauncherWindow;
  versionId: string;
  dataDir: string;
  stop(): Promise<void>;
}

async function writeJavaStandIn(dir: string, version: string) {
  await mkdir(path.join(dir, "bin"), { recursive: true });
  const text = `openjdk version "${version}" 2023-10-17\nOpenJDK Runtime Environment Temurin (build ${version}+9)\nOpenJDK 64-Bit Server VM Temurin (build ${version}+9, mixed mode, sharing)\n`;
  await writeFile(path.join(dir, "bin", "java"), `#!/bin/sh\nprintf '%s' '${text}' >&2\n`, { mode: 0o755 });
}

export async function openWindowRun(env: Record<string, string> = {}): Promise<WindowRun> {
  const jdk = await systemJdk();
  const major = await javaMajor(jdk);
  const jar = await tinyGameJar(jdk);
  const answers: Answers = {};
  const services = await standIn(answers);
  const versionId = await tinyGameVersion(answers, services.origin, jar, major);
  await microsoftAnswers(answers);

  const folders = await windowFolders();
  const java = path.join(folders.dataDir, "java");
  await mkdir(java, { recursive: true });
  await symlink(jdk, path.join(java, path.basename(jdk)));
  for (const [other, version] of [[8, "1.8.0_392"], [17, "17.0.9"], [21, "21.0.5"]] as const) {
    if (other !== major) await writeJavaStandIn(path.join(java, `stand-in-${other}`), version);
  }

  const display = await startDisplay();
  let window: LauncherWindow;
  try {
    window = await LauncherWindow.open({ display: display.name, services: services.origin, dataDir: folders.dataDir, home: folders.home, env });
  } catch (error) {
    await display.stop();
    await services.close();
    await folders.remove();
    throw error;
  }
  return {
    display,
    services,
    window,
    versionId,
    dataDir: folders.dataDir,
    stop: async () => {
      await window.close();
      await display.stop();
      await services.close();
      await folders.remove();
    },
  };
}

// Stores the look and reloads the page with it.
export async function showLook(window: LauncherWindow, look: { theme: Theme; language: Language }) {
  await window.evaluate(([key, value]) => localStorage.setItem(key!, value!), [SETTINGS_KEY, storedSettings(look)]);
  await window.refresh();
  const theme = look.theme === "light" ? "light" : "dark";
  await window.waitFor(`the ${theme} theme`, (theme) => document.documentElement.dataset.theme === theme, theme);
}

// Home has drawn: the product name in the title bar and the rail's links.
export async function homeShown(window: LauncherWindow) {
  return window.waitFor("Home", () => {
    const named = Array.from(document.querySelectorAll("body *")).some((element) => element.childElementCount === 0 && element.textContent === "Orvikan");
    const links = document.querySelectorAll("nav a[href]").length;
    return location.pathname === "/" && named && links >= 3 && document.querySelector("main") !== null;
  });
}

// Calls a command through the page's own bridge, as the front-end does.
export function invoke(target: LauncherWindow, cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return target.evaluate(
    ([cmd, args]) => (window as unknown as { __VAMON_INTERNALS__: { invoke(c: string, a: unknown): Promise<unknown> } }).__VAMON_INTERNALS__.invoke(cmd as string, args),
    [cmd, args] as const,
  );
}

// Console messages that are errors or policy violations.
export function consoleProblems(window: LauncherWindow): string[] {
  return window.consoleLines().filter((line) => /CONSOLE (?:[A-Z]+ )?ERROR |Content Security Policy|Refused to/.test(line));
}
