import type { Instance } from "../bindings";

export interface ModsModalProps {
  instance: Instance;
  onClose: () => void;
}

// An instance's mod files; drawn with the screenshots and mods screens.
export function ModsModal(_props: ModsModalProps) {
  return null;
}
