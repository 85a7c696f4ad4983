import { describe, expect, it } from "vitest";
import { httpsAddress } from "./address";

describe("httpsAddress", () => {
  it.each([
    ["https://cdn.modrinth.com/data/a/icon.png", "https://cdn.modrinth.com/data/a/icon.png"],
    ["HTTPS://Example.com/x", "https://example.com/x"],
    ["http://cdn.modrinth.com/icon.png", null],
    ["javascript:alert(1)", null],
    ["data:image/png;base64,AAAA", null],
    ["//cdn.modrinth.com/icon.png", null],
    ["not an address", null],
    ["", null],
    [null, null],
  ])("%s gives %s", (address, expected) => {
    expect(httpsAddress(address)).toBe(expected);
  });
});
