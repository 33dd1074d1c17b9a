// Each subject folder's per-thread records: all of them live together on one thread, so no two of
// their tables share a name (a second live table of one name panics), and unmounting reaches the
// tables that forget on unmount.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "controls/control_registries.hpp"
#include "images/image_records.hpp"
#include "input/input_records.hpp"
#include "layout/layout_records.hpp"
#include "lists/list_records.hpp"
#include "menus/menu_records.hpp"
#include "motion/motion_records.hpp"
#include "qor_contract/image_sources.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "shell/shell_records.hpp"
#include "structure/structure_records.hpp"
#include "text/label_record.hpp"
#include "vector/canvas_records.hpp"
#include "widgets/leaf_records.hpp"

namespace qor_toolkit_gtk::subject_records_gui_test {
namespace {

void build_every_subjects_records() {
  (void)image_records();
  (void)input_records();
  (void)layout_records();
  (void)list_records();
  (void)menu_records();
  (void)motion_records();
  (void)shell_records();
  (void)structure_records();
  (void)text_records();
  (void)canvas_records();
  (void)leaf_records();
  (void)combobox_registry();
  (void)qor_contract::image_source_registry();
}

TEST(SubjectRecords, EverySubjectsTablesLiveTogetherUnderNamesOfTheirOwn) {
  ASSERT_NO_THROW(build_every_subjects_records());
  const std::vector<std::string> names = qor_contract::live_table_names();
  const std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  for (const char* name :
       {"qor-backend-cover-nodes", "qor-backend-sheet-covers", "qor-backend-list-states",
        "qor-widgets-css-providers", "qor-shell-windows", "qor-contract-image-sources"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
}

TEST(SubjectRecords, ForgettingAWidgetReachesEverySubjectThatForgetsOnUnmount) {
  const auto widget = qor_core::GRef<GtkWidget>::retain(gtk_label_new("x"));
  GtkWidget* w = widget.get();
  (void)input_records().focus_wired.insert(w, qor_contract::Marker{});
  (void)list_records().row_positions.insert(w, 3u);
  (void)layout_records().window_sized_set.insert(w, qor_contract::Marker{});
  (void)structure_records().escape_dismissable.insert(w, qor_contract::Marker{});
  (void)leaf_records().spinners.insert(w, 16);
  // Kept on unmount: the unmount path takes these out itself, in its own order.
  (void)layout_records().cover_nodes.insert(w, 9u);

  qor_contract::forget_widget(w);

  EXPECT_FALSE(input_records().focus_wired.contains(w));
  EXPECT_FALSE(list_records().row_positions.contains(w));
  EXPECT_FALSE(layout_records().window_sized_set.contains(w));
  EXPECT_FALSE(structure_records().escape_dismissable.contains(w));
  EXPECT_FALSE(leaf_records().spinners.contains(w));
  EXPECT_EQ(layout_records().cover_nodes.lookup(w), std::optional<std::uint64_t>(9));
}

}  // namespace
}  // namespace qor_toolkit_gtk::subject_records_gui_test
