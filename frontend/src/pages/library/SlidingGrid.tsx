import { Component, createRef, type ReactNode } from "react";

const SLIDE_MS = 300;

type Places = Map<string, DOMRect>;

// A grid of cards (children with `data-instance`) that slide from their old place to the
// new one when the list of ids changes: measured just before and just after that change
// only, so drawing, reloading and re-rendering the cards costs nothing here. Cards far
// outside the view jump; under reduced motion every card does.
export class SlidingGrid extends Component<{ ids: readonly string[]; className?: string; children: ReactNode }> {
  #grid = createRef<HTMLDivElement>();
  #slides = new WeakMap<Element, Animation>();

  #cards(): HTMLElement[] {
    return [...(this.#grid.current?.children ?? [])].filter(
      (child): child is HTMLElement => child instanceof HTMLElement && child.dataset.instance !== undefined,
    );
  }

  override getSnapshotBeforeUpdate(previous: Readonly<{ ids: readonly string[] }>): Places | null {
    const { ids } = this.props;
    if (previous.ids.length === ids.length && previous.ids.every((id, i) => id === ids[i])) return null;
    if (typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches) return null;
    // Where each card shows now, part way through an earlier slide included.
    const places: Places = new Map();
    for (const card of this.#cards()) places.set(card.dataset.instance!, card.getBoundingClientRect());
    return places;
  }

  override componentDidUpdate(_previous: unknown, _state: unknown, places: Places | null): void {
    if (!places) return;
    const cards = this.#cards();
    for (const card of cards) this.#slides.get(card)?.cancel();
    const height = window.innerHeight;
    for (const card of cards) {
      const from = places.get(card.dataset.instance!);
      if (!from) continue;
      const to = card.getBoundingClientRect();
      const dx = from.left - to.left;
      const dy = from.top - to.top;
      if (dx === 0 && dy === 0) continue;
      const seen = (box: DOMRect) => box.bottom > 0 && box.top < height;
      if (!seen(from) && !seen(to)) continue;
      this.#slides.set(
        card,
        card.animate([{ translate: `${dx}px ${dy}px` }, { translate: "0 0" }], { duration: SLIDE_MS, easing: "ease-out" }),
      );
    }
  }

  override render() {
    return (
      <div ref={this.#grid} data-testid="instance-grid" className={this.props.className}>
        {this.props.children}
      </div>
    );
  }
}
