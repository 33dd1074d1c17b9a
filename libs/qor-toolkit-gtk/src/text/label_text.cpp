// Label text state: plain or styled, re-rendered from the complete record.
#include "text/label_text.hpp"

#include <memory>

#include "qor/overloaded.hpp"
#include "text/label_record.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor::Overloaded;

// The label's record, made with the defaults on first use.
std::shared_ptr<LabelRecord> record_of(GtkLabel* label) {
  auto& texts = text_records().label_texts;
  if (auto found = texts.lookup(label)) return *found;
  auto record = std::make_shared<LabelRecord>();
  (void)texts.insert(label, record);
  return record;
}

// Renders after every borrow is released: GTK may call back into the backend while it redraws.
// A label leaving styled mode is set even when its text reads the same: its markup (and the
// runs' looks) would otherwise stay.
void render(GtkLabel* label, const LabelRecord& record, const std::string* plain_text) {
  if (!record.text) {
    if (plain_text != nullptr &&
        (gtk_label_get_use_markup(label) || *plain_text != gtk_label_get_text(label))) {
      gtk_label_set_use_markup(label, FALSE);
      gtk_label_set_text(label, plain_text->c_str());
    }
    apply_label_attributes(label, record.style);
    return;
  }
  gtk_label_set_attributes(label, nullptr);
  const std::string markup = label_markup(*record.text, record.runs, record.style);
  gtk_label_set_markup(label, markup.c_str());
}

}  // namespace

LabelStyle label_style_of(const qor_core::LabelTextStyle& text_style,
                          std::optional<qor_core::Rgba> color) {
  LabelStyle style;
  style.color = color;
  style.text_style = text_style.kind;
  style.custom_size = text_style.custom_size;
  style.custom_family = text_style.custom_family;
  style.italic = text_style.italic;
  style.tabular_figures = text_style.tabular_figures;
  style.monospace = text_style.monospace;
  style.weight = text_style.weight;
  return style;
}

void set_label_style(GtkLabel* label, const std::optional<qor_core::LabelTextStyle>& text_style,
                     const qor_core::ColorChange& color) {
  const std::shared_ptr<LabelRecord> record = record_of(label);
  std::optional<qor_core::Rgba> colour = record->style.color;
  std::visit(Overloaded{[](qor_core::KeepColor) {}, [&](qor_core::NoColor) { colour.reset(); },
                        [&](const qor_core::Rgba& given) { colour = given; }},
             color);
  if (text_style) {
    record->style = label_style_of(*text_style, colour);
  } else {
    record->style.color = colour;
  }
  render(label, *record, nullptr);
}

void set_label_text(GtkLabel* label, const std::string& text,
                    const std::vector<qor_core::LabelRun>& runs) {
  const std::shared_ptr<LabelRecord> record = record_of(label);
  if (runs.empty()) {
    record->text.reset();
    record->runs.clear();
  } else {
    record->text = text;
    record->runs = runs;
  }
  render(label, *record, &text);
}

void set_plain_label_text(GtkLabel* label, const std::string& text) {
  bool styled = false;
  (void)text_records().label_texts.update(
      label, [&](const std::shared_ptr<LabelRecord>& record) { styled = record && record->text; });
  if (styled) {
    set_label_text(label, text, {});
    return;
  }
  if (text != gtk_label_get_text(label)) gtk_label_set_text(label, text.c_str());
}

}  // namespace qor_toolkit_gtk
