// An application of its own, built outside Qor's tree against Qor's public headers only: a
// window with a greeting compiled in from the application's own file and a button that quits. Its
// pieces come from the one header that gathers them, as an application's would.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "greeter/texts.hpp"
#include "qor_app/run.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_pieces/pieces.hpp"

namespace {

constexpr std::string_view kPackage = "greeter";
constexpr std::string_view kVersion = "1.2.3";
constexpr qor_core::ElementIdDecl kGreeting{"greeting", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kQuit{"quit", kPackage, kVersion, {}, 0, false};
constexpr std::array<const qor_core::ElementIdDecl*, 2> kDeclarations = {&kGreeting, &kQuit};

std::string greeting() {
  std::string text(greeter::greeting_txt());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void build(qor_core::NodeId root) {
  qor_pieces::VStack(
      std::make_tuple(qor_pieces::Label(greeting()).id(kGreeting),
                      qor_pieces::Button("Quit")
                          .on_press(qor::share_fn<void()>([] { qor_core::quit_app(); }))
                          .id(kQuit)),
      8.0, qor_pieces::CrossAlignment::Start)
      .build(root);
}

}  // namespace

int main(int argc, char** argv) {
  qor_core::AppDescription description = qor_core::AppDescription{}.with_version(kVersion);
  description.title = "Greeter";
  description.width = 480;
  description.height = 320;
  return qor_app::run(std::move(description), kDeclarations,
                      [](qor_core::NodeId root) { build(root); }, argc, argv);
}
