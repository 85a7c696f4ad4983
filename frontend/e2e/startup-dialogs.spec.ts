// The dialogs the frame opens on its own: the Java setup at start-up and the update
// behind the title bar's button, in the built page under the in-page fake back-end.
import type { Locator, Page } from "@playwright/test";
import { calls, expect, openApp, test, type OpenOptions } from "./support/app";
import { screenStates } from "./support/screen";

const update = { rid: 7, version: "0.1.0", currentVersion: "0.0.3", date: "2025-06-01T00:00:00Z", body: "Fixes" };

const runtime = (majorVersion: number) => ({
  path: `/fake/Orvikan/java/jdk-${majorVersion}-jre/bin/java`,
  majorVersion,
  vendor: "Eclipse Adoptium",
  arch: "x64",
});

interface JavaDownload {
  major: number;
  channel: string;
  finish(): void;
  fail(text: string): void;
}

// download_java_version answered by the test: each call waits until the test ends it.
function javaDownloads() {
  const started: JavaDownload[] = [];
  const handler = (args: Record<string, unknown>) =>
    new Promise((resolve, reject) => {
      const major = args.major as number;
      started.push({
        major,
        channel: args.channel as string,
        finish: () => resolve(runtime(major).path),
        fail: (text) => reject(text),
      });
    });
  // The download of `major`, once the page has asked for it.
  const of = async (major: number) => {
    await expect.poll(() => started.filter((download) => download.major === major).length).toBeGreaterThan(0);
    return started.filter((download) => download.major === major).at(-1)!;
  };
  return { started, handler, of };
}

// detect_java_installs answering `first` at start-up and `later` to every later call.
function detections(first: number[], later: number[]) {
  const answers: number[][] = [];
  const handler = () => {
    const majors = answers.length === 0 ? first : later;
    answers.push(majors);
    return majors.map(runtime);
  };
  return { answers, handler };
}

const sendProgress = (page: Page, channel: string, record: Record<string, unknown>) =>
  page.evaluate(([channel, record]) => window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.channel(channel).send(record), [
    channel,
    record,
  ] as const);

const progress = (downloaded: number, total: number | null) => ({
  url: "https://api.adoptium.net/v3/binary",
  dest: "/fake/Orvikan/tmp/jre.tar.gz",
  status: { status: "downloading" },
  downloaded,
  total,
});

const javaInstallsOf = (page: Page) =>
  page.evaluate(() => (window.__ORVIKAN_FAKE_BRIDGE__!.stores!.settings!.getState() as { javaInstalls: unknown }).javaInstalls);

const javaDialog = (page: Page) => page.getByRole("dialog", { name: "Java missing" });
const row = (dialog: Locator, major: number) => dialog.getByRole("listitem").filter({ hasText: `Java ${major}` });

async function expectRows(dialog: Locator, rows: [number, string][]) {
  await expect(dialog.getByRole("listitem")).toHaveText(rows.map(([major, status]) => `Java ${major}${status}`));
}

