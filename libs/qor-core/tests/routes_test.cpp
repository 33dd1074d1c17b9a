// Route texts, navigation by route text with pending segments, deep links and element-id
// prefixes.
#include "qor_core/routes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qor_core/deep_links.hpp"
#include "qor_testing/headless_app.hpp"
#include "qor_testing/scoped_env.hpp"

namespace routes_test {
namespace {

using qor_core::ParsedRoute;
using Strings = std::vector<std::string>;

TEST(RouteText, ParsesPathAndQueryWithEscapes) {
  struct Case {
    std::string text;
    ParsedRoute parsed;
  };
  // The path is split before escapes are decoded, so "a%2Fb" stays one segment, and empty segments
  // are dropped. Broken escapes such as "%zz" or a cut-off "%4" stay as text, and a byte that is
  // not valid UTF-8 becomes the replacement character. In the query only the first "=" splits a
  // pair, so "k=v=w" gives "k" and "v=w". The empty pair in "&&" is dropped, "flag" gets an empty
  // value and "=x" an empty key.
  const std::vector<Case> cases = {
      {"", {}},
      {"/", {}},
      {"//items//", {{"items"}, {}}},
      {"settings/about", {{"settings", "about"}, {}}},
      {"a%2Fb/c", {{"a/b", "c"}, {}}},
      {"a%2fb%zz%4", {{"a/b%zz%4"}, {}}},
      {"items?flag&k=v=w&&=x", {{"items"}, {{"flag", ""}, {"k", "v=w"}, {"", "x"}}}},
      {"%FF", {{"\xEF\xBF\xBD"}, {}}},
      {"?only=query", {{}, {{"only", "query"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(qor_core::parse_route(c.text), c.parsed) << c.text;
}

TEST(RouteText, EscapesTheFiveSeparatorBytesInUpperCaseHex) {
  // Together the segments hold all five separators, %, &, /, = and ?, while "ü" shows that other
  // bytes pass through unescaped.
  const Strings segments = {"a%b", "c&d/e", "f=g?h", "ü"};
  const std::vector<qor_core::QueryPair> query = {{"k/", "v&"}, {"flag", ""}};
  const std::string text = qor_core::route_text(segments, query);
  EXPECT_EQ(text, "a%25b/c%26d%2Fe/f%3Dg%3Fh/ü?k%2F=v%26&flag=");
  // Escaping must survive the way back: a "/" inside a segment may not turn into a segment border.
  // An empty value is written as "flag=" and reads back as the same pair.
  EXPECT_EQ(qor_core::parse_route(text), (ParsedRoute{segments, query}));
}

TEST(RouteText, ElementIdPrefixSkipsDoubleColons) {
  // The prefix ends at the first single colon, and a double colon is stepped over as a unit. For
  // ":::x" the first two colons are passed and the third ends it, which leaves "::".
  const std::vector<std::pair<std::string, std::string>> cases = {{"qor::search", "qor::search"},
                                                                  {"row:42", "row"},
                                                                  {"a::b:c", "a::b"},
                                                                  {"plain", "plain"},
                                                                  {":::x", "::"},
                                                                  {"", ""}};
  for (const auto& [id, prefix] : cases) EXPECT_EQ(qor_core::element_id_prefix(id), prefix) << id;
}

// A route over a fixed list of places at one level; records what it was asked.
class FakeRoute final : public qor_core::Route {
 public:
  // The journal is held by reference, so all routes of a test write to one list, in the order they
  // are asked.
  FakeRoute(std::string name, Strings places, std::uint64_t level, Strings& journal)
      : name_(std::move(name)), places_(std::move(places)), level_(level), journal_(journal) {}

  // The empty place stands for the root and is accepted by clearing the current place. An unknown
  // place is refused and changes nothing, but it is still noted in the journal.
  bool open(std::string_view place) override {
    journal_.push_back(name_ + " open " + std::string(place));
    if (!place.empty() && std::find(places_.begin(), places_.end(), place) == places_.end())
      return false;
    current_ = std::string(place);
    return true;
  }
  // At the root there is nothing to go back from, which the caller learns from false.
  bool back() override {
    if (current_.empty()) return false;
    current_.clear();
    return true;
  }
  std::string current() override { return current_; }
  bool push(std::string_view segment) override {
    journal_.push_back(name_ + " push " + std::string(segment));
    if (std::find(places_.begin(), places_.end(), segment) == places_.end()) return false;
    current_ = std::string(segment);
    return true;
  }
  // This route is one level deep, so its path holds at most the current place.
  Strings path() override { return current_.empty() ? Strings{} : Strings{current_}; }
  std::uint64_t depth() override { return level_; }
  bool active() override { return active_; }
  std::uint64_t level() const override { return level_; }

  // Public so that a test can hide the route while it stays registered.
  bool active_ = true;

 private:
  std::string name_;
  Strings places_;
  std::uint64_t level_;
  Strings& journal_;
  std::string current_;
};

class Navigation : public qor_testing::HeadlessApp {
 protected:
  // Registering can hand the new route a pending segment at once, so the journal may already have
  // grown when this returns. Tests that look at later calls clear it first.
  std::shared_ptr<FakeRoute> route(std::string name, Strings places, std::uint64_t level) {
    auto made = std::make_shared<FakeRoute>(std::move(name), std::move(places), level, journal);
    qor_core::register_route(made);
    return made;
  }
  Strings journal;
};

TEST_F(Navigation, ASegmentNoRouteTakesYetWaitsForALaterRoute) {
  auto sidebar = route("sidebar", {"items", "settings"}, 0);
  // The result is already true although only "settings" found a route; "about" is kept for later.
  EXPECT_TRUE(qor_core::open_route("settings/about"));
  EXPECT_EQ(sidebar->current(), "settings");
  EXPECT_EQ(qor_core::nav_state_key(), "settings");
  journal.clear();
  auto pages = route("pages", {"about", "language"}, 1);
  // The new route is first opened at its root, noted with an empty place, and then gets the
  // pending segment pushed.
  EXPECT_EQ(journal, (Strings{"pages open ", "pages push about"}));
  EXPECT_EQ(qor_core::nav_state_key(), "settings/about");
}

TEST_F(Navigation, ASecondOpenClearsThePendingSegments) {
  route("sidebar", {"items", "settings"}, 0);
  qor_core::open_route("settings/about");
  // The new request replaces the old one along with its leftover "about". Otherwise the route
  // registered below, which knows that place, would take it.
  qor_core::open_route("items");
  journal.clear();
  route("pages", {"about"}, 1);
  EXPECT_TRUE(journal.empty());
}

TEST_F(Navigation, InactiveRoutesAfterTheOpenerAreLeftAlone) {
  route("sidebar", {"items", "settings"}, 0);
  auto hidden = route("hidden", {"about"}, 1);
  // The route knows "about", but while inactive it is not even asked, so the segment stays pending
  // until the active route at level 2 is registered.
  hidden->active_ = false;
  journal.clear();
  EXPECT_TRUE(qor_core::open_route("settings/about"));
  EXPECT_EQ(journal, (Strings{"sidebar open settings"}));
  auto later = route("later", {"about"}, 2);
  EXPECT_EQ(later->current(), "about");
}

TEST_F(Navigation, TheEmptyTextAsksTheDeepestActiveRouteForItsRoot) {
  auto sidebar = route("sidebar", {"items"}, 0);
  auto pages = route("pages", {"about"}, 1);
  // Only "pages" knows this place, so the root request below has something to clear.
  qor_core::open_route("about");
  journal.clear();
  EXPECT_TRUE(qor_core::open_route("/"));
  // Only the route at level 1 is asked; the sidebar above it is not.
  EXPECT_EQ(journal, (Strings{"pages open "}));
  EXPECT_EQ(qor_core::nav_state_key(), "");
  // Both routes are at their roots now, so none of them can go back.
  EXPECT_FALSE(qor_core::navigate_back());
}

TEST_F(Navigation, RouteTextsAndTheObserver) {
  // No value means that no route is registered. With a route that is merely inactive, the text is
  // present but empty.
  EXPECT_EQ(qor_core::nav_state_key(), std::nullopt);
  auto sidebar = route("sidebar", {"items"}, 0);
  sidebar->active_ = false;
  EXPECT_EQ(qor_core::nav_state_key(), "");
  sidebar->active_ = true;
  Strings heard;
  qor_core::set_nav_observer(qor::share_fn<void(std::string_view, std::optional<std::string_view>)>(
      [&](std::string_view text, std::optional<std::string_view> label) {
        heard.push_back(std::string(text) + "|" + std::string(label.value_or("-")));
      }));
  // The observer hears the route text without its query.
  qor_core::open_route("items?tab=2");
  // This text was already heard, so the label alone does not call the observer again. The next
  // line brings a new text and is heard together with its label.
  qor_core::set_nav_value("items", "Items");
  qor_core::set_nav_value("elsewhere", "Else");
  EXPECT_EQ(heard, (Strings{"items|-", "elsewhere|Else"}));
}

TEST_F(Navigation, UnmatchedRequestsAreLoggedAndTheCurrentOneIsNotReopened) {
  route("sidebar", {"items"}, 0);
  qor_core::open_requested_route("nowhere");
  qor_core::open_requested_route("items");
  journal.clear();
  // The route is already at "items", so it is not asked a second time.
  qor_core::open_requested_route("items");
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(log->lines(), Strings{"WARN  qor_core::nav: requested route nowhere did not match"});
}

TEST_F(Navigation, ALaunchDeepLinkThatMatchesNothingWarnsOnce) {
  qor_testing::ScopedEnv env("QOR_DEEPLINK", "nowhere");
  route("sidebar", {"items"}, 0);
  // The variable alone counts as a link; nothing has been queued.
  EXPECT_TRUE(qor_core::has_deep_link());
  qor_core::open_pending_deep_link();
  EXPECT_TRUE(qor_core::has_deep_link()) << "the variable is never consumed";
  EXPECT_EQ(log->lines(),
            Strings{"WARN  qor_core: launch deep link nowhere did not match a route"});
}

TEST_F(Navigation, AQueuedDeepLinkIsOpenedByItsTask) {
  // Overrides a value from the outer environment, so that only the queued link counts below.
  qor_testing::ScopedEnv env("QOR_DEEPLINK", "");
  auto sidebar = route("sidebar", {"items"}, 0);
  EXPECT_FALSE(qor_core::has_deep_link());
  // Queueing only stores the link and schedules a task. The route opens when the loop runs, and
  // the link is then used up, unlike one from the variable.
  qor_core::queue_deep_link("items");
  EXPECT_EQ(qor_core::pending_deep_link(), "items");
  loop.run_until_idle();
  EXPECT_EQ(sidebar->current(), "items");
  EXPECT_FALSE(qor_core::has_deep_link());
}

// What a departed piece leaves runs once, in order, after the observer heard the route text
// without that piece; a new tree drops what the old one left.
TEST_F(Navigation, ListenersRunOnceAtTheNextSyncAfterTheObserver) {
  // Registered directly and not through the helper, because the id is needed to take the route out
  // again.
  const qor_core::RouteId id = qor_core::register_route(
      std::make_shared<FakeRoute>("sidebar", Strings{"items"}, 0, journal));
  qor_core::open_route("items");
  qor_core::set_nav_observer(qor::share_fn<void(std::string_view, std::optional<std::string_view>)>(
      [&](std::string_view text, std::optional<std::string_view>) {
        journal.push_back("heard '" + std::string(text) + "'");
      }));
  journal.clear();
  // The route text falls from "items" to empty here, but the observer hears of it only at the
  // sync.
  qor_core::unregister_route(id);
  qor_core::push_nav_listener(qor::share_fn<void()>([&] { journal.push_back("first"); }));
  qor_core::push_nav_listener(qor::share_fn<void()>([&] { journal.push_back("second"); }));
  EXPECT_TRUE(journal.empty()) << "nothing runs before the sync";
  qor_core::sync_nav_state();
  // The second sync finds the same text and an empty listener list, so it adds nothing to the
  // journal.
  qor_core::sync_nav_state();
  EXPECT_EQ(journal, (Strings{"heard ''", "first", "second"}));

  journal.clear();
  qor_core::push_nav_listener(qor::share_fn<void()>([&] { journal.push_back("dropped"); }));
  qor_core::reset_nav();
  qor_core::sync_nav_state();
  EXPECT_TRUE(journal.empty());
  // The observer writes to this fixture's journal, so it is removed before the fixture goes away.
  qor_core::set_nav_observer(nullptr);
}

TEST_F(Navigation, ANewTreeForgetsRoutesButKeepsTheRouteTextHeard) {
  route("sidebar", {"items"}, 0);
  // The sidebar takes "items" and leaves "more" pending, which the route registered after the
  // reset would accept if the segment were still there.
  qor_core::open_route("items/more");
  qor_core::reset_nav();
  EXPECT_EQ(qor_core::nav_state_key(), std::nullopt);
  journal.clear();
  route("fresh", {"more"}, 0);
  EXPECT_TRUE(journal.empty()) << "pending segments went with the old tree";
}

}  // namespace
}  // namespace routes_test
