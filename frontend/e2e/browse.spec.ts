// The Browse page under the fake back-end: what each search sends, which answers show,
// the pager and the result cards.
import type { Page } from "@playwright/test";
import { calls, expect, openApp, FIXED_NOW, test } from "./support/app";
import { curseForgeAnswer, curseForgeMod, held, hit, searchAnswer, servePictures } from "./support/catalogue";
import { screenStates } from "./support/screen";

type Params = Record<string, unknown>;

const searches = async (page: Page, cmd = "search_modrinth"): Promise<Params[]> =>
  (await calls(page)).filter((call) => call.cmd === cmd).map((call) => (call.args as { params: Params }).params);
const lastSearch = async (page: Page, cmd = "search_modrinth") => (await searches(page, cmd)).at(-1);

const many = searchAnswer([hit("a"), hit("b")], 200);

test.describe("searches", () => {
  test("opening the page searches Modrinth for mods, with every key", async ({ page }) => {
    await openApp(page, "/browse", { answers: { search_modrinth: many } });
    await expect(page.getByRole("button", { name: /Project a/ })).toBeVisible();
    expect(await searches(page)).toEqual([
      {
        query: "",
        projectType: "mod",
        loaders: [],
        gameVersions: [],
        categories: [],
        limit: 20,
        offset: 0,
        index: "relevance",
      },
    ]);
    expect(await searches(page, "search_curseforge")).toEqual([]);
    await expect(page.getByTestId("result-count")).toHaveText("200 results");
  });

  test("the search box settles 400 ms after the last key; the version box searches on every key", async ({ page }) => {
    await page.clock.install({ time: FIXED_NOW });
    await openApp(page, "/browse", { now: null, answers: { search_modrinth: many } });
    await expect.poll(async () => (await searches(page)).length).toBe(1);
    // From here on time moves only when the test moves it.
    await page.clock.pauseAt(new Date(FIXED_NOW.getTime() + 60_000));
    const box = page.getByPlaceholder("Search mods…");
    await box.pressSequentially("sod");
    await page.clock.runFor(300);
    await box.pressSequentially("ium");
    await page.clock.runFor(399);
    expect(await searches(page)).toHaveLength(1);
    await page.clock.runFor(1);
    await expect.poll(async () => (await searches(page)).map((p) => p.query)).toEqual(["", "sodium"]);
    await page.clock.runFor(2000);
    expect(await searches(page)).toHaveLength(2);

    await page.getByPlaceholder("e.g. 1.21.4").pressSequentially("1.21");
    await expect
      .poll(async () => (await searches(page)).slice(2).map((p) => p.gameVersions))
      .toEqual([["1"], ["1."], ["1.2"], ["1.21"]]);
    // Blank around the version is not sent; only blank sends none.
    await page.getByPlaceholder("e.g. 1.21.4").fill(" 1.21 ");
    await expect.poll(async () => (await lastSearch(page))?.gameVersions).toEqual(["1.21"]);
    await page.getByPlaceholder("e.g. 1.21.4").fill("  ");
    await expect.poll(async () => (await lastSearch(page))?.gameVersions).toEqual([]);
  });

  test("a slow answer for an earlier search never shows, its failure neither", async ({ page }) => {
    const first = held<unknown>();
    const second = held<unknown>();
    await openApp(page, "/browse", {
      handlers: {
        search_modrinth: ({ params }) => {
          const version = (params as Params).gameVersions as string[];
          if (version.length === 0) return first.promise;
          if (version[0] === "1") return second.promise;
          return searchAnswer([hit("newest")]);
        },
      },
    });
    const versionBox = page.getByPlaceholder("e.g. 1.21.4");
    await versionBox.fill("1");
    await versionBox.fill("1.21");
    await expect(page.getByRole("button", { name: /Project newest/ })).toBeVisible();
    first.resolve(searchAnswer([hit("old")]));
    second.reject("Modrinth is unreachable");
    await page.waitForTimeout(300);
    await expect(page.getByRole("button", { name: /Project newest/ })).toBeVisible();
    await expect(page.getByRole("button", { name: /Project old/ })).toHaveCount(0);
    await expect(page.getByText("Modrinth is unreachable")).toHaveCount(0);
    await expect(page.getByTestId("results-loading")).toHaveCount(0);
  });

  test("page 3 and a sort change start again at offset 0; a source switch keeps the page", async ({ page }) => {
    await openApp(page, "/browse", { answers: { search_modrinth: many, search_curseforge: curseForgeAnswer([], 200) } });
    const next = page.getByRole("button", { name: "Next" });
    for (const offset of [20, 40, 60]) {
      await next.click();
      await expect.poll(async () => (await lastSearch(page))?.offset).toBe(offset);
    }
    await expect(page.getByTestId("page")).toHaveText("4 / 10");
    await page.getByRole("combobox").selectOption("downloads");
    await expect.poll(async () => await lastSearch(page)).toMatchObject({ offset: 0, index: "downloads" });
    await expect(page.getByTestId("page")).toHaveText("1 / 10");

    for (let i = 0; i < 3; i++) await next.click();
    await expect.poll(async () => (await lastSearch(page))?.offset).toBe(60);
    await page.getByRole("button", { name: "CurseForge", exact: true }).click();
    await expect.poll(async () => (await lastSearch(page, "search_curseforge"))?.offset).toBe(60);
    await expect(page.getByTestId("page")).toHaveText("4 / 10");
  });

  test("loader chips: two go to Modrinth in order and none to CurseForge; unseen chips stay in force", async ({ page }) => {
    await openApp(page, "/browse", { answers: { search_modrinth: many, search_curseforge: curseForgeAnswer([]) } });
    await page.getByRole("button", { name: "Fabric" }).click();
    await expect.poll(async () => (await lastSearch(page))?.loaders).toEqual(["fabric"]);
    await page.getByRole("button", { name: "Forge", exact: true }).click();
    await expect.poll(async () => (await lastSearch(page))?.loaders).toEqual(["fabric", "forge"]);
    await page.getByRole("button", { name: "CurseForge", exact: true }).click();
    await expect.poll(async () => (await lastSearch(page, "search_curseforge"))?.loader).toBe("");
    await page.getByRole("button", { name: "Fabric" }).click();
    await expect.poll(async () => (await lastSearch(page, "search_curseforge"))?.loader).toBe("forge");

    await page.getByRole("button", { name: "Modrinth", exact: true }).click();
    await page.getByRole("button", { name: "Forge", exact: true }).click();
    await page.getByRole("button", { name: "Quilt" }).click();
    await expect.poll(async () => (await lastSearch(page))?.loaders).toEqual(["quilt"]);
    await page.getByRole("button", { name: "Shaders" }).click();
    await expect(page.getByRole("button", { name: "Quilt" })).toHaveCount(0);
    await expect(page.getByText("Loader", { exact: true })).toHaveCount(0);
    await expect.poll(async () => await lastSearch(page)).toMatchObject({ projectType: "shader", loaders: ["quilt"] });
  });

  test("the CurseForge sort for each sort value", async ({ page }) => {
    await openApp(page, "/browse", { answers: { search_modrinth: many, search_curseforge: curseForgeAnswer([]) } });
    await page.getByRole("button", { name: "CurseForge", exact: true }).click();
    for (const [value, sent] of [
      ["newest", "updated"],
      ["downloads", ""],
      ["follows", "popularity"],
      ["updated", "updated"],
      ["relevance", ""],
    ] as const) {
      await page.getByRole("combobox").selectOption(value);
      await expect.poll(async () => (await lastSearch(page, "search_curseforge"))?.sort, value).toBe(sent);
    }
    expect(await lastSearch(page, "search_curseforge")).toEqual({
      query: "",
      projectType: "mod",
      gameVersion: "",
      loader: "",
      limit: 20,
      offset: 0,
      sort: "",
    });
  });

  test("a failed CurseForge search shows its text; Modrinth keeps its own results, and each switch searches again", async ({
    page,
  }) => {
    await openApp(page, "/browse", {
      answers: { search_modrinth: many },
      failures: { search_curseforge: "Request failed: 503 Service Unavailable" },
    });
    await expect(page.getByRole("button", { name: /Project a/ })).toBeVisible();
    await page.getByRole("button", { name: "CurseForge", exact: true }).click();
    await expect(page.getByRole("alert")).toHaveText("Request failed: 503 Service Unavailable");
    await expect(page.getByTestId("result-count")).toHaveCount(0);
    await page.getByRole("button", { name: "Modrinth", exact: true }).click();
    await expect(page.getByRole("button", { name: /Project a/ })).toBeVisible();
    await expect(page.getByRole("alert")).toHaveCount(0);
    await page.getByRole("button", { name: "CurseForge", exact: true }).click();
    await expect(page.getByRole("alert")).toBeVisible();
    expect((await searches(page)).length).toBe(2);
    expect((await searches(page, "search_curseforge")).length).toBe(2);
  });
});

