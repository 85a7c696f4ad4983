// The instance creation and settings dialogs under the fake back-end.
import type { Page } from "@playwright/test";
import { readFile } from "node:fs/promises";
import path from "node:path";
import type { LoaderVersion, VersionManifest } from "../src/bindings";
import { instanceRecord as instance } from "../src/testing/records";
import { calls, expect, openApp, test } from "./support/app";
import { screenStates } from "./support/screen";

const releases = Array.from({ length: 40 }, (_, k) => ({ id: `1.20.${k}`, type: "release" as const, url: "", sha1: "" }));
const MANIFEST: VersionManifest = {
  latest: { release: "1.21.4", snapshot: "25w02a" },
  versions: [
    { id: "25w02a", type: "snapshot", url: "", sha1: "" },
    { id: "1.21.4", type: "release", url: "", sha1: "" },
    ...releases,
    { id: "b1.7.3", type: "old_beta", url: "", sha1: "" },
    { id: "a1.2.6", type: "old_alpha", url: "", sha1: "" },
    { id: "b1.0", type: "old_beta", url: "", sha1: "" },
  ],
};
const FABRIC: LoaderVersion[] = [
  { version: "0.17.0-beta.1", stable: false },
  { version: "0.16.10", stable: true },
  { version: "0.16.9", stable: true },
];

const dialog = (page: Page) => page.getByRole("dialog");
const versionList = (page: Page) => page.getByTestId("version-list");
const sent = async (page: Page, cmd: string) => (await calls(page)).filter((call) => call.cmd === cmd).map((call) => call.args);

async function openCreate(page: Page, options: Parameters<typeof openApp>[2] = {}) {
  await openApp(page, "/library", {
    ...options,
    answers: { get_version_manifest: MANIFEST, get_fabric_loaders: FABRIC, ...options.answers },
  });
  await page.getByRole("button", { name: "New Instance" }).first().click();
  await expect(dialog(page)).toBeVisible();
}

