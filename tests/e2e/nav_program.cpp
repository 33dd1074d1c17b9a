// A small navigation program for the end-to-end tests (package "qor-e2e-nav"): a navigation view
// with a search field for its sidebar and one section, "notes", shown as a section stack. The
// stack's list holds "search_echo" (the search text the application received) and the button
// "open_note", which opens the section's gate; the section's own page, pushed while the gate is
// open, holds "note_page" and the button "close_note". The program quits through the
// application's "quit" action after QOR_TEST_QUIT_MS milliseconds, or with the "quit" button.

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qor/env.hpp"
#include "qor/parse.hpp"
#include "e2e_program.hpp"
#include "qor_app/run.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/leaves/button.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/nav/gated_section_pages.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/signal.hpp"

namespace {

using qor_core::NodeId;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;
using qor_pieces::Source;

constexpr std::string_view kPackage = "qor-e2e-nav";
constexpr std::string_view kVersion = "0.5.0";
constexpr qor_core::ElementIdDecl kSearchEcho{"search_echo", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kOpenNote{"open_note", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kNotePage{"note_page", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kCloseNote{"close_note", kPackage, kVersion, {}, 0, false};
constexpr qor_core::ElementIdDecl kQuit{"quit", kPackage, kVersion, {}, 0, false};
constexpr std::array<const qor_core::ElementIdDecl*, 5> kDeclarations = {
    &kSearchEcho, &kOpenNote, &kNotePage, &kCloseNote, &kQuit};

qor_core::AnyPiece press(const char* title, const qor_core::ElementIdDecl& id,
                         qor_reactive::Signal<bool> gate, bool open) {
  return qor_core::box_piece(qor_pieces::Button(title)
                                 .on_press(qor::share_fn<void()>([gate, open] { gate.set(open); }))
                                 .id(id));
}

void build(NodeId root) {
  const auto [selection, query, gate] = qor_reactive::with_owner(qor_reactive::root_owner(), [] {
    return std::make_tuple(qor_reactive::Signal<SectionValue>::create(SectionValue("notes")),
                           qor_reactive::Signal<std::string>::create(std::string()),
                           qor_reactive::Signal<bool>::create(false));
  });

  qor_pieces::SectionPageSpec notes(
      NavSection(SectionValue("notes"), "Notes").page_builder([gate = gate] {
        return qor_core::box_piece(qor_pieces::VStack(
            std::make_tuple(qor_pieces::Label("The note").id(kNotePage),
                            press("Close note", kCloseNote, gate, false)),
            8.0, qor_pieces::CrossAlignment::Start));
      }),
      qor_reactive::Binding<bool>::from_signal(gate),
      qor::share_fn<qor_core::AnyPiece()>([query = query, gate = gate] {
        return qor_core::box_piece(qor_pieces::VStack(
            std::make_tuple(qor_pieces::Label(Source<std::string>::reactive([query] {
                              return "query: " + query.get();
                            })).id(kSearchEcho),
                            press("Open note", kOpenNote, gate, true),
                            qor_pieces::Button("Quit")
                                .on_press(qor::share_fn<void()>([] { qor_core::quit_app(); }))
                                .id(kQuit)),
            8.0, qor_pieces::CrossAlignment::Start));
      }));
  auto notes_page = std::make_shared<qor_pieces::SectionPageSpec>(std::move(notes));

  qor_pieces::NavSearchOptions search;
  search.search_text = qor_reactive::Binding<std::string>::from_signal(query);
  search.search_prompt_text = Source<std::string>("Search notes");
  qor_pieces::Nav nav(selection);
  std::move(nav)
      .with_sections({NavSection(SectionValue("notes"), "Notes").page_builder([notes_page] {
        return qor_core::box_piece(qor_pieces::SectionStack(*notes_page));
      })})
      .searchable(std::move(search))
      .build(root);
}

}  // namespace

int main(int argc, char** argv) {
  return qor_e2e::run_program(
      {"Notes", 800, 600}, kDeclarations, [](NodeId root) { build(root); }, argc, argv);
}
