import { cleanup, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, resetBridge } from "../bridge";
import { INITIAL_INSTANCES, useInstanceStore } from "../stores/instances";
import { instanceRecord as instance } from "../testing/records";
import { HomePage, recentInstances } from "./HomePage";

beforeEach(() => useInstanceStore.setState(INITIAL_INSTANCES));
afterEach(() => {
  cleanup();
  resetBridge();
});

describe("recentInstances", () => {
  it("puts the played ones first, latest first, then the newest created, five in all", () => {
    const list = [
      instance("old", { createdAt: "2025-01-01T00:00:00Z" }),
      instance("played-early", { lastPlayed: "2025-06-01T10:00:00Z", createdAt: "2024-01-01T00:00:00Z" }),
      instance("new", { createdAt: "2025-05-01T00:00:00Z" }),
      instance("played-late", { lastPlayed: "2025-06-10T10:00:00Z", createdAt: "2024-01-01T00:00:00Z" }),
      instance("middle", { createdAt: "2025-03-01T00:00:00Z" }),
      instance("oldest", { createdAt: "2024-12-31T00:00:00Z" }),
    ];
    expect(recentInstances(list).map((i) => i.id)).toEqual(["played-late", "played-early", "new", "middle", "old"]);
  });

  it("compares stamps as times, the database's blank-separated form as UTC", () => {
    const list = [
      // 11:30 UTC written with an offset sorts after 11:00 UTC in the database's form...
      instance("offset", { lastPlayed: "2025-06-14T13:30:00+02:00" }),
      instance("database", { lastPlayed: "2025-06-14 11:45:00" }),
      instance("zulu", { lastPlayed: "2025-06-14T11:00:00Z" }),
      // ...and an unreadable stamp comes after every readable one.
      instance("garbled", { lastPlayed: "yesterday-ish" }),
    ];
    expect(recentInstances(list).map((i) => i.id)).toEqual(["database", "offset", "zulu", "garbled"]);
  });
});

describe("HomePage", () => {
  it("loads the list once and shows the empty text with its link, and no link cards", async () => {
    const fake = installFakeBridge({ handlers: { list_instances: () => [], get_running_instances: () => [] } });
    render(
      <MemoryRouter>
        <HomePage />
      </MemoryRouter>,
    );
    expect(await screen.findByText("No instances yet.")).toBeTruthy();
    expect(screen.getByRole("link", { name: "Go to Library" }).getAttribute("href")).toBe("/library");
    expect(screen.queryByRole("link", { name: "All Instances" })).toBeNull();
    expect(fake.callsOf("list_instances")).toHaveLength(1);
  });
});
