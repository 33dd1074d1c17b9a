// A small program for the end-to-end tests of presentations and in-process tests. The button
// "ask" presents an alert, "open" a file chooser; the label "answer" shows how the last one was
// answered. Two in-process tests are registered: one answers the alert through the test driver,
// one fails on purpose. The button "quit" quits; so does the program after QOR_TEST_QUIT_MS.

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "qor/async.hpp"
#include "qor/env.hpp"
#include "qor/parse.hpp"
#include "e2e_program.hpp"
#include "qor_app/run.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/leaves/button.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_script/test_driver.hpp"

namespace {

using qor_core::NodeId;
using Answer = qor_reactive::Signal<std::string>;
using Context = std::shared_ptr<qor_core::ConformanceRunContext>;
namespace action = qor_script::action;

qor_core::ElementId static_id(std::string_view id) { return {std::string(id), nullptr}; }

// "button 1", "text …", "path …" or "dismissed".
std::string describe(const qor_core::ModalAnswer& answer) {
  if (const auto* button = std::get_if<std::uint64_t>(&answer)) {
    return "button " + std::to_string(*button);
  }
  if (const auto* text = std::get_if<std::string>(&answer)) return "text " + *text;
  if (const auto* paths = std::get_if<std::vector<std::string>>(&answer)) {
    return paths->empty() ? "no path" : "path " + paths->front();
  }
  return "dismissed";
}

qor::Async<qor::Unit> present(qor_core::ModalRequest request, Answer shown) {
  const qor_core::ModalAnswer answer = co_await qor_core::begin_presentation(std::move(request));
  shown.set(describe(answer));
  co_return qor::Unit{};
}

qor_core::ModalRequest alert() {
  return qor_core::modal::Alert{"Delete Milk?",
                                {{"Delete", qor_core::AlertButtonStyle::Destructive},
                                 {"Cancel", qor_core::AlertButtonStyle::Cancel}},
                                "It goes for good."};
}

qor_core::ModalRequest file_chooser() {
  return qor_core::modal::OpenFile{"Open notes", {{"Text", {"txt"}}}, false};
}

qor_core::AnyPiece ask_button(const char* id, const char* label,
                              qor_core::ModalRequest (*request)(), Answer shown) {
  return qor_core::box_piece(qor_pieces::Button(label)
                                 .on_press(qor::share_fn<void()>([request, shown] {
                                   qor_core::spawn_presentation_task(
                                       qor::boxed(present(request(), shown)));
                                 }))
                                 .id(static_id(id)));
}

// ---- The in-process tests.

qor::Async<bool> answers_the_alert(Context context) {
  // A named vector, not a braced list in the loop: GCC 12 at -Os stops with an internal error on
  // a coroutine that loops over a braced list's temporary array.
  std::vector<qor_script::TestAction> steps{
      action::tap("ask"), action::assert_presented("Delete Milk?"), action::respond(1),
      action::assert_text("answer", "button 1")};
  for (qor_script::TestAction& step : steps) {
    const qor_script::DriverResult done = co_await context->driver(std::move(step));
    if (!done) co_return qor_script::fail_test(done.error());
  }
  co_return true;
}

qor::Async<bool> fails_on_purpose(Context) { co_return qor_script::fail_test("on purpose"); }

template <qor::Async<bool> (*Body)(Context)>
void headless_test(qor_core::ConformanceTest& test) {
  test.headless = true;
  test.proves = {"dialogs"};
  test.body = qor::share_fn<qor::BoxedFuture<bool>(Context)>(
      [](Context context) { return qor::boxed(Body(std::move(context))); });
}

void build(NodeId root) {
  qor_core::add_conformance_registration(
      {&headless_test<answers_the_alert>, "dialogs::answers_the_alert"});
  qor_core::add_conformance_registration(
      {&headless_test<fails_on_purpose>, "dialogs::fails_on_purpose"});
  const Answer shown = qor_reactive::with_owner(qor_reactive::root_owner(),
                                                [] { return Answer::create(std::string("none")); });
  qor_pieces::VStack(
      std::make_tuple(qor_pieces::Label(qor_pieces::Source<std::string>::reactive([shown] {
                        return shown.get();
                      })).id(static_id("answer")),
                      ask_button("ask", "Ask", &alert, shown),
                      ask_button("open", "Open", &file_chooser, shown),
                      qor_pieces::Button("Quit")
                          .on_press(qor::share_fn<void()>([] { qor_core::quit_app(); }))
                          .id(static_id("quit"))),
      8.0, qor_pieces::CrossAlignment::Start)
      .fill(true, true)
      .build(root);
}

}  // namespace

int main(int argc, char** argv) {
  return qor_e2e::run_program(
      {"Dialogs", 640, 480}, {}, [](NodeId root) { build(root); }, argc, argv);
}
