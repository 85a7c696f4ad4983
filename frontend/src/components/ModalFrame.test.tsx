import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ModalFrame, type ModalVariant } from "./ModalFrame";

afterEach(cleanup);

// The layer around the box that takes the presses outside it.
const outsideOf = (dialog: HTMLElement) => dialog.parentElement!;
const press = (element: HTMLElement) => {
  fireEvent.pointerDown(element);
  fireEvent.click(element);
};

describe("ModalFrame", () => {
  it("is a modal dialog named by its title and described by its description", () => {
    render(
      <ModalFrame title="Instanz löschen" description="Lager" onClose={() => {}}>
        <p>body</p>
      </ModalFrame>,
    );
    const dialog = screen.getByRole("dialog", { name: "Instanz löschen" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("aria-describedby")).toBe(screen.getByText("Lager").id);
    // The close button is named by its hover title.
    expect(screen.getByRole("button", { name: "Close" }).title).toBe("Close");
    // It takes the focus when it opens.
    expect(document.activeElement).toBe(dialog);
  });

  it.each<[ModalVariant, boolean]>([
    ["narrow", true],
    ["wide", true],
    ["startup", false],
    ["project", true],
    ["serverPack", true],
    ["strip", false],
  ])("%s: a press outside the box closes it: %s; one inside never", (variant, closes) => {
    const onClose = vi.fn();
    render(
      <ModalFrame variant={variant} title="Title" onClose={onClose}>
        <button type="button">inside</button>
      </ModalFrame>,
    );
    press(screen.getByRole("button", { name: "inside" }));
    const dialog = screen.getByRole("dialog");
    press(dialog);
    expect(onClose).not.toHaveBeenCalled();
    press(outsideOf(dialog));
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(closes ? 2 : 1);
  });

  it("does not close for a press that began inside the box and ended outside", () => {
    const onClose = vi.fn();
    render(<ModalFrame title="Title" onClose={onClose} />);
    const dialog = screen.getByRole("dialog");
    fireEvent.pointerDown(dialog);
    fireEvent.click(outsideOf(dialog));
    expect(onClose).not.toHaveBeenCalled();
  });

  it("hides its close button while it may not be closed", () => {
    render(<ModalFrame title="Java fehlt" onClose={() => {}} closable={false} variant="startup" />);
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("leaves the focus on a field inside that took it, and gives it back when it goes", () => {
    const before = document.createElement("button");
    document.body.append(before);
    before.focus();
    const { unmount } = render(
      <ModalFrame title="New Instance" onClose={() => {}}>
        <input aria-label="Name" autoFocus />
      </ModalFrame>,
    );
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Name" }));
    unmount();
    expect(document.activeElement).toBe(before);
    before.remove();
  });

  it("no key closes it", () => {
    const onClose = vi.fn();
    render(<ModalFrame title="Title" onClose={onClose} />);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });
});