test.describe("creating an instance", () => {
  test("the latest release is chosen, vanilla asks no list, and the trimmed request comes first on Library and Home", async ({
    page,
  }) => {
    const created = instance("n", { name: "My World", createdAt: "2025-06-15T11:59:00Z" });
    const older = instance("o", { name: "Older" });
    let made = false;
    await openCreate(page, {
      handlers: {
        list_instances: () => (made ? [older, created] : [older]),
        create_instance: () => {
          made = true;
          return created;
        },
      },
      settings: { memoryMinMb: 2048, memoryMaxMb: 8192 },
    });
    const name = dialog(page).getByPlaceholder("My Instance");
    await expect(name).toBeFocused();
    await expect(versionList(page).locator("[data-selected]")).toHaveText(/1\.21\.4/);
    const create = dialog(page).getByRole("button", { name: "Create" });
    await name.fill("   ");
    await expect(create).toBeDisabled();
    await name.fill("  My World  ");
    await name.press("Enter");
    await expect(dialog(page)).toHaveCount(0);
    expect(await sent(page, "create_instance")).toEqual([
      {
        req: {
          name: "My World",
          minecraftVersion: "1.21.4",
          loader: "vanilla",
          loaderVersion: null,
          memoryMinMb: 512,
          memoryMaxMb: 2048,
          icon: null,
        },
      },
    ]);
    expect((await calls(page)).some((call) => call.cmd.endsWith("_loaders"))).toBe(false);
    await expect(page.getByRole("article").first()).toHaveAccessibleName("My World");
    await page.getByRole("link", { name: "Home" }).click();
    await expect(page.getByRole("listitem").first()).toContainText("My World");
  });

  test("Fabric selects its first stable version; a late Fabric answer after Forge changes nothing", async ({ page }) => {
    let answerFabric: (value: unknown) => void = () => {};
    let calledFabric = 0;
    await openCreate(page, {
      answers: { get_forge_loaders: [{ version: "54.0.0", stable: true }] },
      handlers: {
        get_fabric_loaders: () => {
          calledFabric += 1;
          return calledFabric === 1 ? FABRIC : new Promise((resolve) => (answerFabric = resolve));
        },
      },
    });
    await expect(versionList(page).locator("[data-selected]")).toHaveText(/1\.21\.4/);
    await dialog(page).getByRole("button", { name: "Fabric" }).click();
    const loaderList = page.getByTestId("loader-version-list");
    await expect(loaderList.locator("[data-selected]")).toHaveText(/0\.16\.10/);
    await dialog(page).getByRole("tab", { name: "All" }).click();
    await expect(loaderList.getByRole("button").first()).toHaveText("0.17.0-beta.1latestbeta");

    // A second Fabric list stays unanswered while Forge is chosen, then arrives late.
    await dialog(page).getByRole("button", { name: "Vanilla" }).click();
    await dialog(page).getByRole("button", { name: "Fabric" }).click();
    await expect.poll(() => calledFabric).toBe(2);
    await dialog(page).getByRole("button", { name: "Forge", exact: true }).click();
    await expect(loaderList.locator("[data-selected]")).toHaveText("54.0.0latest");
    answerFabric(FABRIC);
    await page.waitForTimeout(200);
    await expect(loaderList.locator("[data-selected]")).toHaveText("54.0.0latest");
    await expect(loaderList).not.toContainText("0.16.10");
    await expect(dialog(page).getByText("Forge Version")).toBeVisible();
  });

  test("the old tab mixes beta and alpha; a tab switch clears the search and brings the selected row into view", async ({
    page,
  }) => {
    await openCreate(page);
    await expect(versionList(page).locator("[data-selected]")).toHaveText(/1\.21\.4/);
    const search = dialog(page).getByPlaceholder("Search…");
    await search.fill("1.20.39");
    await versionList(page).getByRole("button", { name: "1.20.39" }).click();
    await dialog(page).getByRole("tab", { name: "Old" }).click();
    await expect(search).toHaveValue("");
    await expect(versionList(page).getByRole("button")).toHaveText(["b1.7.3", "a1.2.6", "b1.0"]);
    await dialog(page).getByRole("tab", { name: "Release" }).click();
    await expect(versionList(page).getByRole("button", { name: "1.20.39" })).toBeInViewport();
  });

  test("a name clash, a failed manifest and a failed loader list show their texts", async ({ page }) => {
    const clash = "An instance named 'Taken' already exists";
    await openCreate(page, { failures: { create_instance: clash, get_fabric_loaders: "Fabric meta answered 503" } });
    await expect(versionList(page).locator("[data-selected]")).toHaveText(/1\.21\.4/);
    await dialog(page).getByPlaceholder("My Instance").fill("Taken");
    await dialog(page).getByRole("button", { name: "Create" }).click();
    await expect(dialog(page).getByRole("alert")).toHaveText(clash);
    await expect(dialog(page).getByRole("alert")).toHaveCSS("color", /oklch|rgb/);
    await expect(dialog(page).getByPlaceholder("My Instance")).toHaveValue("Taken");
    await dialog(page).getByRole("button", { name: "Fabric" }).click();
    await expect(dialog(page).getByText("Fabric meta answered 503")).toBeVisible();
    await expect(dialog(page).getByRole("button", { name: "Create" })).toBeDisabled();
  });

  test("a failed manifest leaves no version and Create disabled", async ({ page, guard }) => {
    guard.allow(/^get_version_manifest offline$/);
    await openCreate(page, { failures: { get_version_manifest: "offline" } });
    await expect(versionList(page)).toHaveText("No versions found");
    await dialog(page).getByPlaceholder("My Instance").fill("Anything");
    await expect(dialog(page).getByRole("button", { name: "Create" })).toBeDisabled();
  });
});

async function openSettings(page: Page, record = instance("a", { name: "Alpha" }), options: Parameters<typeof openApp>[2] = {}) {
  await openApp(page, "/library", { ...options, answers: { list_instances: [record], ...options.answers } });
  const card = page.getByRole("article", { name: record.name, exact: true });
  await card.hover();
  await card.getByRole("button", { name: "More actions" }).click();
  await page.getByRole("menuitem", { name: "Instance Settings" }).click();
  await expect(dialog(page)).toBeVisible();
}

