/*
 * Checks lookups by kind name and the merging of accessibility records. Names go through
 * native_kind_of and has_height_for_width, which need no tree. Merging changes the record in
 * place, so later steps of a merge test build on what earlier patches left there.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "qor_core/accessibility.hpp"
#include "qor_core/native_kind.hpp"

namespace qor_core::native_kind_test {
namespace {

TEST(NativeKind, NamesMatchWholeAndExactly) {
  // The last six rows are near misses: a capital letter, an empty name, a bare prefix, a trailing
  // space, a longer word and a piece kind. Matching by prefix or without regard to case would fail
  // here.
  const struct {
    std::string_view name;
    NativeKind kind;
  } cases[] = {
      {"qor.container", NativeKind::Container},
      {"qor.label", NativeKind::Label},
      {"qor.image", NativeKind::Image},
      {"qor.cover", NativeKind::Cover},
      {"qor.split", NativeKind::Split},
      {"qor.split_pane", NativeKind::SplitPane},
      {"qor.inspector_pane", NativeKind::InspectorPane},
      {"qor.list_item", NativeKind::ListItem},
      {"qor.list_cell", NativeKind::ListCell},
      {"qor.Label", NativeKind::Other},
      {"", NativeKind::Other},
      {"qor.", NativeKind::Other},
      {"qor.label ", NativeKind::Other},
      {"qor.labels", NativeKind::Other},
      {"qor.piece.stepper", NativeKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(native_kind_of(c.name), c.kind) << c.name;
  // The index of a name is also the value of its enumerator, so moving an entry in only one of the
  // two lists fails here.
  for (std::size_t i = 0; i < kNativeKindNames.size(); ++i) {
    EXPECT_EQ(native_kind_of(kNativeKindNames[i]), static_cast<NativeKind>(i));
  }
}

TEST(NativeKind, HeightForWidth) {
  // qor.piece.stepper maps to NativeKind::Other above but still answers true, so this answer can't
  // be reduced to a list of known native kinds.
  for (std::string_view name : {"qor.label", "qor.button", "qor.text_field", "qor.text_area",
                                "qor.picker", "qor.tree", "qor.list_item", "qor.piece.stepper"}) {
    EXPECT_TRUE(has_height_for_width(name)) << name;
  }
  for (std::string_view name : {"qor.container", "qor.image", "qor.canvas", "qor.list"}) {
    EXPECT_FALSE(has_height_for_width(name)) << name;
  }
}

TEST(AccessibilityMerge, PatchFieldsReplaceAbsentFieldsKeep) {
  AccessibilityInfo record;
  record.label = "Name";
  record.selected = SelectedState::Selected;
  AccessibilityInfo patch;
  patch.description = "Details";
  merge_accessibility(record, patch);
  EXPECT_EQ(record.label, "Name");
  EXPECT_EQ(record.description, "Details");
  // A patch without a selected state leaves it.
  EXPECT_EQ(record.selected, SelectedState::Selected);

  // NotSelected is a value of its own, different from an absent state, which is what lets a patch
  // take a selection back.
  AccessibilityInfo deselect;
  deselect.selected = SelectedState::NotSelected;
  merge_accessibility(record, deselect);
  EXPECT_EQ(record.selected, SelectedState::NotSelected);
}

TEST(AccessibilityMerge, FlagsStaySetAndRoleMovesWithItsLevel) {
  AccessibilityInfo record;
  record.hidden = true;
  record.role = AccessibilityRole::Heading;
  record.heading_level = 2;
  AccessibilityInfo patch;
  // The patch doesn't set hidden, and the record's true survives: an unset flag in a patch doesn't
  // clear one that is already set.
  patch.second_flag = true;
  merge_accessibility(record, patch);
  EXPECT_TRUE(record.hidden);
  EXPECT_TRUE(record.second_flag);
  EXPECT_EQ(record.role, AccessibilityRole::Heading);
  EXPECT_EQ(record.heading_level, 2);  // no role in the patch: level untouched

  AccessibilityInfo role;
  // A patch with a role brings its own level along. Button leaves heading_level at its default, so
  // the 2 from the heading becomes 0 instead of staying on a button.
  role.role = AccessibilityRole::Button;
  merge_accessibility(record, role);
  EXPECT_EQ(record.role, AccessibilityRole::Button);
  EXPECT_EQ(record.heading_level, 0);
}

}  // namespace
}  // namespace qor_core::native_kind_test
