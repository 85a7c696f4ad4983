export interface CreateInstanceModalProps {
  onClose: () => void;
}

// Creates an instance (the store's `create`); drawn with the instance creation screens.
export function CreateInstanceModal(_props: CreateInstanceModalProps) {
  return null;
}
