// The screen checks find what they are there to find: cut text, covered text and texts
// of the other language, planted into the running app.
import { expect, openApp, test } from "./support/app";
import { foreignTextsShown, textProblems } from "./support/screen";

test("the text check reports cut and covered text and lets ellipses, clamps, scrolling and inert content be", async ({ page }) => {
  await openApp(page, "/browse");
  await page.evaluate(() => {
    const area = document.querySelector("[data-page]")!;
    // Before the page's own content, which may fill the page area.
    area.insertAdjacentHTML(
      "afterbegin",
      `<div style="width:60px;overflow:hidden;white-space:nowrap">cut at the side</div>
       <div style="height:10px;overflow:hidden;line-height:20px">cut below</div>
       <div style="width:60px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">ellipsis on purpose</div>
       <div style="width:80px;overflow:hidden;display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:1">clamped on purpose to a line</div>
       <div style="height:20px;overflow-y:auto"><p>scrolls 1</p><p>scrolls 2</p><p>scrolls 3</p></div>
       <div style="position:relative;height:20px"><span>under a lid</span><div style="position:absolute;inset:0;background:red"></div></div>
       <div style="position:relative;height:20px"><span inert>inert under a lid</span><div style="position:absolute;inset:0;background:red"></div></div>
       <span style="opacity:0">invisible</span>`,
    );
    document.body.insertAdjacentHTML("beforeend", `<div style="position:fixed;top:590px;left:300px;line-height:30px">below the window</div>`);
  });
  const problems = await textProblems(page);
  expect(problems.map((p) => [p.text, p.problem.split(" ")[0]])).toEqual([
    ["cut at the side", "cut"],
    ["cut below", "cut"],
    ["under a lid", "covered"],
    ["below the window", "cut"],
  ]);
});

test("the language check reports texts of the other language's table, with their placeholders filled", async ({ page }) => {
  await openApp(page, "/browse", { settings: { language: "de" } });
  await page.evaluate(() => {
    const area = document.querySelector("[data-page]")!;
    area.insertAdjacentHTML(
      "beforeend",
      // English texts, one with a placeholder filled; texts both tables share; German ones.
      `<p>Library</p><p>3 results</p><p>Home</p><p>Update</p><p>Bibliothek</p><p>Java 17</p>
       <input placeholder="Search mods…"><p><span>by</span> nobody</p>`,
    );
  });
  expect((await foreignTextsShown(page, "de")).sort()).toEqual(["3 results", "Library", "Search mods…"]);
  expect(await foreignTextsShown(page, "en")).toContain("Bibliothek");
});
