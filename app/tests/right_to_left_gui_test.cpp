// Loom in a right-to-left language, read off the real widgets: the window and the item form's
// rows are mirrored together (each label stands right of its field), whether the language is
// asked for as the program starts, stored in the preferences, or picked while it runs; and a
// pick of a left-to-right language turns them back.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "app_root.hpp"
#include "element_ids.hpp"
#include "loom_window_fixture.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_part_preferences/typed_prefs.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::right_to_left_gui_test {
namespace {

using namespace std::chrono_literals;
using test_support::element_widget;
using test_support::widgets_of_type;

// How Arabic is chosen.
enum class Choice { AskedAtStart, StoredInPreferences, PickedWhileRunning };

struct ChoiceCase {
  std::string_view way;
  Choice choice;
  friend void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.way; }
};

// The form's rows: the key of the label's text and the field's element id.
struct FormRowIds {
  std::string_view label_key;
  const qor_core::ElementIdDecl& (*field)();
};
const FormRowIds kRows[] = {{"field_name", &ids::field_name},
                            {"field_done", &ids::field_done},
                            {"field_kind", &ids::field_kind},
                            {"field_tint", &ids::field_tint}};

std::optional<graphene_rect_t> bounds_in(GtkWidget* widget, GtkWidget* window) {
  graphene_rect_t bounds;
  if (widget == nullptr || !gtk_widget_get_mapped(widget) ||
      !gtk_widget_compute_bounds(widget, window, &bounds) || bounds.size.width < 1.0) {
    return std::nullopt;
  }
  return bounds;
}

// The shown label with the text, on the field's line.
GtkWidget* label_beside(GtkWidget* window, const std::string& text, const graphene_rect_t& field) {
  for (GtkWidget* label : widgets_of_type(window, GTK_TYPE_LABEL)) {
    if (gtk_label_get_text(GTK_LABEL(label)) != text) continue;
    const std::optional<graphene_rect_t> at = bounds_in(label, window);
    if (!at) continue;
    const double middle = at->origin.y + at->size.height / 2.0;
    if (middle >= field.origin.y && middle <= field.origin.y + field.size.height) return label;
  }
  return nullptr;
}

class RightToLeft : public test_support::LoomWindowTest,
                    public testing::WithParamInterface<ChoiceCase> {
 protected:
  RightToLeft() : LoomWindowTest("dev.qor.loom.RightToLeftTest") {
    if (GetParam().choice == Choice::AskedAtStart) {
      locale_variable_ = "ar";
    } else {
      locale_variable_.reset();
    }
  }

  void SetUp() override {
    // Chosen in Settings ▸ Language by an earlier run.
    if (GetParam().choice == Choice::StoredInPreferences) stored_.emplace("ar");
    LoomWindowTest::SetUp();
    if (stored_) {
      ASSERT_TRUE(
          qor_part_preferences::prefs_set(qor_part_preferences::kLanguagePref.key, *stored_));
    }
    ASSERT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey,
                                                R"json([[1,"milk",false,"Note","Blue"]])json"));
    // As Loom starts: its settings installed (which apply the stored language), its window shown
    // with an item's form.
    prefs_ = qor_reactive::with_owner(owner_, [] { return app_preferences().install(); });
    gtk_window_set_default_size(GTK_WINDOW(main_.window), 960, 640);
    content_ = show_items(1);
    qor_reactive::drain_effects();
  }

  // Picks the language as the Language row does: its preference changes.
  static void pick(std::string_view code) {
    qor_part_preferences::typed_pref_locale(qor_part_preferences::kLanguagePref)
        .set(std::string(code));
    qor_reactive::drain_effects();
  }

  // Whether every row of the form stands in the direction: in right-to-left, its label right of
  // its field; in left-to-right, left of it. The window's own widgets are to agree.
  testing::AssertionResult rows_laid_out(bool rtl) const {
    std::ostringstream seen;
    GtkWidget* window = GTK_WIDGET(main_.window);
    const GtkTextDirection expected = rtl ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR;
    if (gtk_widget_get_direction(window) != expected) seen << " the window is not mirrored so;";
    for (const FormRowIds& row : kRows) {
      const std::string text = qor_localization::tr(row.label_key);
      const std::optional<graphene_rect_t> field = bounds_in(element_widget(row.field()), window);
      if (!field) {
        seen << " " << text << ": no field shown;";
        continue;
      }
      const std::optional<graphene_rect_t> label =
          bounds_in(label_beside(window, text, *field), window);
      if (!label) {
        seen << " " << text << ": no label beside the field;";
        continue;
      }
      const double label_right = label->origin.x + label->size.width;
      const double field_right = field->origin.x + field->size.width;
      const bool right_of = label->origin.x >= field_right - 0.5;
      const bool left_of = label_right <= field->origin.x + 0.5;
      if (rtl ? !right_of : !left_of) {
        seen << " " << text << ": label " << label->origin.x << ".." << label_right << ", field "
             << field->origin.x << ".." << field_right << ";";
      }
    }
    if (!seen.str().empty()) return testing::AssertionFailure() << seen.str();
    return testing::AssertionSuccess();
  }
  bool laid_out_within(bool rtl) const {
    return qor_testing::pump_until(
        [&] {
          qor_reactive::drain_effects();
          return rows_laid_out(rtl);
        },
        5s);
  }

  std::optional<std::string> stored_;
  qor_piece_settings::SharedPreferences prefs_;
  std::optional<RootContent> content_;
};

TEST_P(RightToLeft, TheFormsRowsAreMirroredWithTheWindow) {
  if (GetParam().choice == Choice::PickedWhileRunning) {
    EXPECT_TRUE(laid_out_within(false)) << rows_laid_out(false).message();
    pick("ar");
  }
  EXPECT_TRUE(laid_out_within(true)) << rows_laid_out(true).message();
  // A left-to-right language picked while it runs turns everything back.
  pick("fr");
  EXPECT_TRUE(laid_out_within(false)) << rows_laid_out(false).message();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RightToLeft,
    testing::Values(ChoiceCase{"AskedAtStart", Choice::AskedAtStart},
                    ChoiceCase{"StoredInPreferences", Choice::StoredInPreferences},
                    ChoiceCase{"PickedWhileRunning", Choice::PickedWhileRunning}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.way); });

}  // namespace
}  // namespace qorapp::right_to_left_gui_test
