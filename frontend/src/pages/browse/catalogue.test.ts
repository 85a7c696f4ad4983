import { describe, expect, it } from "vitest";
import type { DownloadProgress, DownloadStatus } from "../../bindings";
import { fileCounter, formatCount } from "./catalogue";

describe("formatCount", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1_000, "1.0K"],
    [1_050, "1.1K"],
    // 1.15 is stored just below itself, 1.25 exactly.
    [1_150, "1.1K"],
    [1_250, "1.3K"],
    // Never promoted to the next unit after rounding.
    [999_999, "1000.0K"],
    [1_000_000, "1.0M"],
    [25_340_000, "25.3M"],
  ])("%d gives %s", (n, text) => {
    expect(formatCount(n)).toBe(text);
  });
});

const record = (url: string, status: DownloadStatus): DownloadProgress => ({
  url,
  dest: `/x/${url}`,
  status,
  downloaded: 0,
  total: null,
});

describe("fileCounter", () => {
  it("counts files done of files seen, whichever file reported last", () => {
    const count = fileCounter();
    expect(count(record("a", { status: "downloading" }))).toEqual({ done: 0, total: 1 });
    expect(count(record("b", { status: "downloading" }))).toEqual({ done: 0, total: 2 });
    expect(count(record("a", { status: "downloading" }))).toEqual({ done: 0, total: 2 });
    expect(count(record("a", { status: "complete" }))).toEqual({ done: 1, total: 2 });
    // A file first seen as skipped is seen and done at once; a failure is neither.
    expect(count(record("c", { status: "skipped" }))).toEqual({ done: 2, total: 3 });
    expect(count(record("b", { status: "failed", reason: "x" }))).toEqual({ done: 2, total: 3 });
  });
});
