// The builders of the settings description.
#include "qor_piece_settings/settings_records.hpp"

#include "qor_core/piece_tree_access.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_pieces/sources/text_source.hpp"

namespace qor_piece_settings {

TextSource text_of(qor_localization_ui::LocalizedText text) {
  return qor_pieces::localized_source(std::move(text));
}

// The id is made from the preference's key and not from the title, so it stays the same in every
// language.
SettingsRow SettingsRow::toggle(const qor_part_preferences::TypedPref<bool>& pref,
                                qor_localization_ui::LocalizedText title) {
  return SettingsRow(row_kind::Toggle{qor_part_preferences::typed_pref_bool(pref)},
                     text_of(std::move(title)))
      .id(qor_core::encode_element_key(kPrefIdDecl, pref.key));
}

// Replaces any condition the row had. The capability is asked for whenever the row's visibility
// is, not while the description is being built.
SettingsRow SettingsRow::visible_if_supported(qor_core::Cap capability) && {
  visible =
      qor::share_fn<bool()>([capability] { return qor_core::capability_supported(capability); });
  return std::move(*this);
}

SettingsSection::SettingsSection(std::string id, qor_localization_ui::LocalizedText title)
    : SettingsSection(std::move(id), text_of(std::move(title))) {}

// In the initialisers the names in parentheses are the parameters, which hide the members of the
// same name.
SettingsSection::SettingsSection(std::string id, TextSource title)
    : title(std::move(title)), id(std::move(id)) {}

// The row joins the last group only if that has neither title nor footer; otherwise it opens a new
// plain group. After a titled group, two calls of row() therefore add one group that holds both
// rows.
SettingsSection SettingsSection::row(SettingsRow row) && {
  if (!groups.empty() && !groups.back().title && !groups.back().footer) {
    groups.back().rows.push_back(std::move(row));
  } else {
    groups.push_back(SettingsGroup{{std::move(row)}, std::nullopt, std::nullopt});
  }
  return std::move(*this);
}

AboutInfo AboutInfo::website(std::string address) && {
  // present_about_dialog recognises the website by this very label, so both places must use the
  // same text key.
  links.push_back(
      AboutLink{text_of(qor_localization_ui::text_key("qor_about_website")), std::move(address)});
  return std::move(*this);
}

}  // namespace qor_piece_settings
