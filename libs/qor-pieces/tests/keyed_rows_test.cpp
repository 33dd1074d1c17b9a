/*
 * Checks the row sources behind keyed lists: rows with keys of their own, rows that are record ids
 * of a store, and the helpers that work on positions in them. A source takes its rows in
 * refresh(), and keys, cells and lookups then work on what that call took. A cell is a set of
 * signals for one row; rebind_at() writes another row into the same signals, and a position past
 * the end leaves them alone. Several checks compare the reactive nodes' changed_at values to see
 * the order of writes, or that no write was signalled. The last test covers closures over a
 * selected section and over a stored callback.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "list_test_support.hpp"
#include "qor_pieces/structure/keyed_rows.hpp"
#include "qor_pieces/structure/row_collections.hpp"
#include "qor_pieces/structure/row_navigation.hpp"
#include "qor_pieces/structure/store_rows.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::keyed_rows_test {
namespace {

using qor_pieces::KeyedRows;
using qor_pieces::StoreRows;

struct Entry {
  // The row's identity: text_rows() hands this field to the source as the key. Two entries may
  // share it.
  std::string key;
  int value = 0;
};
using TextRows = KeyedRows<Entry, std::string>;

class RowSources : public ListTest {
 protected:
  // The source's closure and rows_now share one vector, so a test can change the rows after the
  // source is made. The closure returns a copy, and the source sees a change only at its next
  // refresh(). A second call points rows_now at the newer source's vector.
  std::shared_ptr<TextRows> text_rows(std::vector<Entry> entries) {
    auto current = std::make_shared<std::vector<Entry>>(std::move(entries));
    rows_now = current;
    return TextRows::of([current] { return *current; }, [](const Entry& e) { return e.key; });
  }
  std::shared_ptr<std::vector<Entry>> rows_now;
};

TEST_F(RowSources, RowKeysAreSipHashOfTheKeysStandardBytes) {
  // The expected numbers are written out rather than computed, so any change to the hash or to the
  // bytes fed into it fails here.
  EXPECT_EQ(qor_pieces::row_key_of(std::string_view("")), 3476900567878811119ULL);
  EXPECT_EQ(qor_pieces::row_key_of(std::string_view("items")), 9772543876517648073ULL);
  EXPECT_EQ(qor_pieces::row_key_of(std::uint64_t{7}), 7364705619221056123ULL);

  auto rows = text_rows({{"a", 1}, {"a", 2}, {"", 3}});
  const std::vector<std::uint64_t> keys = rows->refresh();
  ASSERT_EQ(keys.size(), 3U);
  EXPECT_EQ(keys[0], keys[1]);  // duplicates are kept, with the same key
  EXPECT_EQ(keys[2], 3476900567878811119ULL);
  EXPECT_EQ(rows->keys(), keys);

  // An integer key goes through the same hash as row_key_of, so the row 7 gets the number checked
  // above for std::uint64_t{7}.
  auto numbers = KeyedRows<std::uint64_t, std::uint64_t>::of(
      [] { return std::vector<std::uint64_t>{7}; }, [](std::uint64_t n) { return n; });
  EXPECT_EQ(numbers->refresh(), (std::vector<std::uint64_t>{7364705619221056123ULL}));
}

TEST_F(RowSources, RowSignalsAndRebindStopAtTheEndAndWriteTheKeyFirst) {
  auto empty = text_rows({});
  EXPECT_TRUE(empty->refresh().empty());
  EXPECT_FALSE(empty->row_signals_at(0).has_value());

  auto rows = text_rows({{"a", 1}, {"b", 2}});
  rows->refresh();
  // Two rows have positions 0 and 1, so 2 is the first position without a cell.
  EXPECT_FALSE(rows->row_signals_at(2).has_value());
  auto cell = rows->row_signals_at(1);
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(cell->key.get_untracked(), "b");
  EXPECT_EQ(cell->row.get_untracked().value, 2);

  // The cell made for row 1 now shows row 0 through the same signals, so whatever reads them
  // follows without being built again.
  rows->rebind_at(*cell, 0);
  EXPECT_EQ(cell->key.get_untracked(), "a");
  EXPECT_EQ(cell->row.get_untracked().value, 1);
  const auto key_changed = qor_reactive::node_info(cell->key.key)->changed_at;
  const auto row_changed = qor_reactive::node_info(cell->row.key)->changed_at;
  // A smaller changed_at means an earlier write. The key has to come first, so that the row signal
  // never announces a new row while the key is still the old one.
  EXPECT_LT(key_changed, row_changed);

  // The rows shrank after the cell was scheduled: its signals keep their values.
  *rows_now = {{"c", 3}};
  // One row is left, so position 1 no longer exists and the rebind must write nothing. Without
  // this refresh the source would still hold the two old rows.
  rows->refresh();
  rows->rebind_at(*cell, 1);
  EXPECT_EQ(cell->key.get_untracked(), "a");
  EXPECT_EQ(qor_reactive::node_info(cell->row.key)->changed_at, row_changed);
}

TEST_F(RowSources, MoveIdMovesOneIdWhenBothPositionsExist) {
  struct Case {
    std::size_t from, to;
    std::vector<std::uint64_t> expected;
  };
  // The id is taken out and put back at its new position: moving 0 to 2 turns 10, 20, 30 into 20,
  // 30, 10. Position 3 does not exist among three ids, so that move changes nothing.
  const std::vector<Case> cases = {
      {0, 2, {20, 30, 10}}, {2, 0, {30, 10, 20}}, {1, 1, {10, 20, 30}}, {3, 0, {10, 20, 30}}};
  for (const Case& c : cases) {
    // The ids come from the closure, so the store can stay empty. For store rows, keys() gives the
    // ids themselves and not hashes of them.
    auto rows = StoreRows::filtered(ItemStore::create(), [] {
      return std::vector<std::uint64_t>{10, 20, 30};
    });
    rows->refresh();
    rows->move_id(c.from, c.to);
    EXPECT_EQ(rows->keys(), c.expected) << c.from << " -> " << c.to;
  }
}

TEST_F(RowSources, StoreRowsFollowTheStoreAndKeepACellPastTheEnd) {
  ItemStore store = store_of({10, 20, 30});
  auto rows = StoreRows::all(store);
  EXPECT_EQ(rows->refresh(), (std::vector<std::uint64_t>{10, 20, 30}));
  auto cell = rows->row_signals_at(1);
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(cell->id.get_untracked(), 20U);
  // Position 5 is past the three rows, so the cell keeps showing record 20.
  rows->rebind_at(*cell, 5);
  EXPECT_EQ(cell->id.get_untracked(), 20U);
  rows->rebind_at(*cell, 2);
  EXPECT_EQ(cell->id.get_untracked(), 30U);
  // Rebinding to the record the cell shows already signals nothing; to another record it does.
  const auto changed = qor_reactive::node_info(cell->id.key)->changed_at;
  rows->rebind_at(*cell, 2);
  EXPECT_EQ(qor_reactive::node_info(cell->id.key)->changed_at, changed);
  rows->rebind_at(*cell, 0);
  EXPECT_EQ(cell->id.get_untracked(), 10U);
  EXPECT_GT(qor_reactive::node_info(cell->id.key)->changed_at, changed);

  // Position 5 has no row and is skipped. The others keep the order asked for, repeats included:
  // 0, 2, 0 gives the ids 10, 30, 10.
  const std::vector<std::uint64_t> positions{5, 0, 2, 0};
  const auto refs = qor_pieces::record_refs_at_positions(*rows, positions);
  ASSERT_EQ(refs.size(), 3U);
  EXPECT_EQ(refs[0].id, 10U);
  EXPECT_EQ(refs[1].id, 30U);
  EXPECT_EQ(refs[2].id, 10U);
  EXPECT_EQ(refs[0].key, store.record_key(10));

  auto empty = StoreRows::all(ItemStore::create());
  empty->refresh();
  EXPECT_TRUE(qor_pieces::record_refs_at_positions(*empty, positions).empty());
}

TEST_F(RowSources, CollectionOperationsKeepOrderAndSkipWhatIsGone) {
  auto rows = text_rows({{"a", 1}, {"b", 2}, {"c", 3}});
  rows->refresh();
  // Only positions 0 to 2 exist, so 5 and 7 drop out and the repeated 0 gives "a" twice.
  const std::vector<std::uint64_t> wanted{5, 0, 7, 0};
  EXPECT_EQ(qor_pieces::keys_at_positions(*rows, wanted), (std::vector<std::string>{"a", "a"}));

  const std::vector<std::uint64_t> keys{4, 5, 6};
  // The predicate of positions_in_set picks keys to leave out, not keys to keep. With never, a set
  // of all three keys gives all three positions.
  auto never = [](std::uint64_t) { return false; };
  EXPECT_TRUE(qor_pieces::positions_in_set(keys, {}, [](std::uint64_t) { return true; }).empty());
  EXPECT_EQ(qor_pieces::positions_in_set(keys, {4, 5, 6}, never),
            (std::vector<std::uint64_t>{0, 1, 2}));
  // Key 4 is in the set and stays, at position 0. Key 5 is not in the set, and key 6 is in it but
  // is left out by the predicate.
  EXPECT_EQ(qor_pieces::positions_in_set(keys, {6, 4}, [](std::uint64_t k) { return k == 6; }),
            (std::vector<std::uint64_t>{0}));

  // The range is half open: 2 to 6 means 2, 3, 4, 5. An exception outside it, such as 9, removes
  // nothing.
  EXPECT_EQ(qor_pieces::positions_except(2, 6, 4), (std::vector<std::uint64_t>{2, 3, 5}));
  EXPECT_EQ(qor_pieces::positions_except(2, 6, 9), (std::vector<std::uint64_t>{2, 3, 4, 5}));
  EXPECT_EQ(qor_pieces::changed_positions(0, 5, [](std::uint64_t p) { return p % 2 == 1; }),
            (std::vector<std::uint64_t>{1, 3}));

  // Of the classes used here, header_flags marks only 2, while section_flags marks both 2 and 1.
  const std::vector<int> sections{0, 2, 1};
  auto classify = [](int s) { return static_cast<std::uint8_t>(s); };
  EXPECT_EQ(qor_pieces::header_flags<int>(sections, classify),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ(qor_pieces::section_flags<int>(sections, classify),
            (std::vector<bool>{false, true, true}));

  // The entries are optional so that each can be moved out of its slot. The order 2, 0, 1 uses
  // every slot once, and asking for position 0 again afterwards panics.
  std::vector<std::optional<std::string>> entries{"x", "y", "z"};
  const std::vector<std::uint64_t> order{2, 0, 1};
  EXPECT_EQ(qor_pieces::take_by_positions(entries, order),
            (std::vector<std::string>{"z", "x", "y"}));
  const std::vector<std::uint64_t> again{0};
  EXPECT_THROW(qor_pieces::take_by_positions(entries, again), qor::Panic);
}

}  // namespace
}  // namespace qor_pieces_test::keyed_rows_test

namespace qor_pieces_test::keyed_rows_test {
namespace {

TEST_F(RowSources, NavigationClosuresFollowTheSelectedSectionAndResetWithFalse) {
  enum class Section : std::uint8_t { Welcome, Items, Settings };
  auto selected = qor_reactive::Signal<Section>::create(Section::Welcome);
  auto key = qor::share_fn<std::string(const Section&)>([](const Section& s) -> std::string {
    switch (s) {
      case Section::Welcome:
        return "welcome";
      case Section::Items:
        return "items";
      case Section::Settings:
        return "settings";
    }
    // The switch returns for each of the three sections. This return covers an enum value outside
    // them, so that control never runs off the end of the function.
    return {};
  });
  // The closure reads the selection at each call, so this one closure gives a new answer after
  // every set().
  const auto is_items = qor_pieces::section_is_selected(selected, key, "items");
  EXPECT_FALSE((*is_items)());
  selected.set(Section::Items);
  EXPECT_TRUE((*is_items)());
  selected.set(Section::Settings);
  EXPECT_FALSE((*is_items)());

  std::vector<bool> flags;
  // The callback holds flags by reference, so flags is declared before it. The closure from
  // reset_callback takes no argument and passes false to the stored callback.
  auto stored = qor_reactive::Signal<qor::SharedFn<void(bool)>>::create(
      qor::share_fn<void(bool)>([&](bool flag) { flags.push_back(flag); }));
  (*qor_pieces::reset_callback(stored))();
  EXPECT_EQ(flags, (std::vector<bool>{false}));
}

}  // namespace
}  // namespace qor_pieces_test::keyed_rows_test
