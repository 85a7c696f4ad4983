export function LibraryPage() {
  return <section />;
}
