import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { installFakeBridge, resetBridge } from "../bridge";
import { HomePage } from "./HomePage";

afterEach(() => {
  cleanup();
  resetBridge();
});

it("shows the data directory the back-end reports", async () => {
  installFakeBridge({ handlers: { get_data_dir: () => "/home/player/.local/share/Orvikan" } });
  render(<HomePage />);
  expect(screen.getByText("…")).toBeTruthy();
  expect(await screen.findByText("/home/player/.local/share/Orvikan")).toBeTruthy();
});

it("keeps the ellipsis and writes the failure to the console", async () => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => {});
  installFakeBridge({
    handlers: {
      get_data_dir: () => {
        throw "Could not determine data directory";
      },
    },
  });
  render(<HomePage />);
  await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("get_data_dir", "Could not determine data directory"));
  expect(screen.getByText("…")).toBeTruthy();
});
