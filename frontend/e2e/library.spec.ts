// The Library page under the fake back-end.
import type { Page } from "@playwright/test";
import type { ArchiveProgress } from "../src/bindings";
import { instanceRecord as instance } from "../src/testing/records";
import { calls, expect, heldCalls, openApp, test } from "./support/app";
import { send } from "./support/game";
import { screenStates } from "./support/screen";

const card = (page: Page, name: string) => page.getByRole("article", { name, exact: true });
const menu = async (page: Page, name: string) => {
  await card(page, name).hover();
  await card(page, name).getByRole("button", { name: "More actions" }).click();
  return page.getByRole("menu");
};


const progress = (current: number, total: number): ArchiveProgress => ({ current, total });

test.describe("the grid", () => {
  test("an empty list shows the first-instance card, no grid", async ({ page }) => {
    await openApp(page, "/library");
    await expect(page.getByText("No instances yet.")).toBeVisible();
    await expect(page.getByRole("button", { name: "Create First Instance" })).toBeVisible();
    await expect(page.getByTestId("instance-grid")).toHaveCount(0);
  });

  test("2, 3, 4 and 5 columns from 640, 1024 and 1280 px", async ({ page }) => {
    await openApp(page, "/library", { answers: { list_instances: [instance("a")] } });
    for (const [width, columns] of [
      [639, 2],
      [640, 3],
      [1023, 3],
      [1024, 4],
      [1280, 5],
    ] as const) {
      await page.setViewportSize({ width, height: 600 });
      await expect
        .poll(() => page.getByTestId("instance-grid").evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(" ").length))
        .toBe(columns);
    }
  });

  test("a card shows its loader pill, its play time or else its memory", async ({ page }) => {
    await openApp(page, "/library", {
      answers: {
        list_instances: [
          instance("a", { name: "Fresh", playtimeSeconds: 59, memoryMaxMb: 4096 }),
          instance("b", { name: "Played", playtimeSeconds: 3660, loader: "neoforge" }),
          instance("c", { name: "Odd", loader: "liteloader" }),
        ],
      },
    });
    await expect(card(page, "Fresh")).toContainText("4096 MB RAM");
    await expect(card(page, "Fresh").getByTestId("loader-badge")).toHaveText("Vanilla");
    await expect(card(page, "Played")).toContainText("1h 1m played");
    await expect(card(page, "Played")).not.toContainText("MB RAM");
    await expect(card(page, "Played").getByTestId("loader-badge")).toHaveClass(/text-orange-400/);
    await expect(card(page, "Odd").getByTestId("loader-badge")).toHaveText("Liteloader");
    await expect(card(page, "Odd").getByTestId("loader-badge")).toHaveClass(/text-muted-foreground/);
  });

  test("the menu button shows on hover and on keyboard focus; the menu closes on a press outside", async ({ page }) => {
    await openApp(page, "/library", { answers: { list_instances: [instance("a", { name: "Alpha" })] } });
    const button = card(page, "Alpha").getByRole("button", { name: "More actions" });
    await expect(button).toHaveCSS("opacity", "0");
    await card(page, "Alpha").getByRole("button", { name: "Play" }).focus();
    await page.keyboard.press("Tab");
    await expect(button).toBeFocused();
    await expect(button).toHaveCSS("opacity", "1");
    await page.keyboard.press("Enter");
    await expect(page.getByRole("menuitem")).toHaveText([
      "Screenshots",
      "Mods",
      "Duplicate",
      "Open Folder",
      "Export",
      "Instance Settings",
      "Delete",
    ]);
    await page.mouse.click(700, 500);
    await expect(page.getByRole("menu")).toHaveCount(0);
  });

  test("cards slide from their old place when the list changes, not when it is only reloaded", async ({ page }) => {
    const list = [instance("a", { name: "Alpha" }), instance("b", { name: "Beta" }), instance("c", { name: "Gamma" })];
    await openApp(page, "/library", { answers: { list_instances: list, delete_instance: null } });
    // Each card's place, and the start of each slide it runs (its offset from that place).
    const cards = () =>
      page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>("article[data-instance]")].map((card) => ({
          id: card.dataset.instance!,
          x: card.offsetLeft,
          slides: card
            .getAnimations()
            .map((animation) => String((animation.effect as KeyframeEffect).getKeyframes()[0]?.translate ?? animation.constructor.name)),
        })),
      );
    const store = "window.__ORVIKAN_FAKE_BRIDGE__.stores.instances.getState()";
    await expect.poll(async () => (await cards()).map((card) => [card.id, card.slides])).toEqual([
      ["a", []],
      ["b", []],
      ["c", []],
    ]);
    const [alpha, beta, gamma] = await cards();

    await page.evaluate(`${store}.load()`);
    expect((await cards()).flatMap((card) => card.slides)).toEqual([]);

    await page.evaluate(`${store}.remove("a")`);
    const moved = await cards();
    expect(moved.map((card) => [card.id, card.x])).toEqual([
      ["b", alpha!.x],
      ["c", beta!.x],
    ]);
    // A translate without its second length moves nothing downwards.
    const offsets = moved.map((card) => card.slides.map((from) => [...from.split(" ").map(parseFloat), 0].slice(0, 2)));
    expect(offsets).toHaveLength(2);
    for (const [i, distance] of [beta!.x - alpha!.x, gamma!.x - beta!.x].entries()) {
      expect(offsets[i]).toHaveLength(1);
      expect(offsets[i]![0]![0]).toBeCloseTo(distance, 0);
      expect(offsets[i]![0]![1]).toBe(0);
    }
    await expect.poll(async () => (await cards()).flatMap((card) => card.slides)).toEqual([]);
  });
});

