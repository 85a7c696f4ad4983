import type { Instance } from "../bindings";

export interface InstanceSettingsModalProps {
  // The record as it was in the list when the dialog opened.
  instance: Instance;
  onClose: () => void;
}

// Edits an instance; drawn with the instance settings screens.
export function InstanceSettingsModal(_props: InstanceSettingsModalProps) {
  return null;
}
