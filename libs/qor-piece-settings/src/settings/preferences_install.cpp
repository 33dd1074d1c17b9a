// Installing the settings: the sections of the application and of its providers in order, where
// the settings live, and what is registered with the core (windows, About opener, routes).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor/link_table.hpp"
#include "qor/panic.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "settings/preferences_window.hpp"
#include "settings/settings_state.hpp"

namespace qor_piece_settings {
namespace {

using ProviderList = std::vector<const SettingsProvider*>;

constexpr std::string_view kInstallBeforeRun =
    "qor-piece-settings: Preferences::install() needs the running application: call it in the "
    "content function handed to qor_app::run, not before the run";

// Compares addresses, not names: the same provider arriving from several sources is kept once, at
// the place where it was first seen. Null entries are dropped.
void add_once(ProviderList& list, const SettingsProvider* provider) {
  if (provider == nullptr) return;
  if (std::find(list.begin(), list.end(), provider) == list.end()) list.push_back(provider);
}

bool excluded(const std::vector<std::string>& names, const SettingsProvider& provider) {
  return std::find(names.begin(), names.end(), provider.name) != names.end();
}

// The function sits behind a shared_ptr so that the lambda stays copyable. The same function runs
// again for each root it is given, so it must be able to make a fresh piece every time.
qor_core::WindowContent content_of(qor::UniqueFunction<qor_core::AnyPiece()> make) {
  auto shared = std::make_shared<qor::UniqueFunction<qor_core::AnyPiece()>>(std::move(make));
  return qor::share_fn<void(qor_core::NodeId)>(
      [shared](qor_core::NodeId root) { qor_core::build_any((*shared)(), root); });
}

// The content of a preferences window of its own, whose title follows the settings title (a
// change of language retitles the open window).
qor_core::WindowContent titled_content_of(const SharedPreferences& prefs,
                                          qor::UniqueFunction<qor_core::AnyPiece()> make) {
  auto shared = std::make_shared<qor::UniqueFunction<qor_core::AnyPiece()>>(std::move(make));
  return qor::share_fn<void(qor_core::NodeId)>([prefs, shared](qor_core::NodeId root) {
    qor_core::build_any((*shared)(), root);
    // Watched after the content is built and within the same call, with the root captured so that
    // a new title goes to the window this content was built for.
    qor_reactive::Effect::watch(
        [prefs] { return prefs->title.read(); },
        [root](const std::string& title) { qor_core::set_window_title(root, title); });
  });
}

// Opens "about", "settings" and the visible sections by their ids.
class SettingsOpenRoute final : public qor_core::Route {
 public:
  bool open(std::string_view name) override { return qor_core::settings_route(name); }
  bool back() override { return false; }
  std::string current() override { return {}; }
  bool push(std::string_view segment) override {
    return segment == "settings" && qor_core::open_preferences();
  }
  std::vector<std::string> path() override { return {}; }
  std::uint64_t depth() override { return 0; }
  bool active() override { return true; }
  std::uint64_t level() const override { return 0; }
};

// Takes a visible section's id as a segment pushed after another route's.
class SettingsSectionRoute final : public qor_core::Route {
 public:
  bool open(std::string_view) override { return false; }
  bool back() override { return false; }
  std::string current() override { return {}; }
  bool push(std::string_view segment) override {
    // Looked up on each push, so a later install() is respected. The visibility check comes before
    // open_settings_path() because that function also accepts "about" and longer paths:
    // "general/x" matches no section id and is refused here, leaving it to other routes.
    const SharedPreferences prefs = installed_preferences();
    if (!prefs || prefs->visible_section(segment) == nullptr) return false;
    return open_settings_path(segment);
  }
  std::vector<std::string> path() override { return {}; }
  std::uint64_t depth() override { return 0; }
  bool active() override { return true; }
  std::uint64_t level() const override { return 0; }
};

// Needs prefs->about to be set. The standard page is shown as a dialog; a custom page gets a
// window instead, whose name is read now and captured, and which brings its own Done item where
// several windows are not supported.
void register_about_opener(const SharedPreferences& prefs) {
  const AboutInfo& about = *prefs->about;
  if (!about.custom_page) {
    qor_core::register_about(qor::share_fn<void()>([prefs] { present_about_dialog(prefs); }));
    return;
  }
  std::string name = about.name ? about.name->read_untracked() : application_name();
  const bool standalone = !qor_core::capability_supported(qor_core::Cap::MultiWindow);
  register_settings_about(
      detail::about_window_description(&about), content_of([prefs, name, standalone] {
        return about_window_page(qor_localization_ui::text_key("qor_about_app").arg("app", name),
                                 prefs, standalone);
      }));
}

// Reads the installed settings back and dereferences them, so install() has to store them before
// calling this.
void register_routes() {
  const SharedPreferences prefs = installed_preferences();
  std::vector<qor_core::SettingsSectionRoute> sections;
  for (const SettingsSection& section : prefs->sections) {
    sections.push_back(qor_core::SettingsSectionRoute{section.id, section.visible});
  }
  qor_core::register_settings_sections(
      std::move(sections), qor::share_fn<bool(std::string_view)>(
                               [](std::string_view path) { return open_settings_path(path); }));
  qor_core::register_route(std::make_shared<SettingsOpenRoute>());
  qor_core::register_route(std::make_shared<SettingsSectionRoute>());
}

}  // namespace

namespace detail {

// Size and size-to-content are set just for a settings window of its own; for settings inside the
// main window the description keeps its defaults apart from the title.
qor_core::AppDescription preferences_window_description(const InstalledPreferences& prefs,
                                                        std::pair<double, double> size) {
  qor_core::AppDescription description;
  description.title = prefs.title.read_untracked();
  if (!prefs.in_window) {
    description.width = size.first;
    description.height = size.second;
    description.size_to_content = true;
  }
  return description;
}

}  // namespace detail

bool InstalledPreferences::uses_native_window() const {
  return in_window && !qor_core::capability_supported(qor_core::Cap::AppMenu);
}

// Answers a pointer into `sections`, valid as long as that vector is neither changed nor
// destroyed. A hidden section with the id is passed over like an unknown one.
const SettingsSection* InstalledPreferences::visible_section(std::string_view id) const {
  for (const SettingsSection& section : sections) {
    if (section.id == id && section.is_visible()) return &section;
  }
  return nullptr;
}

// Answers a shared copy, so the settings stay alive for the caller even if a later install()
// replaces them. It is null before the first install().
SharedPreferences installed_preferences() { return *detail::settings_state().installed.borrow(); }

// Keeps the address, so the provider must outlive its use by later installs. Settings that are
// already installed do not change.
void register_settings_provider(const SettingsProvider& provider) {
  add_once(*detail::settings_state().registered_providers.borrow_mut(), &provider);
}

SharedPreferences Preferences::install() && {
  // Where the settings live depends on what the backend supports, known once the run started.
  if (!qor_core::tree_installed()) qor::panic(std::string(kInstallBeforeRun));
  // Collected in the order link table, registered at run time, given to this builder. With
  // own_providers_only_ the first two sources are skipped.
  ProviderList providers;
  if (!own_providers_only_) {
    for (const SettingsProvider* provider : qor::LinkTable<const SettingsProvider*>::records()) {
      add_once(providers, provider);
    }
    // Copied, so the borrow ends with this statement and is not held during the loop.
    const ProviderList registered = *detail::settings_state().registered_providers.borrow();
    for (const SettingsProvider* provider : registered) add_once(providers, provider);
  }
  for (const SettingsProvider* provider : providers_) add_once(providers, provider);
  ProviderList kept;
  for (const SettingsProvider* provider : providers) {
    if (excluded(excluded_providers_, *provider)) continue;
    if (provider->available != nullptr && provider->available()) kept.push_back(provider);
  }

  // The two signals start empty here and are created further down under the root owner. Without a
  // title of its own the window follows settings_window_title() reactively.
  auto installed = std::make_shared<InstalledPreferences>(InstalledPreferences{
      std::move(sections_),
      std::move(about_),
      title_ ? std::move(*title_) : TextSource::reactive([] { return settings_window_title(); }),
      {},
      {},
      false});
  // on_install runs before build, and also for a provider that builds no section. The provider's
  // order replaces whatever order the section set itself.
  for (const SettingsProvider* provider : kept) {
    if (provider->on_install != nullptr) provider->on_install();
    if (provider->build == nullptr) continue;
    SettingsSection section = provider->build();
    section.order = provider->order;
    installed->sections.push_back(std::move(section));
  }
  // Must be stable: the application's sections were put in first, so at equal order they stay
  // ahead of the providers', and providers keep the order in which they were collected.
  std::stable_sort(
      installed->sections.begin(), installed->sections.end(),
      [](const SettingsSection& a, const SettingsSection& b) { return a.order < b.order; });

  bool app_menu_unsupported = false;
  switch (in_window_mode_) {
    case InWindowMode::OwnWindow:
      installed->in_window = false;
      break;
    case InWindowMode::MainWindow:
      installed->in_window = true;
      break;
    // Either missing capability moves the settings in-window. With several windows but no
    // application menu, for example, in_window and app_menu_unsupported are both true, and neither
    // a settings window nor routes are registered below.
    case InWindowMode::Automatic: {
      const bool no_windows = !qor_core::capability_supported(qor_core::Cap::MultiWindow);
      app_menu_unsupported = !qor_core::capability_supported(qor_core::Cap::AppMenu);
      installed->in_window = no_windows || app_menu_unsupported;
      break;
    }
  }
  // MainWindow did not ask about the menu in the switch, so it is asked here. OwnWindow leaves the
  // flag false, as its window is registered either way.
  if (installed->in_window && in_window_mode_ != InWindowMode::Automatic) {
    app_menu_unsupported = !qor_core::capability_supported(qor_core::Cap::AppMenu);
  }

  // Created under the root owner so that the signals outlive whatever owner is current while
  // install() runs.
  qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
    installed->selected_section = qor_reactive::Signal<std::string>::create(std::string());
    installed->route_request = SettingsRouteList::create({});
  });

  const SharedPreferences prefs = installed;
  {
    // Declared before the borrow and so destroyed after it: the replaced settings are released
    // once the state is free again, and their destructors may use it.
    SharedPreferences previous;
    auto slot = detail::settings_state().installed.borrow_mut();
    previous = std::exchange(*slot, prefs);
  }

  std::optional<qor_core::WindowContent> content;
  if (!prefs->in_window) {
    content = titled_content_of(prefs, [prefs] { return preferences_nav(prefs); });
  } else if (!app_menu_unsupported) {
    content = titled_content_of(prefs, [prefs] { return settings_stack(prefs, true); });
  }
  if (content) {
    // The lambda is not mutable, so the content is passed on as const and cannot be moved out.
    // That lets it register the same content again on later calls.
    const auto register_window = [prefs, size = window_size_, content = std::move(*content)] {
      qor_core::register_preferences(detail::preferences_window_description(*prefs, size), content);
    };
    register_window();
    // A window opened after a change of language is titled in that language: the description it
    // opens with is registered again with each new title.
    qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
      qor_reactive::Effect::watch([prefs] { return prefs->title.read(); },
                                  [register_window](const std::string&) { register_window(); });
    });
  }
  if (prefs->about) register_about_opener(prefs);
  // Comes after the settings are stored, which register_routes() depends on. The condition leaves
  // out the same case for which no window content was registered above.
  if (!(prefs->in_window && app_menu_unsupported)) register_routes();
  return prefs;
}

}  // namespace qor_piece_settings
