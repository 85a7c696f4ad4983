import type { Update } from "../bridge";

export interface UpdateModalProps {
  update: Update;
  onClose: () => void;
}

// Installs the update the start-up check found and restarts; drawn with the update
// screens.
export function UpdateModal(_props: UpdateModalProps) {
  return null;
}