test.describe("results", () => {
  test("the pager: 20 hits give none, 21 give two pages", async ({ page }) => {
    await openApp(page, "/browse", { answers: { search_modrinth: searchAnswer([hit("a")], 20) } });
    await expect(page.getByRole("button", { name: /Project a/ })).toBeVisible();
    await expect(page.getByTestId("page")).toHaveCount(0);

    await openApp(page, "/browse", { answers: { search_modrinth: searchAnswer([hit("a")], 21) } });
    await expect(page.getByTestId("page")).toHaveText("1 / 2");
    await expect(page.getByRole("button", { name: "Back" })).toBeDisabled();
    await page.getByRole("button", { name: "Next" }).click();
    await expect(page.getByTestId("page")).toHaveText("2 / 2");
    await expect(page.getByRole("button", { name: "Next" })).toBeDisabled();
    await expect(page.getByRole("button", { name: "Back" })).toBeEnabled();
  });

  test("a CurseForge total given as text counts; no hits show the empty state", async ({ page }) => {
    await openApp(page, "/browse", {
      answers: { search_modrinth: searchAnswer([]), search_curseforge: { data: [curseForgeMod(1)], totalCount: "41" } },
    });
    await expect(page.getByText("No results found")).toBeVisible();
    await page.getByRole("button", { name: "CurseForge", exact: true }).click();
    await expect(page.getByTestId("page")).toHaveText("1 / 3");
    await expect(page.getByTestId("result-count")).toHaveText("41 results");
  });

  test("loader chips of a hit: its loaders in its order, three at most, others left out", async ({ page }) => {
    const chipped = hit("a", { displayCategories: ["optimization", "fabric", "quilt", "forge", "neoforge"] });
    await openApp(page, "/browse", { answers: { search_modrinth: searchAnswer([chipped]) } });
    await expect(page.getByTestId("loader-chips").locator("span")).toHaveText(["fabric", "quilt", "forge"]);
  });

  test("a CurseForge card marks a manual download only when distribution is refused", async ({ page }) => {
    const mods = [
      curseForgeMod(1, { allowModDistribution: null }),
      curseForgeMod(2, { allowModDistribution: true }),
      curseForgeMod(3, { allowModDistribution: false, authors: [{ name: "A" }, { name: "B" }] }),
    ];
    await openApp(page, "/browse", { answers: { search_modrinth: many, search_curseforge: curseForgeAnswer(mods) } });
    await page.getByRole("button", { name: "CurseForge", exact: true }).click();
    for (const [id, manual] of [
      [1, false],
      [2, false],
      [3, true],
    ] as const) {
      const card = page.getByRole("button", { name: new RegExp(`Mod ${id}`) });
      await expect(card).toContainText("25.3M");
      await expect(card.getByText("Manual")).toHaveCount(manual ? 1 : 0);
    }
    await expect(page.getByRole("button", { name: /Mod 3/ })).toContainText("A, B");
  });

  test("catalogue texts stay text; only https pictures are loaded", async ({ page }) => {
    const asked = await servePictures(page);
    const hits = [
      hit("a", { title: "<img src=x onerror=window.hacked=1>", iconUrl: "https://cdn.modrinth.com/data/a/icon.png" }),
      hit("b", { iconUrl: "http://cdn.modrinth.com/data/b/icon.png" }),
      hit("c", { iconUrl: "javascript:window.hacked=2" }),
    ];
    await openApp(page, "/browse", { answers: { search_modrinth: searchAnswer(hits) } });
    await expect(page.getByText("<img src=x onerror=window.hacked=1>")).toBeVisible();
    const cards = page.getByTestId("results").getByRole("button");
    await expect(cards.nth(0).locator("img")).toHaveAttribute("src", "https://cdn.modrinth.com/data/a/icon.png");
    await expect(cards.nth(1).locator("img")).toHaveCount(0);
    await expect(cards.nth(2).locator("img")).toHaveCount(0);
    expect(asked).toEqual(["https://cdn.modrinth.com/data/a/icon.png"]);
    expect(await page.evaluate(() => (window as { hacked?: number }).hacked)).toBeUndefined();
  });

  test("result cards are buttons in Tab order, and open their dialog", async ({ page }) => {
    await openApp(page, "/browse", {
      answers: { search_modrinth: searchAnswer([hit("a"), hit("b")]), get_modrinth_project: {} },
      pending: ["get_modrinth_project"],
    });
    await page.getByRole("combobox").focus();
    await page.keyboard.press("Tab");
    await expect(page.getByRole("button", { name: /Project a/ })).toBeFocused();
    await page.keyboard.press("Tab");
    await expect(page.getByRole("button", { name: /Project b/ })).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("dialog", { name: "Project b" })).toBeVisible();
    await page.getByRole("dialog").getByRole("button", { name: "Close" }).click();
    await expect(page.getByRole("dialog")).toHaveCount(0);
  });
});

