// Stand-ins for the settings pages, the native preferences panel and the About dialog, which
// come with the settings renderers: each shows an empty container where its content will be.
#include "qor_piece_settings/settings_pages.hpp"

#include <string>

#include "qor_core/app_description.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_reactive/scope.hpp"
#include "settings/preferences_window.hpp"

namespace qor_piece_settings {
namespace {

constexpr std::string_view kAboutWindowKey = "qor.about";
constexpr std::string_view kDefaultAppName = "Qor Loom";

}  // namespace

qor_core::AnyPiece empty_container() {
  return qor_core::box_piece(qor_pieces::vstack(0, qor_pieces::CrossAlignment::Start));
}

qor_core::AnyPiece preferences_nav(const SharedPreferences&) { return empty_container(); }

qor_core::AnyPiece settings_stack(const SharedPreferences&, bool) { return empty_container(); }

namespace detail {

qor_core::AppDescription about_window_description(const AboutInfo* about) {
  std::string name(kDefaultAppName);
  if (about != nullptr && about->name) name = about->name->read_untracked();
  qor_core::AppDescription description;
  description.window_key = std::string(kAboutWindowKey);
  description.title = qor_reactive::untracked([&] {
    return qor_localization_ui::localize(
        qor_localization_ui::text_key("qor_about_app").arg("app", name));
  });
  description.width = 320;
  description.height = 480;
  description.size_to_content = true;
  return description;
}

}  // namespace detail

void present_about_dialog(const SharedPreferences& prefs) {
  const AboutInfo* about = prefs && prefs->about ? &*prefs->about : nullptr;
  qor_core::AppDescription description = detail::about_window_description(about);
  description.auxiliary = true;
  qor_core::open_window(std::move(description),
                        qor::share_fn<void(qor_core::NodeId)>([](qor_core::NodeId root) {
                          qor_core::build_any(empty_container(), root);
                        }));
}

}  // namespace qor_piece_settings
