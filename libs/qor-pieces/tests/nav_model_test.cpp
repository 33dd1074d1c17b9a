// The nav builder's defaults and setters, section values and their key parsers, and the
// per-thread navigation state: scopes, visibility predicates, generations, open counts and the
// pop lock a scope's intercept count sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nav/nav_thread_state.hpp"
#include "pieces_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::nav_model_test {
namespace {

using qor_pieces::Nav;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;

// The starter application's sections.
enum class AppSection : std::uint8_t { Welcome = 0, Items = 1, Settings = 2 };
// The one place that spells the keys: app_section() searches through it, so the two functions stay
// each other's inverse.
std::string_view app_key(AppSection s) {
  switch (s) {
    case AppSection::Welcome:
      return "welcome";
    case AppSection::Items:
      return "items";
    case AppSection::Settings:
      return "settings";
  }
  // Reached only by a value outside the three enumerators.
  return "";
}
// Compares whole keys exactly, so "Items" or "items " finds nothing. A new enumerator has to be
// added to this list as well as to app_key(), or its key would be refused.
std::optional<AppSection> app_section(std::string_view key) {
  for (AppSection s : {AppSection::Welcome, AppSection::Items, AppSection::Settings}) {
    if (app_key(s) == key) return s;
  }
  return std::nullopt;
}

TEST(SectionValues, CarryTheirValueAndCompareByKey) {
  const SectionValue items = SectionValue::of(AppSection::Items, app_key);
  EXPECT_EQ(items.key(), "items");
  ASSERT_NE(items.get_if<AppSection>(), nullptr);
  EXPECT_EQ(*items.get_if<AppSection>(), AppSection::Items);
  // The lookup goes by exact type: an enum in the box is not found as an int.
  EXPECT_EQ(items.get_if<int>(), nullptr);
  // The boxed value travels with a copy, not just the key.
  const SectionValue copy = items;
  EXPECT_EQ(*copy.get_if<AppSection>(), AppSection::Items);
  EXPECT_EQ(items, SectionValue("items"));  // equal keys, whatever the boxed value
  EXPECT_NE(items, SectionValue("Items"));
  // Made from text alone, a value has a key but no enum to hand out, even if the key were one of
  // the application's.
  EXPECT_EQ(SectionValue("text").get_if<AppSection>(), nullptr);
}

TEST(SectionValues, KeyParsers) {
  // The text parser takes any key, including the empty one. The application's parser takes a key
  // only if app_section() finds it, so it is the stricter of the two in every case where they
  // differ.
  const auto text = qor_pieces::text_section_parser();
  const auto app = qor_pieces::section_parser<AppSection>(app_section, app_key);
  // The last key is given with its length, 6, so the zero byte after "items" is part of it. It
  // must not pass for "items" in the application's parser, and the text parser must keep it whole.
  const struct {
    std::string_view key;
    bool text_accepts, app_accepts;
  } cases[] = {
      {"welcome", true, true},  {"items", true, true},
      {"settings", true, true}, {"", true, false},
      {"Welcome", true, false}, {"items ", true, false},
      {"other", true, false},   {std::string_view("items\0", 6), true, false},
  };
  for (const auto& c : cases) {
    const auto as_text = (*text)(c.key);
    // An ASSERT, because the next line reads the result and must not run on an empty one.
    ASSERT_EQ(as_text.has_value(), c.text_accepts) << c.key;
    EXPECT_EQ(as_text->key(), c.key);
    const auto as_app = (*app)(c.key);
    ASSERT_EQ(as_app.has_value(), c.app_accepts) << c.key;
    if (as_app) {
      EXPECT_EQ(as_app->key(), c.key);
    }
  }
  // An accepted key comes back with its enum value in the box, so the application need not parse
  // the key again.
  EXPECT_EQ(*(*app)("settings")->get_if<AppSection>(), AppSection::Settings);
}

// The tests here read the builder's own fields and build no node. The signal is there because a
// Nav needs a selection to be constructed.
class NavBuilder : public PiecesTest {
 protected:
  qor_reactive::Signal<SectionValue> selection =
      qor_reactive::Signal<SectionValue>::create(SectionValue("welcome"));
};

TEST_F(NavBuilder, DefaultsOfANewNav) {
  const Nav nav(selection);
  EXPECT_TRUE(nav.sections.empty());
  EXPECT_FALSE(nav.reorder);
  EXPECT_EQ(nav.presentation, qor_pieces::NavPresentation::Automatic);
  // The numbers are pinned along with the names, so moving an enumerator fails here even though
  // the named comparison still passes.
  EXPECT_EQ(static_cast<int>(nav.presentation), 255);
  EXPECT_EQ(nav.style, qor_pieces::NavStyle::Sidebar);
  EXPECT_EQ(static_cast<int>(nav.style), 2);
  EXPECT_TRUE(nav.sidebar_toggle);
  EXPECT_TRUE(nav.routable);
  EXPECT_EQ(nav.content_list_parts.width, 300.0);
  EXPECT_FALSE(nav.content_list_parts.builder);
  EXPECT_FALSE(nav.content_list_parts.title);
  EXPECT_FALSE(nav.collapsed_groups);
  EXPECT_FALSE(nav.persist_key);
  EXPECT_EQ(nav.title.read(), "");
  // A Nav made without a parser accepts even the empty key, which the application's parser
  // refuses.
  EXPECT_TRUE((*nav.parse_key)(""));
}

TEST_F(NavBuilder, NewSectionHasOnlyItsValueAndTitle) {
  const NavSection section(SectionValue::of(AppSection::Welcome, app_key), "Welcome");
  EXPECT_EQ(section.value.key(), "welcome");
  EXPECT_EQ(section.title.read(), "Welcome");
  // A single check for all the optional parts: one that is set makes the whole expression true and
  // fails it.
  EXPECT_FALSE(section.icon || section.trailing_icon || section.badge || section.header ||
               section.icon_tint || section.trailing_icon_tint || section.page);
  EXPECT_TRUE(section.row_menu.empty());
  EXPECT_EQ(section.flag, 0);
}

TEST_F(NavBuilder, SettersAppendAndReplace) {
  // The icon name is derived from the key, so welcome gets "tab_welcome" and each section can be
  // recognised later.
  const auto section = [](AppSection s) {
    return NavSection(SectionValue::of(s, app_key), std::string(app_key(s)))
        .icon_name("tab_" + std::string(app_key(s)));
  };
  Nav nav =
      Nav(selection, qor_pieces::section_parser<AppSection>(app_section, app_key))
          .with_sections({section(AppSection::Welcome), section(AppSection::Items), std::nullopt})
          .persist_under("first")
          .persist_under("app.section");
  // Three entries went in, but the nullopt one is dropped, which lets a caller leave out a section
  // conditionally.
  EXPECT_EQ(nav.sections.size(), 2u);
  nav = std::move(nav).with_sections({section(AppSection::Settings)});
  // A second call adds to the list: settings lands at index 2 and welcome stays at 0.
  // persist_under() replaces instead, so only the later of the two keys is left.
  ASSERT_EQ(nav.sections.size(), 3u);
  EXPECT_EQ(std::get<NavSection>(nav.sections[2]).value.key(), "settings");
  EXPECT_EQ(std::get<NavSection>(nav.sections[0]).icon, "tab_welcome");
  EXPECT_EQ(nav.persist_key, "app.section");
  EXPECT_FALSE((*nav.parse_key)("other"));

  // This content list sets a title and a predicate but no width, so the width keeps its default of
  // 300.
  nav = std::move(nav).content_list(
      qor_pieces::NavContentList{}
          .title_text(std::string("Items"))
          .show_for(qor::share_fn<bool(const SectionValue&)>(
              [](const SectionValue& s) { return s.key() == "items"; })));
  EXPECT_EQ(nav.content_list_parts.width, 300.0);
  EXPECT_EQ(nav.content_list_parts.title->read(), "Items");
  EXPECT_TRUE((*nav.content_list_parts.predicate)(SectionValue("items")));
  EXPECT_FALSE((*nav.content_list_parts.predicate)(SectionValue("welcome")));
}

// A "qor.nav" node whose updates the test reads back.
class NavThreadStateTest : public PiecesTest {
 protected:
  // The handler is installed before the host node is added, so no patch sent to the host can be
  // missed. Updates of other kinds are ignored.
  void SetUp() override {
    PiecesTest::SetUp();
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view kind, qor::AnyRef update) {
          if (const auto* patch = update.get_if<qor_core::NavPatch>()) patches.push_back(*patch);
        });
    host = qor_core::add_native_node(root(), "qor.nav", qor_core::NavProps{}, {});
  }
  std::vector<qor_core::NavPatch> patches;
  NodeId host;
};

