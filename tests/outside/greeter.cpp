// An application of its own, built outside Qor's tree against Qor's public headers only: a
// window with a greeting compiled in from the application's own file, a swatch drawn from an
// image's bytes, and a button that quits. Its pieces come from the one header that gathers them,
// as an application's would. Like many applications, it opens a log of its start from a global
// (the file GREETER_LOG names, emptied) and notes there that main started.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "greeter/texts.hpp"
#include "qor_app/run.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_pieces/pieces.hpp"

namespace {

std::ofstream start_log = [] {
  const char* path = std::getenv("GREETER_LOG");
  return path != nullptr ? std::ofstream(path, std::ios::trunc) : std::ofstream();
}();

constexpr std::string_view kPackage = "greeter";
constexpr std::string_view kVersion = "1.2.3";
constexpr qor_core::ElementIdDecl kGreeting{"greeting", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kSwatch{"swatch", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kQuit{"quit", kPackage, kVersion, {}, 0, false};
constexpr std::array<const qor_core::ElementIdDecl*, 3> kDeclarations = {&kGreeting, &kSwatch,
                                                                         &kQuit};

std::string greeting() {
  std::string text(greeter::greeting_txt());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The swatch's bytes, as an image from outside the program would come.
qor_core::ImageSource swatch() {
  const std::string_view svg = greeter::swatch_svg();
  return qor_core::ImageBytes{
      std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end())};
}

void build(qor_core::NodeId root) {
  qor_pieces::VStack(
      std::make_tuple(qor_pieces::Label(greeting()).id(kGreeting),
                      qor_pieces::Image(swatch()).frame({64.0, 64.0}).id(kSwatch),
                      qor_pieces::Button("Quit")
                          .on_press(qor::share_fn<void()>([] { qor_core::quit_app(); }))
                          .id(kQuit)),
      8.0, qor_pieces::CrossAlignment::Start)
      .build(root);
}

}  // namespace

int main(int argc, char** argv) {
  if (start_log.is_open()) start_log << "main started" << std::endl;
  qor_core::AppDescription description = qor_core::AppDescription{}.with_version(kVersion);
  description.title = "Greeter";
  description.width = 480;
  description.height = 320;
  return qor_app::run(std::move(description), kDeclarations,
                      [](qor_core::NodeId root) { build(root); }, argc, argv);
}