test.describe("import", () => {
  test("asks for an Orvikan archive, counts its files with a bar, and reloads the list", async ({ page }) => {
    const imports = heldCalls();
    let list = [instance("a", { name: "Alpha" })];
    await openApp(page, "/library", {
      handlers: {
        list_instances: () => list,
        "plugin:dialog|open": () => "/home/player/Downloads/pack.zip",
        import_instance: imports.handler,
      },
    });
    const button = page.getByRole("button", { name: "Import" });
    await button.click();
    const call = await imports.nth(0);
    expect(call.args.srcPath).toBe("/home/player/Downloads/pack.zip");
    const dialog = (await calls(page)).find((c) => c.cmd === "plugin:dialog|open");
    expect(dialog?.args).toEqual({ options: { multiple: false, filters: [{ name: "Orvikan Archive", extensions: ["zip"] }] } });
    await expect(page.getByRole("button", { name: "Importing…" })).toBeDisabled();

    await send(page, String(call.args.channel), [progress(0, 0)]);
    await expect(page.getByRole("button", { name: "0/0 files" })).toBeDisabled();
    await expect(page.getByRole("progressbar")).toHaveCount(0);
    await send(page, String(call.args.channel), [progress(3, 8)]);
    await expect(page.getByRole("button", { name: "3/8 files" })).toBeVisible();
    await expect(page.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "38");

    list = [instance("n", { name: "Imported" }), ...list];
    call.answer(instance("n", { name: "Imported" }));
    await expect(card(page, "Imported")).toBeVisible();
    await expect(page.getByRole("button", { name: "Import" })).toBeEnabled();
    await expect(page.getByRole("progressbar")).toHaveCount(0);
  });

  test("a cancelled dialog changes nothing; a failure shows the back-end's text", async ({ page, guard }) => {
    guard.allow(/^import_instance Not an Orvikan archive: instance\.json is missing$/);
    let answer: string | null = null;
    await openApp(page, "/library", {
      failures: { import_instance: "Not an Orvikan archive: instance.json is missing" },
      handlers: { "plugin:dialog|open": () => answer },
    });
    await page.getByRole("button", { name: "Import" }).click();
    await expect.poll(async () => (await calls(page)).filter((c) => c.cmd === "plugin:dialog|open").length).toBe(1);
    expect((await calls(page)).some((c) => c.cmd === "import_instance")).toBe(false);

    answer = "/tmp/broken.zip";
    await page.getByRole("button", { name: "Import" }).click();
    await expect(page.getByRole("alert")).toHaveText("Not an Orvikan archive: instance.json is missing");
    await expect(page.getByRole("button", { name: "Import" })).toBeEnabled();
  });
});