TEST_F(NavThreadStateTest, ScopeCountSendsThePopLockOnlyWhenItTurns) {
  const qor_pieces::NavScope scope = qor_pieces::new_nav_scope(host);
  using qor_pieces::ScopeCount;
  // The count goes 1, 2, 1, 0 and stays at 0. Only the steps from 0 to 1 and from 1 to 0 send a
  // patch, so five steps give two, and the surplus Down neither wraps the unsigned count nor
  // unlocks again.
  for (ScopeCount step :
       {ScopeCount::Up, ScopeCount::Up, ScopeCount::Down, ScopeCount::Down, ScopeCount::Down}) {
    qor_pieces::adjust_scope_count(scope, step);
  }
  using Lock = qor_core::NavPatch::SetPopLock;
  EXPECT_EQ(patches, (std::vector<qor_core::NavPatch>{{Lock{true}}, {Lock{false}}}));
  EXPECT_EQ(*scope.intercepts->borrow(), 0u);
}

TEST_F(NavThreadStateTest, ScopesStackAndAnEmptyEntryHidesTheOuterHost) {
  EXPECT_FALSE(qor_pieces::top_nav_scope());
  qor_pieces::push_nav_scope(qor_pieces::new_nav_scope(host));
  ASSERT_TRUE(qor_pieces::top_nav_scope());
  const qor_pieces::NavScope top = *qor_pieces::top_nav_scope();
  EXPECT_EQ(top.host, host);
  *top.isolated->borrow_mut() = true;  // a copy shares the cells
  EXPECT_TRUE(*qor_pieces::top_nav_scope()->isolated->borrow());
  qor_pieces::push_nav_scope(std::nullopt);
  // The host's scope is still underneath, but the lookup stops at the empty entry on top. The
  // depth counts that entry too, so it needs a pop of its own.
  EXPECT_FALSE(qor_pieces::top_nav_scope());
  EXPECT_EQ(qor_pieces::nav_scope_depth(), 2u);
  qor_pieces::pop_nav_scope();
  qor_pieces::pop_nav_scope();
  EXPECT_EQ(qor_pieces::nav_scope_depth(), 0u);
  // Every push needs exactly one pop, and one too many panics instead of being ignored.
  EXPECT_THROW(qor_pieces::pop_nav_scope(), qor::Panic);
}