test.describe("instance settings", () => {
  test("the name has the focus and Tab walks the fields in order", async ({ page }) => {
    await openSettings(page, instance("a", { name: "Alpha", memoryMinMb: 1024, memoryMaxMb: 4096 }));
    await expect(dialog(page).getByRole("combobox")).toBeVisible();
    const order = [
      dialog(page).getByRole("textbox").first(),
      dialog(page).getByRole("button", { name: "Vanilla" }),
      dialog(page).getByRole("button", { name: "Fabric" }),
      dialog(page).getByRole("button", { name: "Quilt" }),
      dialog(page).getByRole("button", { name: "Neoforge" }),
      dialog(page).getByRole("button", { name: "Forge", exact: true }),
      dialog(page).getByRole("combobox"),
      dialog(page).getByRole("switch"),
      dialog(page).getByRole("slider", { name: "Min" }),
      dialog(page).getByRole("slider", { name: "Max" }),
      dialog(page).getByPlaceholder("Breite"),
      dialog(page).getByPlaceholder("Höhe"),
      dialog(page).getByPlaceholder("e.g. -XX:+UseZGC -Dfoo=bar"),
      dialog(page).getByPlaceholder("Custom notes for this instance…"),
      dialog(page).getByRole("button", { name: "Save" }),
      dialog(page).getByRole("button", { name: "Cancel" }),
    ];
    await expect(order[0]!).toBeFocused();
    for (const field of order.slice(1)) {
      await page.keyboard.press("Tab");
      await expect(field).toBeFocused();
    }
  });

  test("the icon change uses the Bilder filter, holds Save until stored, and stands after Cancel", async ({ page }) => {
    await page.route(/^asset:/, async (route) =>
      route.fulfill({ contentType: "image/png", body: await readFile(path.resolve("e2e/support/picture.png")) }),
    );
    let answerIcon: (value: unknown) => void = () => {};
    await openSettings(page, instance("a", { name: "Alpha" }), {
      answers: { "plugin:dialog|open": "/home/p/pic.png" },
      handlers: { update_instance_icon: () => new Promise((resolve) => (answerIcon = resolve)) },
    });
    await dialog(page).getByRole("button", { name: "Change Icon" }).click();
    await expect.poll(async () => (await sent(page, "update_instance_icon")).length).toBe(1);
    expect((await sent(page, "plugin:dialog|open"))[0]).toEqual({
      options: { filters: [{ name: "Bilder", extensions: ["png", "jpg", "jpeg", "webp"] }], multiple: false },
    });
    expect((await sent(page, "update_instance_icon"))[0]).toEqual({ id: "a", srcPath: "/home/p/pic.png" });
    await expect(dialog(page).getByRole("button", { name: "Save" })).toBeDisabled();
    answerIcon("/fake/Orvikan/instances/Alpha/icon.png");
    await expect(dialog(page).getByRole("button", { name: "Save" })).toBeEnabled();
    await expect(dialog(page).getByRole("button", { name: "Change Icon" }).locator("img")).toHaveAttribute(
      "src",
      "asset://localhost/%2Ffake%2FOrvikan%2Finstances%2FAlpha%2Ficon.png",
    );
    await expect.poll(async () => (await sent(page, "list_instances")).length).toBe(2);
    await dialog(page).getByRole("button", { name: "Cancel" }).click();
    await expect(dialog(page)).toHaveCount(0);
    expect(await sent(page, "update_instance")).toEqual([]);
  });

  test("JVM arguments, a cleared width and the chosen Java are sent as shown", async ({ page }) => {
    await openSettings(page, instance("a", { name: "Alpha", resolutionWidth: 1280, resolutionHeight: 720 }), {
      answers: { update_instance: null },
    });
    await expect(dialog(page).getByRole("combobox").locator("option")).toHaveText([
      "Auto (recommended)",
      "Java 8 — Eclipse Adoptium (x64)",
      "Java 17 — Eclipse Adoptium (x64)",
      "Java 21 — Eclipse Adoptium (x64)",
    ]);
    await dialog(page).getByRole("combobox").selectOption({ label: "Java 17 — Eclipse Adoptium (x64)" });
    await dialog(page).getByPlaceholder("e.g. -XX:+UseZGC -Dfoo=bar").fill("  -Xss4M    -Dfoo=bar  ");
    await dialog(page).getByPlaceholder("Breite").fill("");
    await dialog(page).getByRole("button", { name: "Save" }).click();
    await expect(dialog(page)).toHaveCount(0);
    const [{ req }] = (await sent(page, "update_instance")) as [{ req: Record<string, unknown> }];
    expect(req).toMatchObject({
      extraJvmArgs: ["-Xss4M", "-Dfoo=bar"],
      resolutionWidth: null,
      resolutionHeight: 720,
      javaOverride: "/fake/Orvikan/java/jdk-17/bin/java",
      loaderVersion: null,
    });
  });

  test("a running instance keeps its name and loader; a failed save shows the folder-rename text", async ({ page }) => {
    const renameFailure = "Could not rename the instance folder: Permission denied";
    await openSettings(page, instance("a", { name: "Alpha" }), {
      answers: { get_running_instances: ["a"] },
      failures: { update_instance: renameFailure },
    });
    await expect(dialog(page).getByRole("textbox").first()).toBeDisabled();
    await expect(dialog(page).getByRole("button", { name: "Fabric" })).toBeDisabled();
    await dialog(page).getByPlaceholder("Custom notes for this instance…").fill("still here");
    await dialog(page).getByRole("button", { name: "Save" }).click();
    await expect(dialog(page).getByRole("alert")).toHaveText(renameFailure);
    await expect(dialog(page).getByPlaceholder("Custom notes for this instance…")).toHaveValue("still here");
  });
});

