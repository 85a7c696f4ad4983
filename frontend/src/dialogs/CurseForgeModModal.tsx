import type { CurseForgeMod } from "../bindings";

// The CurseForge mod dialog comes with its own screen; until then it shows nothing.
export interface CurseForgeModModalProps {
  mod: CurseForgeMod;
  onClose: () => void;
}

export function CurseForgeModModal(_props: CurseForgeModModalProps) {
  return null;
}
