import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, resetBridge } from "../bridge";
import { translate } from "../i18n";
import { iconSource } from "./InstanceIcon";
import { percentOf, progressPercent } from "./progress";
import { parseTimestamp } from "./time";
import { lastPlayedLabel, playtimeLabel } from "./usePlaytimeFormat";

const en = (key: Parameters<typeof translate>[1], values?: Parameters<typeof translate>[2]) => translate("en", key, values);

afterEach(() => resetBridge());

describe("play time", () => {
  it.each([
    [0, null],
    [59, null],
    [60, "1m played"],
    [3599, "59m played"],
    [3600, "1h 0m played"],
    [3660, "1h 1m played"],
    [90061, "25h 1m played"],
  ])("%d s gives %s", (seconds, text) => expect(playtimeLabel(en, seconds)).toBe(text));
});

describe("last played", () => {
  const now = Date.parse("2025-06-15T12:00:00Z");
  it.each([
    [null, ""],
    ["", ""],
    ["not a time", ""],
    ["2025-06-15T11:00:00Z", "Today"],
    // In the future (a clock set back) still today.
    ["2025-06-16T11:00:00Z", "Today"],
    // 25 hours are one whole day although two calendar days back.
    ["2025-06-14T11:00:00Z", "Yesterday"],
    // The database's form is UTC: 11:59 is still under 24 hours before noon.
    ["2025-06-14 12:00:01", "Today"],
    ["2025-06-14 12:00:00", "Yesterday"],
    ["2025-06-09T12:00:01Z", "5 days ago"],
    ["2025-06-08T12:00:00Z", "Jun 8"],
  ])("%s gives %s", (stamp, text) => expect(lastPlayedLabel(en, stamp, now)).toBe(text));

  it("reads offsets, fractions and the bare date", () => {
    expect(parseTimestamp("2025-06-14T13:30:00.123456+02:00")).toBe(Date.parse("2025-06-14T11:30:00.123Z"));
    expect(parseTimestamp("2025-06-14")).toBe(Date.parse("2025-06-14T00:00:00Z"));
    expect(parseTimestamp("2025-13-40 99:00:00")).toBeNull();
  });
});

describe("progressPercent", () => {
  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [3, 3, 100],
    // A total reported low (a file counted twice) never runs past the end.
    [7, 5, 100],
    [-1, 5, 0],
    [Number.NaN, 5, 0],
  ])("%d of %d is %d %", (done, total, percent) => expect(progressPercent(done, total)).toBe(percent));
});

describe("percentOf", () => {
  it.each([
    [50, 200, 25],
    [1, 3, 33],
    [2, 3, 67],
    [300, 200, 100],
    [5, 0, null],
    [5, null, null],
  ])("%d of %s is %s", (done, total, percent) => {
    expect(percentOf(done, total)).toBe(percent);
  });
});

describe("iconSource", () => {
  it.each([
    [null, null],
    ["", null],
    ["default", null],
    ["https://cdn.modrinth.com/data/AANobbMI/icon.png", "https://cdn.modrinth.com/data/AANobbMI/icon.png"],
    // The page's policy admits no other remote images; these get the drawn block.
    ["http://cdn.example/icon.png", null],
    ["httpsfoo/icon.png", "asset://localhost/httpsfoo%2Ficon.png"],
    ["https://", null],
    ["javascript:alert(1)", null],
    ["data:image/png;base64,AAAA", null],
    ["/home/player/icon.png", "asset://localhost/%2Fhome%2Fplayer%2Ficon.png"],
    ["C:\\Users\\p\\icon.png", "asset://localhost/C%3A%5CUsers%5Cp%5Cicon.png"],
  ])("%s takes %s", (icon, source) => {
    installFakeBridge({});
    expect(iconSource(icon)).toBe(source);
  });
});