const settingsRecord = instance("s", {
  name: "Survival",
  loader: "fabric",
  loaderVersion: "0.16.10",
  memoryMinMb: 1024,
  memoryMaxMb: 6144,
  resolutionWidth: 1920,
  resolutionHeight: 1080,
  extraJvmArgs: ["-XX:+UseZGC"],
  notes: "Main world",
});

screenStates([
  {
    name: "create-instance",
    route: "/library",
    options: { answers: { get_version_manifest: MANIFEST, get_fabric_loaders: FABRIC } },
    show: async (page) => {
      await page.getByRole("button", { name: /New Instance|Neue Instanz/ }).first().click();
      await expect(versionList(page).locator("[data-selected]")).toHaveText(/1\.21\.4/);
      await dialog(page).getByRole("button", { name: "Fabric" }).click();
      await expect(page.getByTestId("loader-version-list").locator("[data-selected]")).toBeVisible();
      await dialog(page).getByRole("textbox").first().fill("My World");
    },
  },
  {
    name: "instance-settings",
    route: "/library",
    options: { answers: { list_instances: [settingsRecord], get_fabric_loaders: FABRIC } },
    show: async (page) => {
      await openMenuSettings(page);
      await expect(page.getByTestId("loader-version-list").locator("[data-selected]")).toBeVisible();
    },
  },
  {
    name: "instance-settings-end",
    route: "/library",
    options: { answers: { list_instances: [settingsRecord], get_fabric_loaders: FABRIC } },
    show: async (page) => {
      await openMenuSettings(page);
      await expect(page.getByTestId("loader-version-list").locator("[data-selected]")).toBeVisible();
      await dialog(page).evaluate((box) => (box.scrollTop = box.scrollHeight));
      await expect(dialog(page).getByRole("button", { name: /Save|Speichern/ })).toBeInViewport();
    },
  },
]);

async function openMenuSettings(page: Page) {
  const card = page.getByRole("article", { name: "Survival", exact: true });
  await card.hover();
  await card.getByRole("button", { name: /More actions|Weitere Aktionen/ }).click();
  await page.getByRole("menuitem", { name: /Instance Settings|Instanz-Einstellungen/ }).click();
  await expect(dialog(page)).toBeVisible();
}
