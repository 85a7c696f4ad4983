import { describe, expect, it } from "vitest";
import type { DownloadProgress } from "../bindings";
import { progressPercent } from "./JavaSetupModal";

const record = (downloaded: number, total: number | null): DownloadProgress => ({
  url: "https://example.invalid/jre.tar.gz",
  dest: "/data/tmp/jre.tar.gz",
  status: { status: "downloading" },
  downloaded,
  total,
});

describe("progressPercent", () => {
  it.each<[number, number | null, number | null]>([
    [500, null, null],
    [500, 0, null],
    [500, -1, 0],
    [0, 3, 0],
    [1, 3, 33],
    [2, 3, 67],
    [1, 200, 1],
    [3000, 3000, 100],
    // A server that sends more than it announced does not push the bar past its end.
    [4500, 3000, 100],
  ])("%d of %s bytes: %s", (downloaded, total, percent) => {
    expect(progressPercent(record(downloaded, total))).toBe(percent);
  });
});