screenStates([
  {
    name: "browse-modrinth",
    route: "/browse",
    options: {
      answers: {
        search_modrinth: searchAnswer(
          [
            hit("sodium", {
              title: "Sodium",
              author: "jellysquid3",
              description: "The fastest and most compatible rendering optimization mod for Minecraft.",
              downloads: 25_340_000,
              follows: 31_200,
              displayCategories: ["optimization", "fabric", "neoforge", "quilt"],
              iconUrl: "https://cdn.modrinth.com/data/AANobbMI/icon.png",
            }),
            hit("lithium", { title: "Lithium", downloads: 9_800_000, follows: 12_000, displayCategories: ["fabric"] }),
            hit("iris", { title: "Iris Shaders", downloads: 999_999, follows: 999, displayCategories: ["forge"] }),
            hit("a-very-long-project", {
              title: "A project with a title much longer than any card can hold in one line",
              description: "A description long enough to be cut after its second line, because cards show two lines of it and no more than that.",
            }),
          ],
          81,
        ),
      },
    },
    prepare: async (page) => void (await servePictures(page)),
    show: async (page) => {
      await expect(page.getByRole("button", { name: /Sodium/ }).locator("img")).toHaveJSProperty("complete", true);
    },
  },
  {
    name: "browse-curseforge",
    route: "/browse",
    options: {
      answers: {
        search_modrinth: searchAnswer([]),
        search_curseforge: curseForgeAnswer(
          [
            curseForgeMod(1, { name: "JourneyMap", authors: [{ name: "techbrew" }, { name: "mysticdrew" }] }),
            curseForgeMod(2, { name: "OptiFine", allowModDistribution: false, downloadCount: 1_150 }),
            curseForgeMod(3, { name: "Waystones", allowModDistribution: null, downloadCount: 42 }),
          ],
          3,
        ),
      },
    },
    show: async (page) => {
      await page.getByRole("button", { name: "CurseForge", exact: true }).click();
      await page.getByRole("button", { name: "Fabric" }).click();
      await expect(page.getByRole("button", { name: /OptiFine/ })).toBeVisible();
    },
  },
  {
    name: "browse-error",
    route: "/browse",
    options: { failures: { search_modrinth: "Request failed: error sending request for url (https://api.modrinth.com/v2/search)" } },
    show: async (page) => {
      await expect(page.getByRole("alert")).toBeVisible();
    },
  },
]);
