// Set-up and root content of the main window.
#include "app_root.hpp"

#include <array>
#include <utility>
#include <vector>

#include "app.hpp"
#include "commands.hpp"
#include "element_ids.hpp"
#include "pages/pages.hpp"
#include "qor_core/menus.hpp"
#include "qor_core/undo_handler.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_piece_settings/general_section.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_pieces/menus/app_menus.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"

namespace qorapp {
namespace {

using model::Section;

// Both this file's titles and the menu's are given as catalog keys, not finished text, so no
// wording is fixed in the code.
qor_pieces::Source<std::string> text(std::string_view key) {
  return qor_pieces::localized_source(qor_localization_ui::text_key(key));
}

// The tags repeat those of app_catalogs(), "en" and "fr". Nothing ties the two lists together, so
// another language needs an entry in both.
constexpr std::array<qor_piece_settings::Language, 2> kLanguages{
    {{"en", "English"}, {"fr", "Français"}}};

}  // namespace

qor_piece_settings::Preferences app_preferences() {
  using qor_piece_settings::SettingsRow;
  using qor_piece_settings::SettingsSection;
  qor_piece_settings::AboutInfo about =
      qor_piece_settings::AboutInfo{}.with_build(std::string(kAppBuild)).website(std::string(kWebsite));
  // The toggle row is keyed by model::kShowDonePref, the same key show_done_pref() reads. Flipping
  // the switch therefore reaches the list filter through the stored preference, with no call from
  // here to the Scene.
  return qor_piece_settings::Preferences{}
      .window_size(560, 640)
      .about(std::move(about))
      .section(qor_piece_settings::general_section(kLanguages))
      .section(SettingsSection("items", qor_localization_ui::text_key("nav_items"))
                   .icon("tab_items")
                   .row(SettingsRow::toggle(model::kShowDonePref,
                                            qor_localization_ui::text_key("show_done"))));
}

// Needs a current reactive owner when called. The Scene comes first because the menus and the undo
// registration below capture copies of it.
RootContent prepare_root_content() {
  const qor_reactive::OwnerKey owner = qor_reactive::current_owner();
  const model::Scene scene = model::Scene::load();
  // loom_nav hands the page functions to the navigation without passing them a Scene, so it is put
  // in the context here, before the navigation is built.
  qor_reactive::provide_context(owner, scene);
  qor_pieces::declare_app_menus(app_menus(scene),
                                qor::share_fn<void(std::vector<qor_core::MenuItem>)>(
                                    [](std::vector<qor_core::MenuItem> menus) {
                                      qor_core::install_menus(std::move(menus));
                                    }));
  auto history = qor_model::UndoHistory::create(100);
  // Once the items are in: loading them is no step to undo.
  scene.when_loaded([store = scene.store, history] { store.register_with_history(*history); });
  // Steps are named by short words such as "push"; the labeler turns them into display text when
  // it is called, so the catalog lookup happens then and not when the step is recorded.
  history->set_labeler(qor::share_fn<std::string(std::string_view)>(&undo_label_for));
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
  return {scene, history};
}

qor_pieces::Nav loom_nav(const model::Scene& scene,
                         const qor_piece_settings::SharedPreferences& prefs) {
  using qor_pieces::NavSection;
  std::vector<std::optional<NavSection>> sections;
  sections.push_back(NavSection(model::section_value(Section::Welcome), std::string())
                         .title_text(text("nav_welcome"))
                         .icon_name("tab_welcome")
                         .page_builder(&pages::welcome_page));
  // The row set is made once, while the section is being described, and the badge closure keeps it
  // alive through its shared pointer. With three items, one of them done, the badge reads "2";
  // with none left open the text is empty.
  sections.push_back(
      NavSection(model::section_value(Section::Items), std::string())
          .title_text(text("nav_items"))
          .icon_name("tab_items")
          .badge_text(qor_pieces::Source<std::string>::reactive(
              [open = model::open_items(scene)] { return model::open_item_badge(*open); }))
          .page_builder(&pages::item_detail_page));
  if (prefs && prefs->uses_native_window()) {
    sections.push_back(NavSection(model::section_value(Section::Settings), std::string())
                           .title_text(prefs->title)
                           .icon_name("tab_settings")
                           .page_builder([prefs] {
                             return qor_piece_settings::settings_stack(prefs, false);
                           }));
  }

  // The Items list stands beside the item's form while Items is open; the gate is open while an
  // item is selected, so a narrow window shows the form over the list then.
  qor_pieces::NavContentList list =
      qor_pieces::NavContentList{}
          .title_text(qor_pieces::Source<std::string>::reactive(
              [scene] { return model::detail_title(scene); }))
          .page_builder(&pages::items_page)
          .show_for(qor::share_fn<bool(const qor_pieces::SectionValue&)>(
              [](const qor_pieces::SectionValue& value) {
                return model::section_of(value) == Section::Items;
              }));
  // The gate is computed from scene.selected instead of being stored beside it, so the two cannot
  // disagree: an id of 7 gives true, an empty selection gives false.
  list.gate =
      qor_reactive::Binding<bool>::from_source(std::make_shared<const qor_reactive::HasValueSource>(
          qor_reactive::Binding<std::optional<std::uint64_t>>::from_signal(scene.selected)));

  // Navigation and Scene share the section signal, so Scene::open(Section::Items) in create_item
  // moves the navigation. The parser turns a text key such as "items" back into its Section, which
  // lets a section be named by its key.
  qor_pieces::Nav nav(scene.section, model::section_key_parser());
  nav.title = text("app_title");
  return std::move(nav)
      .with_sections(std::move(sections))
      .content_list(std::move(list))
      .persist_under("app.section");
}

// The Scene, context, menus and undo history are set up before build() runs, because the sections
// and the list column read the Scene. The history is not needed again here, so only root.scene is
// used.
qor_core::NodeId app_root_content(const qor_piece_settings::SharedPreferences& prefs,
                                  qor_core::NodeId parent) {
  const RootContent root = prepare_root_content();
  return loom_nav(root.scene, prefs).id(ids::nav()).build(parent);
}

// The settings are installed at once, while the Scene is loaded later, when the returned function
// runs. That function holds its own share of the preferences, so they outlive this call; it drops
// the node id that app_root_content returns.
qor_app::ContentFn app_setup() {
  qor_piece_settings::SharedPreferences prefs = app_preferences().install();
  return [prefs](qor_core::NodeId root) { app_root_content(prefs, root); };
}

}  // namespace qorapp
