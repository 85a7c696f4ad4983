export function SettingsPage() {
  return <section />;
}
