export interface JavaSetupModalProps {
  // In the order 8, 17, 21.
  missing: readonly number[];
  onFinish: () => void;
  onSkip: () => void;
}

// Offers the Java runtimes that the start-up detection found missing; drawn with the
// Java setup screens.
export function JavaSetupModal(_props: JavaSetupModalProps) {
  return null;
}
