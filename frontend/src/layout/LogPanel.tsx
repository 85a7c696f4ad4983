// The bottom panel with the open log (the instance store's openLogId); drawn with the
// game launch screens.
export function LogPanel() {
  return null;
}
