// The settings stack's routes and the closures that navigate it by text.
#include "qor_piece_settings/settings_route.hpp"

#include <utility>

namespace qor_piece_settings {
namespace {

constexpr std::string_view kAboutText = "about";

}  // namespace

// "about" is reserved: it becomes the route without a page. Other text is taken as a section id
// unchecked, so a section with the id "about" could not be reached by text.
SettingsRoute SettingsRoute::from_text(std::string_view text) {
  if (text == kAboutText) return about();
  return page_route(std::string(text));
}

std::string SettingsRoute::text() const { return page ? *page : std::string(kAboutText); }

SettingsStackRoutes settings_stack_routes(SettingsRouteList routes) {
  SettingsStackRoutes out;
  // An empty string means the root page, as no route is pushed there.
  out.top_text = qor::share_fn<std::string()>([routes] {
    const std::vector<SettingsRouteKey> path = routes.get_untracked();
    return path.empty() ? std::string() : SettingsRoute{path.back()}.text();
  });
  // Does not check that the section exists, so the result is true for any text; an unknown one
  // opens the empty container. The path is read untracked, so a caller inside an effect does not
  // come to depend on it.
  out.push_text = qor::share_fn<bool(std::string_view)>([routes](std::string_view text) {
    std::vector<SettingsRouteKey> path = routes.get_untracked();
    path.push_back(SettingsRoute::from_text(text).page);
    routes.set(std::move(path));
    return true;
  });
  out.path_texts = qor::share_fn<std::vector<std::string>()>([routes] {
    std::vector<std::string> texts;
    for (const SettingsRouteKey& route : routes.get_untracked()) {
      texts.push_back(SettingsRoute{route}.text());
    }
    return texts;
  });
  return out;
}

}  // namespace qor_piece_settings
