#include "app/shell/desktop_shell.hpp"

int main(int argc, char** argv) {
  orv::app::RunOptions options;
  options.build_context = [] { return orv::app::make_context(orv::app::shell::embedded_front_end()); };
  return orv::app::shell::run_desktop(argc, argv, std::move(options));
}
