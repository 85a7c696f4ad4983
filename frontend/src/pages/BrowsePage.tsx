export function BrowsePage() {
  return <section />;
}
