// qor-loom: the starter application.
#include <utility>

#include "app.hpp"
#include "element_ids.hpp"
#include "qor_app/run.hpp"

// app_setup() is called inside the callback, so the settings are installed when the content is
// built, not before run() starts.
int main(int argc, char** argv) {
  return qor_app::run(
      qorapp::build_app_description(), qorapp::ids::declarations(),
      [](qor_core::NodeId root) {
        qor_app::ContentFn content = qorapp::app_setup();
        content(root);
      },
      argc, argv);
}
