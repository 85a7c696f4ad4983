#include "app/headless_shell.hpp"
#include "app/startup.hpp"

int main() {
  orv::app::HeadlessShell shell;
  return orv::app::run(shell);
}
