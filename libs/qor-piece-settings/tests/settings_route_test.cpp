// The settings stack's routes and the closures that read and extend its path.
#include "qor_piece_settings/settings_route.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_test_support.hpp"

namespace qor_piece_settings_test::settings_route_test {
namespace {

using qor_piece_settings::SettingsRoute;

// Only the exact lowercase word becomes the about route. "About" and "about/x" stay page names,
// and so does the empty text. Each case is checked both ways, since a route's text has to parse
// back to the same route.
TEST(SettingsRouteText, AboutIsExactlyTheWordAbout) {
  const struct {
    const char* text;
    SettingsRoute route;
  } cases[] = {
      {"about", SettingsRoute::about()},
      {"About", SettingsRoute::page_route("About")},
      {"about/x", SettingsRoute::page_route("about/x")},
      {"", SettingsRoute::page_route("")},
      {"general", SettingsRoute::page_route("general")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SettingsRoute::from_text(c.text), c.route);
    EXPECT_EQ(c.route.text(), c.text);
  }
}

using SettingsStack = SettingsTest;

TEST_F(SettingsStack, TheRouteClosuresReadAndExtendThePath) {
  const auto path = qor_piece_settings::SettingsRouteList::create({});
  const qor_piece_settings::SettingsStackRoutes routes =
      qor_piece_settings::settings_stack_routes(path);
  // An empty path reads as "" at the top, which is also the text of a page route named "", so
  // path_texts is what shows that the path is empty.
  EXPECT_EQ((*routes.top_text)(), "");
  EXPECT_TRUE((*routes.path_texts)().empty());

  EXPECT_TRUE((*routes.push_text)("general"));
  EXPECT_TRUE((*routes.push_text)("about"));
  EXPECT_EQ((*routes.top_text)(), "about");
  EXPECT_TRUE((*routes.push_text)("About"));
  // The about route is stored as a key without a value and pages as their names. Pushing
  // "general", "about", "About" therefore gives "general", nullopt, "About", and path_texts turns
  // nullopt back into "about".
  EXPECT_EQ(path.get_untracked(),
            (std::vector<qor_piece_settings::SettingsRouteKey>{"general", std::nullopt, "About"}));
  EXPECT_EQ((*routes.path_texts)(), (std::vector<std::string>{"general", "about", "About"}));
  EXPECT_EQ((*routes.top_text)(), "About");
}

}  // namespace
}  // namespace qor_piece_settings_test::settings_route_test
