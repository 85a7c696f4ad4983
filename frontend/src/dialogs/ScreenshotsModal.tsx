import type { Instance } from "../bindings";

export interface ScreenshotsModalProps {
  instance: Instance;
  onClose: () => void;
}

// An instance's screenshots; drawn with the screenshots and mods screens.
export function ScreenshotsModal(_props: ScreenshotsModalProps) {
  return null;
}
