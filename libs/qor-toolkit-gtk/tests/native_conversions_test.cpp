// Conversions of GIO objects and monitor readings into the backend's values, and the picks and
// copies out of its lists.
#include "conversions/native_conversions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <unordered_map>

#include "conversions/list_selections.hpp"

namespace qor_toolkit_gtk::native_conversions_test {
namespace {

using qor_core::GRef;

// A monitor's id is its connector, or its index in the list when it has none, hence "1" for the
// second. Its name is the description, then the model, then empty; the connector never stands in
// for it. The first reading is the primary one.
TEST(NativeConversions, MonitorIdsNamesAndPrimary) {
  std::vector<MonitorReading> readings(3);
  readings[0].connector = "DP-1";
  readings[0].description = "Desk";
  readings[0].model = "M1";
  readings[0].geometry = {10, 20, 1920, 1080};
  readings[0].scale_factor = 2;
  readings[1].model = "M2";
  readings[2].connector = "HDMI-1";
  const auto monitors = monitor_infos(readings);
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors[0].id, "DP-1");
  EXPECT_EQ(monitors[1].id, "1");
  EXPECT_EQ(monitors[2].id, "HDMI-1");
  EXPECT_EQ(monitors[0].name, "Desk");
  EXPECT_EQ(monitors[1].name, "M2");
  EXPECT_EQ(monitors[2].name, "");
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_FALSE(monitors[1].primary);
  EXPECT_FALSE(monitors[2].primary);
  const MonitorInfo& first = monitors[0];
  EXPECT_EQ((std::array{first.x, first.y, first.width, first.height}),
            (std::array<double, 4>{10, 20, 1920, 1080}));
  // The work area repeats the geometry, and the scale factor of 2 multiplies neither.
  EXPECT_EQ((std::array{first.work_x, first.work_y, first.work_width, first.work_height}),
            (std::array<double, 4>{10, 20, 1920, 1080}));
  EXPECT_EQ(first.scale, 2);
  EXPECT_TRUE(monitor_infos({}).empty());
}

TEST(NativeConversions, FilePathsSkipWhatIsNoLocalFile) {
  // The item type is plain GObject so that the store also accepts the action, which is no file at
  // all.
  const auto store = GRef<GListStore>::adopt(g_list_store_new(G_TYPE_OBJECT));
  const auto local = GRef<GFile>::adopt(g_file_new_for_path("/tmp/a b.txt"));
  const auto remote = GRef<GFile>::adopt(g_file_new_for_uri("qor-remote://host/file"));
  const auto other = GRef<GSimpleAction>::adopt(g_simple_action_new("x", nullptr));
  const auto second = GRef<GFile>::adopt(g_file_new_for_path("/tmp/second"));
  for (gpointer item : {gpointer(local.get()), gpointer(remote.get()), gpointer(other.get()),
                        gpointer(second.get())}) {
    g_list_store_append(store.get(), item);
  }
  auto* model = G_LIST_MODEL(store.get());
  // The two numbers are a start and an end that is not included.
  EXPECT_EQ(selected_file_paths(model, 0, 4),
            (std::vector<std::filesystem::path>{"/tmp/a b.txt", "/tmp/second"}));
  // Positions 1 and 2 hold the remote file and the action, and both are skipped. Were 3 a count,
  // "/tmp/second" would be in the result.
  EXPECT_EQ(selected_file_paths(model, 1, 3), std::vector<std::filesystem::path>{});
  // A range past the model's end fetches nothing there.
  EXPECT_EQ(selected_file_paths(model, 3, 9), std::vector<std::filesystem::path>{"/tmp/second"});

  GFile* files[] = {local.get(), remote.get()};
  // Unlike the paths, the URIs keep the remote file, and the space is percent-escaped.
  EXPECT_EQ(file_uris(files),
            (std::vector<std::string>{"file:///tmp/a%20b.txt", "qor-remote://host/file"}));
  // Each byte that is not valid UTF-8 becomes one replacement character, so two bad bytes give
  // two.
  EXPECT_EQ(paths_as_texts({"/tmp/ok", std::string("/tmp/\xff\xfe")}),
            (std::vector<std::string>{"/tmp/ok", "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD"}));
}

TEST(NativeConversions, MimeTypesAndTextPicks) {
  const char* types[] = {"text/plain", "text/plain", "image/png", nullptr};
  // The array ends at its null entry. Order and duplicates are kept.
  EXPECT_EQ(mime_type_texts(types),
            (std::vector<std::string>{"text/plain", "text/plain", "image/png"}));
  EXPECT_TRUE(mime_type_texts(nullptr).empty());

  std::vector<std::uint8_t> dropped{1, 2, 3};
  const TransferItem item = single_representation("image/png", dropped);
  dropped[0] = 9;  // the representation owns its own copy
  ASSERT_EQ(item.size(), 1u);
  EXPECT_EQ(item[0].mime_type, "image/png");
  ASSERT_NE(item[0].data, nullptr);
  EXPECT_EQ(*item[0].data, (std::vector<std::uint8_t>{1, 2, 3}));

  const std::vector<std::string> texts{"a", "", "b", ""};
  // The result holds views, so the strings behind them must outlive it.
  EXPECT_EQ(non_empty_texts(texts), (std::vector<std::string_view>{"a", "b"}));

  std::vector<std::string> arguments{"app"};
  // Empty and repeated arguments are appended as they are, after what the list already holds.
  append_arguments(arguments, {"x.txt", "", "x.txt"});
  EXPECT_EQ(arguments, (std::vector<std::string>{"app", "x.txt", "", "x.txt"}));

  const std::vector<std::pair<int, std::uint8_t>> tagged{{1, 2}, {2, 0}, {3, 2}};
  // The second value of each pair is the tag; the matching targets come back in their original
  // order.
  EXPECT_EQ(targets_with_tag<int>(tagged, 2), (std::vector<int>{1, 3}));
  EXPECT_TRUE(targets_with_tag<int>(tagged, 7).empty());
}

TEST(ListSelections, PagesAtIndicesSkipsIndicesPastTheEnd) {
  // The pages follow the order of the indices, not of the list. Index 2 is past the end of the two
  // pages but picks 'c' from the three, and 9 is past both.
  const std::vector<std::size_t> indices{2, 0, 9};
  const std::vector<char> two{'a', 'b'};
  const std::vector<char> three{'a', 'b', 'c'};
  EXPECT_EQ(pages_at_indices<char>(indices, two), std::vector<char>{'a'});
  EXPECT_EQ(pages_at_indices<char>(indices, three), (std::vector<char>{'c', 'a'}));
}

// The rows need not be sorted. The search takes the smallest position strictly after the given one
// among the rows the predicate accepts, and returns the fallback position with a null row when
// there is none.
TEST(ListSelections, NextAcceptedRowTakesTheSmallestLaterPosition) {
  // The y value only serves to tell rows apart, above all the two at position 4.
  auto row = [](std::uint32_t position, float y) {
    VisibleListRow r;
    r.position = position;
    r.row.y = y;
    return r;
  };
  const std::vector<VisibleListRow> rows{row(5, 0), row(2, 1), row(4, 2), row(4, 3), row(1, 4)};
  const auto all = [](const VisibleListRow&) { return true; };
  const auto first = next_accepted_row(rows, 2, all, UINT32_MAX);
  ASSERT_NE(first.row, nullptr);
  EXPECT_EQ(first.position, 4u);
  EXPECT_EQ(first.row->row.y, 2);  // the earlier of the two rows at 4
  // Turns down both rows at position 4, which leaves 5 as the next one after 2.
  const auto below_y2 = [](const VisibleListRow& r) { return r.row.y != 2 && r.row.y != 3; };
  EXPECT_EQ(next_accepted_row(rows, 2, below_y2, UINT32_MAX).position, 5u);
  // No row lies after 5, so the fallback 77 comes back.
  const auto none = next_accepted_row(rows, 5, all, 77);
  EXPECT_EQ(none.row, nullptr);
  EXPECT_EQ(none.position, 77u);
}

TEST(ListSelections, RunCopiesDropOnlyTheLinks) {
  qor_core::LabelRun linked;
  linked.start = 1;
  linked.end = 4;
  linked.link = "https://example.org";
  linked.underline = true;
  linked.foreground = qor_core::Rgba{1, 0, 0, 1};
  const std::vector<qor_core::LabelRun> runs{linked, qor_core::LabelRun{}};
  const auto copies = runs_without_links(runs);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_FALSE(copies[0].link.has_value());
  // Comparing whole runs shows that every other compared field survives the copy.
  qor_core::LabelRun expected = linked;
  expected.link.reset();
  EXPECT_EQ(copies[0], expected);
  EXPECT_EQ(runs[0].link, "https://example.org");  // the source keeps its link
}

TEST(ListSelections, LiveItemsAndPrunedWindowsSkipTheDead) {
  const auto alive = GRef<GObject>::adopt(G_OBJECT(g_simple_action_new("alive", nullptr)));
  auto dying = GRef<GObject>::adopt(G_OBJECT(g_simple_action_new("dying", nullptr)));
  std::unordered_map<int, qor_core::GWeak<GObject>> weak;
  weak.emplace(1, qor_core::GWeak<GObject>(alive.get()));
  weak.emplace(2, qor_core::GWeak<GObject>(dying.get()));
  // This was the only strong reference, so the object is finalized here and its weak reference
  // goes empty while its map entry remains.
  dying.reset();
  const auto live = live_list_items(weak);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0], alive);
  EXPECT_EQ(weak.size(), 2u);  // dead references stay in the map

  auto record = std::make_shared<int>(7);
  std::vector<std::pair<qor_core::GWeak<GObject>, std::shared_ptr<int>>> windows;
  windows.emplace_back(qor_core::GWeak<GObject>(alive.get()), std::make_shared<int>(1));
  // A weak reference that never pointed at anything counts as dead too. The vector holds a second
  // reference to the record, so its use count is 2 until the entry is pruned.
  windows.emplace_back(qor_core::GWeak<GObject>(), record);
  prune_dead_windows(windows);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(*windows[0].second, 1);
  EXPECT_EQ(record.use_count(), 1);  // the pruned entry released its record
}

}  // namespace
}  // namespace qor_toolkit_gtk::native_conversions_test