TEST_F(NavThreadStateTest, VisibilityPredicatesAreSharedInStackOrder) {
  int asked = 0;
  // Counts its calls, so the test can tell asking the predicate from merely storing or copying it.
  qor_pieces::push_visibility_predicate(qor::share_fn<bool()>([&] { return ++asked, true; }));
  qor_pieces::push_visibility_predicate(qor::share_fn<bool()>([] { return false; }));
  const auto predicates = qor_pieces::visibility_predicates();
  ASSERT_EQ(predicates.size(), 2u);
  EXPECT_TRUE((*predicates[0])());
  EXPECT_FALSE((*predicates[1])());
  qor_pieces::pop_visibility_predicate();
  EXPECT_EQ(qor_pieces::visibility_predicates().size(), 1u);
  EXPECT_EQ(predicates.size(), 2u);  // the copy keeps its own
  // The one call is the test's own: pushing, copying and popping never ask a predicate.
  EXPECT_EQ(asked, 1);
}

TEST_F(NavThreadStateTest, GenerationsCountFromOne) {
  // Counting from 1 leaves 0 free for a presentation that has been dismissed. The exact numbers
  // hold only if the counter starts afresh for this test.
  EXPECT_EQ(qor_pieces::next_generation(), 1u);
  EXPECT_EQ(qor_pieces::next_generation(), 2u);
}

TEST_F(NavThreadStateTest, OpenCountsNeverGoBelowZero) {
  qor_pieces::note_closed_at_depth(3);  // never opened: stays absent
  // A depth that was never opened has no entry, which is different from a count of 0.
  EXPECT_EQ(qor_pieces::open_count_at_depth(3), std::nullopt);
  qor_pieces::note_open_at_depth(1);
  qor_pieces::note_open_at_depth(1);
  EXPECT_EQ(qor_pieces::open_count_at_depth(1), 2u);
  qor_pieces::note_closed_at_depth(1);
  qor_pieces::note_closed_at_depth(1);
  qor_pieces::note_closed_at_depth(1);
  // Two opens and three closes end at 0, and the entry remains: once opened, a depth reports 0 and
  // not nullopt.
  EXPECT_EQ(qor_pieces::open_count_at_depth(1), 0u);
}

}  // namespace
}  // namespace qor_pieces_test::nav_model_test