test.describe("Java setup", () => {
  test("runtimes of majors 11 and 16 offer 8, 17 and 21, with the focus on Skip; a press beside it does nothing", async ({
    page,
  }) => {
    await openApp(page, "/", { answers: { detect_java_installs: [runtime(11), runtime(16)] } });
    const dialog = javaDialog(page);
    await expect(dialog).toContainText("The following Java versions are not installed:");
    await expectRows(dialog, [
      [8, "Missing"],
      [17, "Missing"],
      [21, "Missing"],
    ]);
    await expect(dialog.getByRole("button", { name: "Skip" })).toBeFocused();
    await page.mouse.click(8, 590);
    await expect(dialog).toBeVisible();
  });

  test("all three majors present open no dialog", async ({ page }) => {
    await openApp(page, "/");
    await expect.poll(async () => (await calls(page)).some((call) => call.cmd === "detect_java_installs")).toBe(true);
    await expect(page.getByRole("link", { name: "Home" })).toBeVisible();
    await expect(page.getByRole("dialog")).toHaveCount(0);
  });

  for (const leave of ["Skip", "Close"]) {
    test(`${leave} stores nothing; the dialog stays away for this start and is offered at the next`, async ({ page }) => {
      const detect = detections([11], [11]);
      await openApp(page, "/", { handlers: { detect_java_installs: detect.handler } });
      await expect(javaDialog(page)).toBeVisible();
      const storedBefore = await page.evaluate(() => JSON.stringify(localStorage));
      await javaDialog(page).getByRole("button", { name: leave, exact: true }).click();
      await expect(page.getByRole("dialog")).toHaveCount(0);
      expect(await page.evaluate(() => JSON.stringify(localStorage))).toBe(storedBefore);
      for (const name of ["Library", "Settings", "Home"]) await page.getByRole("navigation").getByRole("link", { name }).click();
      await expect(page.getByRole("dialog")).toHaveCount(0);
      expect(detect.answers).toHaveLength(1);

      await page.reload();
      await expectRows(javaDialog(page), [
        [8, "Missing"],
        [17, "Missing"],
        [21, "Missing"],
      ]);
    });
  }

  test("missing 17 and 21 install one after the other, the bar following records with a total; then the list is read again", async ({
    page,
  }) => {
    const downloads = javaDownloads();
    const detect = detections([8, 11], [8, 11, 17, 21]);
    await openApp(page, "/", {
      handlers: { detect_java_installs: detect.handler, download_java_version: downloads.handler },
    });
    const dialog = javaDialog(page);
    await dialog.getByRole("button", { name: "Install all" }).click();
    const java17 = await downloads.of(17);

    await expect(dialog.getByRole("button", { name: "Installing…" })).toBeDisabled();
    await expect(dialog.getByRole("button", { name: "Skip" })).toHaveCount(0);
    await expect(dialog.getByRole("button", { name: "Close" })).toHaveCount(0);
    await expectRows(dialog, [
      [17, "0%"],
      [21, "Waiting…"],
    ]);
    // Records without a total leave the bar where it is.
    await sendProgress(page, java17.channel, progress(4096, null));
    await sendProgress(page, java17.channel, progress(8192, 0));
    await expect(row(dialog, 17)).toContainText("0%");
    await sendProgress(page, java17.channel, progress(1000, 3000));
    await expect(row(dialog, 17).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "33");
    await expect(row(dialog, 17)).toContainText("33%");
    expect(downloads.started.map((download) => download.major)).toEqual([17]);

    java17.finish();
    const java21 = await downloads.of(21);
    await expectRows(dialog, [
      [17, "Installed ✓"],
      [21, "0%"],
    ]);
    await sendProgress(page, java21.channel, progress(1, 1));
    await expect(row(dialog, 21)).toContainText("100%");
    java21.finish();

    await expect(page.getByRole("dialog")).toHaveCount(0);
    await expect.poll(() => detect.answers.length).toBe(2);
    await expect.poll(() => javaInstallsOf(page)).toEqual([8, 11, 17, 21].map(runtime));
    expect((await calls(page)).filter((call) => call.cmd === "download_java_version").map((call) => call.args)).toEqual([
      { major: 17, channel: java17.channel },
      { major: 21, channel: java21.channel },
    ]);
  });

  test("a failed major keeps its text and a retry while the others install; a retry that succeeds closes the dialog", async ({
    page,
  }) => {
    const downloads = javaDownloads();
    const detect = detections([8], [8, 21]);
    await openApp(page, "/", {
      handlers: { detect_java_installs: detect.handler, download_java_version: downloads.handler },
    });
    const dialog = javaDialog(page);
    await dialog.getByRole("button", { name: "Install all" }).click();
    (await downloads.of(17)).fail("Adoptium offers no linux x64 JRE package (.tar.gz)");
    // The failure shows at once; its retry waits for the rest of the round.
    await expectRows(dialog, [
      [17, "RetryAdoptium offers no linux x64 JRE package (.tar.gz)"],
      [21, "0%"],
    ]);
    await expect(row(dialog, 17).getByRole("button", { name: "Retry" })).toBeDisabled();
    (await downloads.of(21)).finish();

    await expectRows(dialog, [
      [17, "RetryAdoptium offers no linux x64 JRE package (.tar.gz)"],
      [21, "Installed ✓"],
    ]);
    await expect(row(dialog, 17).getByRole("alert")).toHaveText("Adoptium offers no linux x64 JRE package (.tar.gz)");
    await expect(row(dialog, 17).getByRole("button", { name: "Retry" })).toBeEnabled();
    await expect(dialog.getByRole("button", { name: "Close" })).toBeVisible();
    await expect(dialog.getByRole("button", { name: "Skip" })).toBeVisible();
    await expect.poll(() => javaInstallsOf(page)).toEqual([8, 21].map(runtime));
    expect(detect.answers).toHaveLength(2);

    // The retry installs that major alone; its old text goes while it runs.
    await row(dialog, 17).getByRole("button", { name: "Retry" }).click();
    const retry = await downloads.of(17);
    expect(downloads.started).toHaveLength(3);
    await expectRows(dialog, [
      [17, "0%"],
      [21, "Installed ✓"],
    ]);
    await expect(dialog.getByRole("alert")).toHaveCount(0);
    await expect(dialog.getByRole("button", { name: "Close" })).toHaveCount(0);
    retry.finish();
    await expect(page.getByRole("dialog")).toHaveCount(0);
    await expect.poll(() => detect.answers.length).toBe(3);
  });
});

