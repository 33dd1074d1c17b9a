// The shared start of the small end-to-end programs.
#include "e2e_program.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <utility>

#include "qor/env.hpp"
#include "qor/function.hpp"
#include "qor/parse.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_reactive/posting.hpp"

// fontconfig keeps its configuration for the life of the process; under LeakSanitizer that is
// not this program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace qor_e2e {
namespace {

void quit_later() {
  const auto quit_ms =
      qor::parse_int<std::uint32_t>(qor::env_text("QOR_TEST_QUIT_MS").value_or("10000"));
  qor_reactive::post_main_task_after(quit_ms.value_or(10000), [] {
    g_action_group_activate_action(G_ACTION_GROUP(g_application_get_default()), "quit", nullptr);
  });
}

}  // namespace

int run_program(ProgramWindow window, qor_app::ElementIdDecls element_ids,
                qor_app::ContentFn content, int argc, char** argv) {
  qor_core::on_lifecycle(qor_core::LifecyclePhase::DidLaunch,
                         qor::share_fn<void()>([] { quit_later(); }));
  qor_core::AppDescription description = qor_core::AppDescription{}.with_version("0.5.0");
  description.title = std::move(window.title);
  description.width = window.width;
  description.height = window.height;
  return qor_app::run(std::move(description), element_ids, std::move(content), argc, argv);
}

}  // namespace qor_e2e