test.describe("export", () => {
  test("proposes <name>.zip, passes the answered path unchanged, and shows each export on its own card", async ({ page, guard }) => {
    guard.allow(/^export_instance Permission denied: \/home\/player\/beta\.ZIP$/);
    const exports = heldCalls();
    const paths = ["/home/player/Alpha backup", "/home/player/beta.ZIP"];
    await openApp(page, "/library", {
      answers: { list_instances: [instance("a", { name: "Alpha" }), instance("b", { name: "Beta" })] },
      handlers: { "plugin:dialog|save": () => paths.shift() ?? null, export_instance: exports.handler },
    });
    await (await menu(page, "Alpha")).getByRole("menuitem", { name: "Export" }).click();
    const first = await exports.nth(0);
    await (await menu(page, "Beta")).getByRole("menuitem", { name: "Export" }).click();
    const second = await exports.nth(1);
    const saves = (await calls(page)).filter((c) => c.cmd === "plugin:dialog|save").map((c) => c.args);
    expect(saves).toEqual([
      { options: { defaultPath: "Alpha.zip", filters: [{ name: "ZIP", extensions: ["zip"] }] } },
      { options: { defaultPath: "Beta.zip", filters: [{ name: "ZIP", extensions: ["zip"] }] } },
    ]);
    expect([first.args.id, first.args.destPath, second.args.id, second.args.destPath]).toEqual([
      "a",
      "/home/player/Alpha backup",
      "b",
      "/home/player/beta.ZIP",
    ]);

    await expect(card(page, "Alpha").getByTestId("card-busy")).toHaveText("Exporting…");
    await send(page, String(first.args.channel), [progress(2, 4)]);
    await send(page, String(second.args.channel), [progress(9, 10)]);
    await expect(card(page, "Alpha").getByTestId("card-busy")).toHaveText("2 / 4");
    await expect(card(page, "Alpha").getByRole("progressbar")).toHaveAttribute("aria-valuenow", "50");
    await expect(card(page, "Beta").getByTestId("card-busy")).toHaveText("9 / 10");
    // The overlay takes the pointer, and the card's controls are out of the keyboard's reach.
    expect(
      await card(page, "Alpha").evaluate((article) => {
        const play = article.querySelector<HTMLButtonElement>("button.bg-green-600")!;
        const box = play.getBoundingClientRect();
        const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
        play.focus();
        return { covered: hit?.closest("[data-testid=card-busy]") !== null, focused: document.activeElement === play };
      }),
    ).toEqual({ covered: true, focused: false });

    first.answer(null);
    await expect(card(page, "Alpha").getByTestId("card-busy")).toHaveCount(0);
    await expect(card(page, "Beta").getByTestId("card-busy")).toHaveText("9 / 10");
    second.refuse("Permission denied: /home/player/beta.ZIP");
    await expect(card(page, "Beta").getByTestId("card-busy")).toHaveCount(0);
    await expect(card(page, "Beta").getByRole("alert")).toHaveText("Permission denied: /home/player/beta.ZIP");
    await expect(card(page, "Alpha").getByRole("alert")).toHaveCount(0);
  });
});

