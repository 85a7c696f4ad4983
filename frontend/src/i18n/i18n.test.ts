import { act, renderHook } from "@testing-library/react";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { useSettingsStore } from "../stores/settings";
import { plainText, translate, TRANSLATIONS, useI18n, type TextKey } from ".";

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe("translate", () => {
  it.each<[string, string, Record<string, string | number> | undefined, string]>([
    ["de", "update.version", { version: "1.2.0" }, "Version 1.2.0 ist verfügbar"],
    ["en", "update.version", { version: "1.2.0" }, "Version 1.2.0 is available"],
    ["en", "playtime.hours", { h: 2, m: 5 }, "2h 5m played"],
    ["en", "playtime.hours", undefined, "{h}h {m}m played"],
    // A missing value stays; a value no placeholder names is ignored.
    ["en", "playtime.hours", { h: 2, x: 9 }, "2h {m}m played"],
    ["de", "library.importFiles", { current: 0, total: 12 }, "0/12 Dateien"],
    // Numbers in their shortest decimal form.
    ["en", "browse.results", { n: 1.5 }, "1.5 results"],
    ["en", "browse.results", { n: 0.1 + 0.2 }, "0.30000000000000004 results"],
    ["en", "browse.results", { n: 1e21 }, "1000000000000000000000 results"],
    ["en", "browse.results", { n: -2.5e-7 }, "-0.00000025 results"],
    // A value is put in once, never read as a placeholder itself.
    ["en", "delete.body", { name: "{name} & {x}" }, "Are you sure you want to delete {name} & {x}? The instance directory will also be removed."],
    // No table holds the key: the key itself, in both languages.
    ["de", "no.such.key", undefined, "no.such.key"],
    ["en", "no.such.key", { n: 1 }, "no.such.key"],
    // A language without a table speaks English.
    ["fr", "nav.library", undefined, "Library"],
  ])("%s %s %j gives %j", (language, key, values, text) => {
    expect(translate(language, key as TextKey, values)).toBe(text);
  });

  it("does not take members of the object prototype for values", () => {
    expect(translate("en", "browse.by", Object.create({ name: "inherited" }))).toBe("by {name}");
  });

  it.each([
    [0, "0"],
    [-0, "0"],
    [42, "42"],
    [1e-7, "0.0000001"],
    [1.5e21, "1500000000000000000000"],
    [123456789.25, "123456789.25"],
  ])("plainText(%s) is %s", (value, text) => {
    expect(plainText(value)).toBe(text);
  });
});

describe("the tables", () => {
  const en = Object.keys(TRANSLATIONS.en);
  const de = Object.keys(TRANSLATIONS.de);

  it("hold the same keys in the same order", () => {
    expect(de).toEqual(en);
    expect(new Set(en).size).toBe(en.length);
  });

  it("give every key the same placeholders in both languages", () => {
    const differing = en.filter(
      (key) =>
        placeholders(TRANSLATIONS.en[key as TextKey]).join() !== placeholders(TRANSLATIONS.de[key as TextKey]).join(),
    );
    expect(differing).toEqual([]);
  });

  it("hold every key the sources look up", () => {
    const root = path.resolve(__dirname, "..");
    const segments = new Set(en.map((key) => key.split(".")[0]));
    const sources = (readdirSync(root, { recursive: true }) as string[]).filter(
      (file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file) && !/(^|\/)(bindings|translations)\.ts$/.test(file),
    );
    const looked: string[] = [];
    for (const file of sources) {
      const text = readFileSync(path.join(root, file), "utf8");
      for (const [, key] of text.matchAll(/["'`]([a-z]+(?:\.[a-zA-Z]+)+)["'`]/g)) {
        if (segments.has(key!.split(".")[0])) looked.push(key!);
      }
    }
    expect(looked.length).toBeGreaterThan(10);
    expect(looked.filter((key) => !(key in TRANSLATIONS.en) || !(key in TRANSLATIONS.de))).toEqual([]);
  });
});

describe("useI18n", () => {
  afterEach(() => act(() => useSettingsStore.getState().update({ language: "en" })));

  it("follows the language setting at once", () => {
    const { result } = renderHook(() => useI18n());
    expect(result.current.t("nav.library")).toBe("Library");
    act(() => useSettingsStore.getState().update({ language: "de" }));
    expect(result.current.language).toBe("de");
    expect(result.current.t("nav.library")).toBe("Bibliothek");
  });
});
