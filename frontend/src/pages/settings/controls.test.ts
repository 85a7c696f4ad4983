import { describe, expect, it } from "vitest";
import { formatMemory } from "./controls";

describe("formatMemory", () => {
  it.each([
    [256, "256 MB"],
    [768, "768 MB"],
    [1023, "1023 MB"],
    [1024, "1.0 GB"],
    [1280, "1.3 GB"],
    [1536, "1.5 GB"],
    [2048, "2.0 GB"],
    [16128, "15.8 GB"],
    [16384, "16.0 GB"],
  ])("%d MiB reads %s", (mb, text) => expect(formatMemory(mb)).toBe(text));
});
