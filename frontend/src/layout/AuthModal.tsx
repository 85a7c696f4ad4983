// The sign-in dialog, shown while the auth store's modalOpen is set; drawn with the
// account screens.
export function AuthModal() {
  return null;
}