test.describe("the card's other actions", () => {
  test("duplicate shows the card busy until the answer, then reloads; its failure shows on the card", async ({ page, guard }) => {
    guard.allow(/^duplicate_instance Not enough space$/);
    const duplicates = heldCalls();
    let list = [instance("a", { name: "Alpha" })];
    await openApp(page, "/library", { handlers: { list_instances: () => list, duplicate_instance: duplicates.handler } });
    await (await menu(page, "Alpha")).getByRole("menuitem", { name: "Duplicate" }).click();
    const call = await duplicates.nth(0);
    expect(call.args).toEqual({ id: "a" });
    await expect(card(page, "Alpha").getByTestId("card-busy")).toHaveText("Duplicating…");
    list = [instance("c", { name: "Alpha (Kopie)" }), ...list];
    call.answer(list[0]);
    await expect(card(page, "Alpha (Kopie)")).toBeVisible();
    await expect(card(page, "Alpha").getByTestId("card-busy")).toHaveCount(0);

    await (await menu(page, "Alpha")).getByRole("menuitem", { name: "Duplicate" }).click();
    (await duplicates.nth(1)).refuse("Not enough space");
    await expect(card(page, "Alpha").getByRole("alert")).toHaveText("Not enough space");
  });

  test("open folder asks the back-end for this instance; its failure shows on the card", async ({ page, guard }) => {
    guard.allow(/^open_instance_folder No file manager$/);
    await openApp(page, "/library", {
      answers: { list_instances: [instance("a", { name: "Alpha" })] },
      failures: { open_instance_folder: "No file manager" },
    });
    await (await menu(page, "Alpha")).getByRole("menuitem", { name: "Open Folder" }).click();
    expect((await calls(page)).find((c) => c.cmd === "open_instance_folder")?.args).toEqual({ id: "a" });
    await expect(card(page, "Alpha").getByRole("alert")).toHaveText("No file manager");
  });

  test("delete asks first, shows a failure in the dialog, and drops the card once done", async ({ page, guard }) => {
    guard.allow(/^delete instance The instance folder is in use$/);
    let remove: () => unknown = () => {
      throw "The instance folder is in use";
    };
    await openApp(page, "/library", {
      answers: { list_instances: [instance("a", { name: "Alpha" }), instance("b", { name: "Beta" })] },
      handlers: { delete_instance: () => remove() },
    });
    await (await menu(page, "Alpha")).getByRole("menuitem", { name: "Delete" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete instance" });
    await expect(dialog).toContainText("Are you sure you want to delete Alpha?");
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect(dialog.getByRole("alert")).toHaveText("The instance folder is in use");
    await expect(dialog.getByRole("button", { name: "Delete" })).toBeEnabled();

    remove = () => null;
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect(dialog).toHaveCount(0);
    await expect(card(page, "Alpha")).toHaveCount(0);
    await expect(card(page, "Beta")).toBeVisible();
    await (await menu(page, "Beta")).getByRole("menuitem", { name: "Delete" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
    await expect(card(page, "Beta")).toBeVisible();
  });

  test("delete is disabled while the instance's game runs", async ({ page }) => {
    await openApp(page, "/library", {
      answers: { list_instances: [instance("a", { name: "Alpha" })], get_running_instances: ["a"] },
    });
    await expect((await menu(page, "Alpha")).getByRole("menuitem", { name: "Delete" })).toBeDisabled();
  });
});

const grid = [
  instance("r", { name: "Running World", loader: "fabric", playtimeSeconds: 7260 }),
  instance("l", { name: "Launching World", loader: "quilt", memoryMaxMb: 4096 }),
  instance("f", { name: "Failed World", loader: "forge", playtimeSeconds: 600 }),
  instance("x", { name: "Exporting World", loader: "neoforge" }),
  instance("v", { name: "Vanilla World", playtimeSeconds: 59 }),
];

screenStates([
  {
    name: "library",
    route: "/library",
    options: {
      answers: { list_instances: grid, get_running_instances: ["r"] },
      failures: { launch_instance_by_id: "No active auth profile. Please log in first." },
      pending: ["export_instance"],
      handlers: { "plugin:dialog|save": () => "/tmp/Exporting World.zip" },
    },
    show: async (page) => {
      await card(page, "Failed World").getByRole("button", { name: /Play|Spielen/ }).click();
      await expect(card(page, "Failed World").getByRole("alert")).toBeVisible();
      await page.evaluate(() => window.__ORVIKAN_FAKE_BRIDGE__!.stores!.instances!.setState({ openLogId: null }));
      await card(page, "Exporting World").hover();
      await card(page, "Exporting World").getByRole("button", { name: /More actions|Weitere Aktionen/ }).click();
      await page.getByRole("menuitem").nth(4).click();
      await expect(card(page, "Exporting World").getByTestId("card-busy")).toBeVisible();
      // Launching: a launch the back-end has not answered.
      await page.evaluate(() => window.__ORVIKAN_FAKE_BRIDGE__!.bridge!.handle("launch_instance_by_id", () => new Promise(() => {})));
      await card(page, "Launching World").getByRole("button", { name: /Play|Spielen/ }).click();
      await page.evaluate(() => window.__ORVIKAN_FAKE_BRIDGE__!.stores!.instances!.setState({ openLogId: null }));
      await page.mouse.move(950, 590);
    },
  },
  {
    name: "log-panel",
    route: "/library",
    options: { answers: { list_instances: grid.slice(0, 3) }, pending: ["launch_instance_by_id"] },
    show: async (page) => {
      await card(page, "Launching World").getByRole("button", { name: /Play|Spielen/ }).click();
      const launch = (await calls(page)).find((c) => c.cmd === "launch_instance_by_id")!.args as Record<string, string>;
      await send(page, launch.installChannel!, [
        { url: "https://x/a.jar", dest: "/d/a.jar", status: { status: "complete" }, downloaded: 0, total: null },
        { url: "https://x/b.jar", dest: "/d/b.jar", status: { status: "queued" }, downloaded: 0, total: null },
        { url: "https://x/c.jar", dest: "/d/c.jar", status: { status: "failed", reason: "HTTP 404" }, downloaded: 0, total: null },
      ]);
      await send(page, launch.logChannel!, [
        { source: "stdout", line: "[main/INFO]: Loading Minecraft 1.21.4" },
        { source: "stdout", line: "[Render thread/WARN]: Missing sound for event: minecraft:item.goat_horn.play" },
        { source: "stdout", line: "[Render thread/WARN]: Missing sound for event: minecraft:item.goat_horn.play" },
        { source: "stdout", line: "[Render thread/WARN]: Missing sound for event: minecraft:item.goat_horn.play" },
        { source: "stderr", line: "java.lang.IllegalStateException: Shader not found" },
      ]);
      await expect(page.getByTestId("log-lines").locator("[data-source]")).toHaveCount(5);
      await page.mouse.move(950, 20);
    },
  },
]);