test.describe("update", () => {
  const withUpdate = (handlers: OpenOptions["handlers"]): OpenOptions => ({
    answers: { "plugin:updater|check": update },
    handlers,
  });
  const updateDialog = (page: Page) => page.getByRole("dialog", { name: "Install update?" });
  const pill = (page: Page) => page.getByRole("button", { name: "Update available" });

  test("Later closes it with the focus back on the button, which opens it again", async ({ page }) => {
    await openApp(page, "/", withUpdate({}));
    await pill(page).click();
    const dialog = updateDialog(page);
    await expect(dialog).toContainText("Version 0.1.0 is available. Download and install now?");
    await expect(dialog.getByRole("button", { name: "Later" })).toBeFocused();
    await page.mouse.click(8, 590);
    await expect(dialog).toBeVisible();
    await dialog.getByRole("button", { name: "Later" }).click();
    await expect(dialog).toHaveCount(0);
    await expect(pill(page)).toBeFocused();
    await pill(page).click();
    await dialog.getByRole("button", { name: "Close" }).click();
    await expect(dialog).toHaveCount(0);
  });

  test("a failure shows its line until the next attempt, and after Later the dialog opens without it", async ({ page }) => {
    let attempts = 0;
    await openApp(
      page,
      "/",
      withUpdate({
        // The first attempt fails, the next one runs until the test ends.
        "plugin:updater|download_and_install": () => {
          attempts++;
          if (attempts === 1) throw "The update has no signature";
          return new Promise(() => {});
        },
      }),
    );
    await pill(page).click();
    const dialog = updateDialog(page);
    await dialog.getByRole("button", { name: "Install & Restart" }).click();
    await expect(dialog.getByRole("alert")).toHaveText("Update failed: The update has no signature");
    await expect(dialog.getByRole("button", { name: "Install & Restart" })).toBeEnabled();

    await dialog.getByRole("button", { name: "Later" }).click();
    await pill(page).click();
    await expect(dialog).toBeVisible();
    await expect(dialog.getByRole("alert")).toHaveCount(0);

    await dialog.getByRole("button", { name: "Install & Restart" }).click();
    await expect(dialog.getByRole("alert")).toHaveCount(0);
    await expect(dialog.getByRole("button", { name: "Installing…" })).toBeDisabled();
    await expect(dialog.getByRole("button", { name: "Later" })).toHaveCount(0);
    await expect(dialog.getByRole("button", { name: "Close" })).toHaveCount(0);
    expect((await calls(page)).some((call) => call.cmd === "plugin:process|restart")).toBe(false);
  });

  test("once installed the application restarts; a failed restart shows its line", async ({ page }) => {
    let restarts = 0;
    await openApp(
      page,
      "/",
      withUpdate({
        "plugin:updater|download_and_install": () => null,
        "plugin:process|restart": () => {
          restarts++;
          if (restarts === 1) throw "the program file is gone";
          return null;
        },
      }),
    );
    await pill(page).click();
    const dialog = updateDialog(page);
    await dialog.getByRole("button", { name: "Install & Restart" }).click();
    await expect(dialog.getByRole("alert")).toHaveText("Update failed: the program file is gone");
    await dialog.getByRole("button", { name: "Install & Restart" }).click();
    await expect.poll(() => restarts).toBe(2);

    const made = (await calls(page)).filter((call) => /^plugin:(updater\|download|process)/.test(call.cmd));
    expect(made.map((call) => call.cmd)).toEqual([
      "plugin:updater|download_and_install",
      "plugin:process|restart",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(made[0]!.args).toEqual({ onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/), rid: 7 });
  });
});

// For the screen states: 8 installs, 17 waits at 40 % (or fails), 21 waits behind it.
const installingJava: OpenOptions = {
  handlers: {
    download_java_version: (args) => (args.major === 8 ? runtime(8).path : new Promise(() => {})),
  },
};
const failedJava: OpenOptions = {
  handlers: {
    download_java_version: (args) => {
      if (args.major === 17) throw "Adoptium offers no linux x64 JRE package (.tar.gz)";
      return runtime(args.major as number).path;
    },
  },
};
const javaMissing = { detect_java_installs: [runtime(11)] };

async function startInstall(page: Page) {
  await page.getByRole("dialog").getByRole("button", { name: /Install all|Alle installieren/ }).click();
}

screenStates([
  {
    name: "java-offered",
    route: "/",
    options: { answers: javaMissing },
    show: (page) => expect(page.getByRole("dialog").getByRole("listitem")).toHaveCount(3),
  },
  {
    name: "java-installing",
    route: "/",
    options: { ...installingJava, answers: javaMissing },
    show: async (page) => {
      await startInstall(page);
      const bar = page.getByRole("progressbar", { name: "Java 17" });
      await expect(bar).toBeVisible();
      const channel = (await calls(page)).filter((call) => call.cmd === "download_java_version").at(-1)!.args as {
        channel: string;
      };
      await sendProgress(page, channel.channel, progress(2048, 5120));
      await expect(bar).toHaveAttribute("aria-valuenow", "40");
    },
  },
  {
    name: "java-failed",
    route: "/",
    options: { ...failedJava, answers: javaMissing },
    show: async (page) => {
      await startInstall(page);
      await expect(page.getByRole("dialog").getByRole("alert")).toBeVisible();
      await expect(page.getByRole("dialog").getByRole("button")).toHaveCount(4);
    },
  },
  {
    name: "update-offered",
    route: "/",
    options: { answers: { "plugin:updater|check": update } },
    show: (page) => page.getByRole("button", { name: /Update/ }).click(),
  },
  {
    name: "update-installing",
    route: "/",
    options: { answers: { "plugin:updater|check": update }, pending: ["plugin:updater|download_and_install"] },
    show: async (page) => {
      await page.getByRole("button", { name: /Update/ }).click();
      await page.getByRole("button", { name: /Install & Restart|Installieren & Neustart/ }).click();
      await expect(page.getByRole("dialog").getByRole("button")).toHaveCount(1);
    },
  },
  {
    name: "update-failed",
    route: "/",
    options: {
      answers: { "plugin:updater|check": update },
      failures: { "plugin:updater|download_and_install": "Signature verification failed: the key id does not match" },
    },
    show: async (page) => {
      await page.getByRole("button", { name: /Update/ }).click();
      await page.getByRole("button", { name: /Install & Restart|Installieren & Neustart/ }).click();
      await expect(page.getByRole("dialog").getByRole("alert")).toBeVisible();
    },
  },
]);
