// The rows of a query against plain vectors over long random sequences: the bit per record and
// its block counts against a vector of flags, the search index against a plain search of a list
// of entries, and the rows of a query or a search against the store's records filtered by a
// plain loop after every batch of edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "list_test_support.hpp"
#include "qor_pieces/structure/search_index.hpp"
#include "qor_pieces/structure/store_rows.hpp"
#include "qor_pieces/structure/visible_rows.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::query_rows_test {
namespace {

using qor_pieces::search_accepts;
using qor_pieces::SearchEntry;
using qor_pieces::SearchIndex;
using qor_pieces::SearchQuery;
using qor_pieces::StoreRows;
using qor_pieces::VisibleRows;
using Ids = std::vector<std::uint64_t>;

std::size_t pick(std::mt19937& random, std::size_t below) {
  return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
}

// Every position's flag and rank, every shown index, and a copy built record by record.
void expect_same(const VisibleRows& rows, const std::vector<bool>& model, int step) {
  ASSERT_EQ(rows.size(), model.size()) << "step " << step;
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(rows.is_shown(i), model[i]) << "step " << step << " position " << i;
    ASSERT_EQ(rows.rank(i), shown.size()) << "step " << step << " position " << i;
    if (model[i]) shown.push_back(i);
  }
  ASSERT_EQ(rows.rank(model.size()), shown.size()) << "step " << step;
  ASSERT_EQ(rows.shown(), shown.size()) << "step " << step;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    ASSERT_EQ(rows.select(k), shown[k]) << "step " << step << " index " << k;
  }
  std::vector<std::size_t> visited;
  rows.for_each_shown([&](std::size_t position) { visited.push_back(position); });
  ASSERT_EQ(visited, shown) << "step " << step;
  VisibleRows copy;
  for (bool flag : model) copy.push_back(flag);
  ASSERT_TRUE(copy == rows) << "step " << step;
}

TEST(VisibleRows, MatchesAVectorOfFlagsOverRandomEdits) {
  enum class Edit : std::uint8_t { Insert, Erase, Set, Rebuild };
  std::mt19937 random(4747);
  VisibleRows rows;
  std::vector<bool> model;
  for (int step = 0; step < 20000; ++step) {
    // Grows to a few thousand records (several blocks, which split), then shrinks to a few
    // (which join), twice.
    const bool growing = (step / 5000) % 2 == 0;
    const std::size_t roll = pick(random, 100);
    Edit edit = roll < (growing ? 60 : 25) ? Edit::Insert
                : roll < 75                ? Edit::Erase
                : roll < 99                ? Edit::Set
                                           : Edit::Rebuild;
    if (model.empty() && edit != Edit::Rebuild) edit = Edit::Insert;
    // Runs of hidden records leave whole words and blocks without a shown one.
    const bool flag = pick(random, 8) < (step % 3000 < 1500 ? 1 : 6);
    switch (edit) {
      case Edit::Insert: {
        // Past the end included: that appends.
        const std::size_t position = pick(random, model.size() + 3);
        rows.insert(position, flag);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(position, model.size())),
                     flag);
        break;
      }
      case Edit::Erase: {
        const std::size_t position = pick(random, model.size());
        ASSERT_EQ(rows.erase(position), model[position]) << "step " << step;
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
        break;
      }
      case Edit::Set: {
        const std::size_t position = pick(random, model.size());
        ASSERT_EQ(rows.set(position, flag), model[position]) << "step " << step;
        model[position] = flag;
        break;
      }
      case Edit::Rebuild: {
        rows.clear();
        for (bool f : model) rows.push_back(f);
        break;
      }
    }
    if (step % 97 == 0 || model.size() < 40) expect_same(rows, model, step);
  }
  expect_same(rows, model, -1);
}

TEST(VisibleRows, EqualityIgnoresHowTheBlocksAreCut) {
  VisibleRows appended;
  VisibleRows inserted;
  for (std::size_t i = 0; i < 3000; ++i) appended.push_back(i % 3 == 0);
  // Inserting at the front splits blocks at other places than a full read fills them.
  for (std::size_t i = 3000; i-- > 0;) inserted.insert(0, i % 3 == 0);
  EXPECT_TRUE(appended == inserted);
  inserted.set(2999, !inserted.is_shown(2999));
  EXPECT_FALSE(appended == inserted);
  EXPECT_FALSE(appended == VisibleRows());
}

// The search index against a plain list of entries over long random edits, under every query
// of a table. Texts from a two-letter alphabet make hits that run across two neighbours' texts,
// which match neither; a record with no entry matches nothing, not even an empty needle.
TEST(SearchIndex, MatchesAPlainSearchOverRandomEdits) {
  enum class Edit : std::uint8_t { Insert, Erase, Set, Move, Rebuild };
  const std::vector<SearchQuery> queries = {{"", 0},   {"", 1},     {"a", 0},   {"ab", 0},
                                            {"ba", 1}, {"aab", 0},  {"bbb", 2}, {"é", 0},
                                            {"aé", 3}, {"abab", 0}, {"z", 0}};
  std::mt19937 random(79);
  SearchIndex index;
  std::vector<std::optional<SearchEntry>> model;
  auto entry = [&]() -> std::optional<SearchEntry> {
    if (pick(random, 25) == 0) return std::nullopt;
    std::string text;
    for (std::size_t n = pick(random, 5); n > 0; --n) {
      text += pick(random, 6) == 0 ? "é" : pick(random, 2) == 0 ? "a" : "b";
    }
    return SearchEntry{std::move(text), static_cast<std::uint32_t>(pick(random, 4))};
  };
  auto pointer = [](const std::optional<SearchEntry>& e) { return e ? &*e : nullptr; };
  auto check = [&](int step) {
    ASSERT_EQ(index.size(), model.size()) << "step " << step;
    for (const SearchQuery& query : queries) {
      VisibleRows got;
      index.accepted(query, got);
      std::vector<bool> want;
      for (const auto& e : model) want.push_back(e && search_accepts(query, *e));
      expect_same(got, want, step);
    }
  };
  for (int step = 0; step < 12000; ++step) {
    // Grows to a few thousand records (blocks split), then shrinks to a few (blocks join).
    const bool growing = step < 6000;
    const std::size_t roll = pick(random, 100);
    Edit edit = roll < (growing ? 55 : 20) ? Edit::Insert
                : roll < 70                ? Edit::Erase
                : roll < 85                ? Edit::Set
                : roll < 99                ? Edit::Move
                                           : Edit::Rebuild;
    if (model.empty()) edit = Edit::Insert;
    switch (edit) {
      case Edit::Insert: {
        // Past the end included: that appends.
        const std::size_t position = pick(random, model.size() + 3);
        std::optional<SearchEntry> e = entry();
        index.insert(position, pointer(e));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(position, model.size())),
                     std::move(e));
        break;
      }
      case Edit::Erase: {
        const std::size_t position = pick(random, model.size());
        index.erase(position);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
        break;
      }
      case Edit::Set: {
        const std::size_t position = pick(random, model.size());
        model[position] = entry();
        index.set(position, pointer(model[position]));
        break;
      }
      case Edit::Move: {
        const std::size_t from = pick(random, model.size());
        const std::size_t to = pick(random, model.size());
        index.move(from, to);
        std::optional<SearchEntry> moved = std::move(model[from]);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
        break;
      }
      case Edit::Rebuild:
        index.clear();
        for (const auto& e : model) index.push_back(pointer(e));
        break;
    }
    if (step % 97 == 0 || model.size() < 40) check(step);
  }
  check(-1);
}

// Which items the query shows: none marked done while `hide_done`, none whose id is a multiple
// of `modulus` (when not 0), and none whose title does not hold `needle`.
struct Query {
  bool hide_done = false;
  std::uint64_t modulus = 0;
  std::string needle;
  friend bool operator==(const Query&, const Query&) = default;
};
bool accepts(const Query& q, const Item& item) {
  return !(q.hide_done && item.done) && !(q.modulus != 0 && item.id % q.modulus == 0) &&
         item.title.find(q.needle) != std::string::npos;
}
constexpr std::uint32_t kDoneMark = 1;

class QueryRows : public ListTest {
 protected:
  std::shared_ptr<StoreRows> query_rows(const ItemStore& store) {
    return StoreRows::matching(
        store, [query = query] { return query.get(); },
        [this](const Query& q, const Item& item) {
          ++*tests;
          return accepts(q, item);
        });
  }
  // The same rows through a search index: the title and the done mark (no modulus).
  std::shared_ptr<StoreRows> search_rows(const ItemStore& store) {
    return StoreRows::searching(
        store,
        [query = query] {
          const Query q = query.get();
          return SearchQuery{q.needle, q.hide_done ? kDoneMark : 0};
        },
        [this](const Item& item) {
          ++*tests;
          return SearchEntry{item.title, item.done ? kDoneMark : 0};
        });
  }
  void follow_random_edits(bool search);

  qor_reactive::Signal<Query> query = qor_reactive::Signal<Query>::create(Query{});
  std::shared_ptr<int> tests = std::make_shared<int>(0);
};

TEST_F(QueryRows, AFieldWriteTestsOnlyItsRecordAndShowsOrHidesIt) {
  ItemStore store = store_of({1, 2, 3, 4, 5});
  query.set(Query{true, 0});
  auto rows = query_rows(store);
  const std::optional<std::uint64_t> first = rows->refresh_revision();
  EXPECT_EQ(rows->keys(), (Ids{1, 2, 3, 4, 5}));

  *tests = 0;
  store.field(3, "done", &Item::get_done, &Item::set_done).set(true);
  EXPECT_EQ(rows->refresh_revision(), *first + 1);
  EXPECT_EQ(*tests, 1);
  EXPECT_EQ(rows->keys(), (Ids{1, 2, 4, 5}));
  EXPECT_EQ(rows->key_at(2), 4U);
  EXPECT_EQ(rows->position_of(3), std::nullopt);
  EXPECT_EQ(rows->position_of(5), 3U);

  // A write that shows or hides nothing leaves the number alone.
  store.field(3, "done", &Item::get_done, &Item::set_done).set(true);
  store.field(1, "done", &Item::get_done, &Item::set_done).set(false);
  EXPECT_EQ(rows->refresh_revision(), *first + 1);

  // A new query tests every record once, and one showing the same rows changes no number.
  *tests = 0;
  query.set(Query{true, 7});
  EXPECT_EQ(rows->refresh_revision(), *first + 1);
  EXPECT_EQ(*tests, 5);
  query.set(Query{false, 2});
  EXPECT_EQ(rows->refresh_revision(), *first + 2);
  EXPECT_EQ(rows->keys(), (Ids{1, 3, 5}));
}

// A search keeps its index up to date edit by edit: a new search reads no record at all, and an
// edit reads only its own.
TEST_F(QueryRows, ANewSearchReadsNoRecordAndAnEditOnlyItsOwn) {
  ItemStore store = ItemStore::create();
  for (const char* title : {"tea", "milk", "oat", "bread"}) {
    store.push(Item{store.next_id(), title, false});
  }
  auto rows = search_rows(store);
  const std::optional<std::uint64_t> first = rows->refresh_revision();
  EXPECT_EQ(*tests, 4);

  *tests = 0;
  query.set(Query{false, 0, "a"});
  EXPECT_NE(rows->refresh_revision(), first);
  EXPECT_EQ(rows->keys(), (Ids{1, 3, 4}));
  // "milk" and "oat" end to end hold "ko": no record does.
  query.set(Query{false, 0, "ko"});
  rows->refresh_revision();
  EXPECT_EQ(rows->keys(), Ids{});
  EXPECT_EQ(*tests, 0);

  query.set(Query{true, 0, "t"});
  store.field(1, "done", &Item::get_done, &Item::set_done).set(true);
  store.field(2, "title", &Item::get_title, &Item::set_title).set("malt");
  rows->refresh_revision();
  EXPECT_EQ(*tests, 2);
  EXPECT_EQ(rows->keys(), (Ids{2, 3}));
}

TEST_F(QueryRows, ReadsBetweenRefreshesSeeTheStoreAsItIsNow) {
  ItemStore store = store_of({1, 2, 3});
  query.set(Query{false, 2});
  auto rows = query_rows(store);
  rows->refresh_revision();
  EXPECT_TRUE(rows->as_refreshed());
  store.push(Item{5, "five", false});
  store.push(Item{6, "six", false});
  EXPECT_EQ(rows->row_count(), 3U);
  EXPECT_EQ(rows->key_at(2), 5U);
  EXPECT_FALSE(rows->as_refreshed());
  rows->refresh_revision();
  EXPECT_TRUE(rows->as_refreshed());
  // A hidden record's change leaves the rows as refreshed.
  store.push(Item{8, "eight", false});
  EXPECT_TRUE(rows->as_refreshed());
}

// A held record keeps its row while its edits take it out of the query: the hold takes it before
// its edit is followed, keeps it through a new query, and lets it go only at a refresh, so reads
// in between still find the rows where the last refresh left them.
TEST_F(QueryRows, AHeldRecordKeepsItsRowUntilARefreshAfterTheHoldLetsGo) {
  using qor_pieces::RowSplice;
  for (const bool search : {false, true}) {
    SCOPED_TRACE(search ? "search" : "query");
    ItemStore store = ItemStore::create();
    for (const char* title : {"apple", "banana", "mango"}) {
      store.push(Item{store.next_id(), title, false});
    }
    query.set(Query{false, 0, "an"});
    const auto held = qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt);
    auto rows = search ? search_rows(store) : query_rows(store);
    rows->hold(qor::share_fn<std::optional<std::uint64_t>()>([held] { return held.get(); }));
    const std::optional<std::uint64_t> first = rows->refresh_revision();
    (void)rows->take_row_changes();
    ASSERT_EQ(rows->keys(), (Ids{2, 3}));
    const auto title = store.field(2, "title", &Item::get_title, &Item::set_title);

    held.set(2);
    title.set("k");
    EXPECT_EQ(rows->key_at(1), 3U) << "read before the refresh";
    EXPECT_EQ(rows->refresh_revision(), first) << "no row came or went";
    EXPECT_EQ(rows->keys(), (Ids{2, 3}));
    title.set("kiwi");
    query.set(Query{false, 0, "ng"});
    rows->refresh_revision();
    EXPECT_EQ(rows->keys(), (Ids{2, 3})) << "a new query keeps it too";

    held.set(std::nullopt);
    EXPECT_EQ(rows->key_at(1), 3U) << "the hold lets go at the refresh";
    (void)rows->take_row_changes();
    EXPECT_NE(rows->refresh_revision(), first);
    EXPECT_EQ(rows->keys(), (Ids{3}));
    EXPECT_EQ(rows->take_row_changes(), (std::vector<RowSplice>{{0, 1, 0}}));

    // Held while the query shows it anyway, it leaves nothing to change when let go.
    held.set(3);
    title.set("mango");
    const std::optional<std::uint64_t> settled = rows->refresh_revision();
    held.set(std::nullopt);
    EXPECT_EQ(rows->refresh_revision(), settled);
    EXPECT_EQ(rows->keys(), (Ids{2, 3}));
  }
}

TEST_F(QueryRows, AKeySeveralRecordsShareIsFoundAtItsFirstShownRow) {
  ItemStore store = store_of({1, 2, 3});
  store.push(Item{2, "second two", false});
  query.set(Query{true, 0});
  auto rows = query_rows(store);
  rows->refresh_revision();
  EXPECT_EQ(rows->position_of(2), 1U);
  // The first record with the key is hidden: the later one is the row.
  store.insert_record(2, qor_model::share_value(Item{2, "hidden two", true}), 0);
  store.remove(1);
  rows->refresh_revision();
  EXPECT_EQ(rows->keys(), (Ids{2, 3, 2}));
  EXPECT_EQ(rows->position_of(2), 0U);
  store.move_to(1, 0);
  rows->refresh_revision();
  EXPECT_EQ(rows->keys(), (Ids{2, 3, 2}));
  store.move_to(0, 3);
  rows->refresh_revision();
  EXPECT_EQ(rows->keys(), (Ids{3, 2, 2}));
  EXPECT_EQ(rows->position_of(2), 1U);
}

// What a placeholder and a row action read: the rows as the store holds them now, with the query
// read again on the way and a local delete not applied; the count tracked, the id not.
TEST_F(QueryRows, ShownRowsReadTheQueryAndTheStoreAsTheyAreNow) {
  ItemStore store = store_of({1, 2, 3, 4});
  auto rows = query_rows(store);
  const std::optional<std::uint64_t> first = rows->refresh_revision();
  auto counts = std::make_shared<std::vector<std::size_t>>();
  auto id_reads = std::make_shared<int>(0);
  qor_reactive::Effect::create([rows, counts] { counts->push_back(rows->shown_count()); });
  qor_reactive::Effect::create([rows, id_reads] {
    (void)rows->shown_id_at(0);
    ++*id_reads;
  });
  EXPECT_EQ(*counts, (std::vector<std::size_t>{4}));

  // The count reads a new query first; the next refresh must still report the new rows.
  query.set(Query{false, 2});
  settle();
  EXPECT_EQ(*counts, (std::vector<std::size_t>{4, 2}));
  EXPECT_EQ(rows->shown_id_at(1), 3U);
  EXPECT_EQ(rows->shown_id_at(2), std::nullopt);
  EXPECT_NE(rows->refresh_revision(), first);
  EXPECT_EQ(rows->keys(), (Ids{1, 3}));

  // A field write hides a record: the count follows, the id read does not re-run.
  query.set(Query{true, 2});
  settle();
  store.field(1, "done", &Item::get_done, &Item::set_done).set(true);
  settle();
  EXPECT_EQ(counts->back(), 1U);
  EXPECT_EQ(rows->shown_id_at(0), 3U);
  EXPECT_EQ(*id_reads, 1);

  // The list's own delete leaves the rows it shows; the store still holds the record.
  rows->refresh_revision();
  ASSERT_TRUE(rows->remove_at(0));
  EXPECT_EQ(rows->row_count(), 0U);
  EXPECT_EQ(rows->shown_count(), 1U);
  EXPECT_EQ(rows->shown_id_at(0), 3U);
}

// The same reads over all of a store's records and over the ids of a closure.
TEST_F(QueryRows, ShownRowsOfAllRecordsAndOfAnIdClosure) {
  ItemStore store = store_of({5, 6, 7});
  struct Case {
    const char* name;
    std::shared_ptr<StoreRows> rows;
    Ids after_push;
  };
  const Case cases[] = {
      {"all records", StoreRows::all(store), Ids{5, 6, 7, 8}},
      {"id closure",
       StoreRows::filtered(store,
                           [store] {
                             Ids ids = store.keys();
                             std::erase_if(ids, [](std::uint64_t id) { return id % 2 == 0; });
                             return ids;
                           }),
       Ids{5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto count = std::make_shared<std::size_t>(0);
    qor_reactive::Effect::create([rows = c.rows, count] { *count = rows->shown_count(); });
    store.push(Item{8, "eight", false});
    settle();
    EXPECT_EQ(*count, c.after_push.size());
    for (std::size_t i = 0; i <= c.after_push.size(); ++i) {
      const std::optional<std::uint64_t> want =
          i < c.after_push.size() ? std::optional<std::uint64_t>(c.after_push[i]) : std::nullopt;
      EXPECT_EQ(c.rows->shown_id_at(i), want) << "row " << i;
    }
    store.remove(8);
    settle();
  }
}

// The store changed at random by every kind of write, some batches long enough to outrun the
// store's edit log, with the query changed now and then: after each batch the rows must be the
// records the query accepts, and their number must change exactly when those rows do. Titles
// are written as whole words or as a letter, so a needle may run across two neighbours' titles.
TEST_F(QueryRows, FollowTheStoreOverRandomEdits) { follow_random_edits(false); }
TEST_F(QueryRows, ASearchFollowsTheStoreOverRandomEdits) { follow_random_edits(true); }

void QueryRows::follow_random_edits(bool search) {
  constexpr std::array<std::string_view, 6> kTitles{"titled", "typed", "", "d", "t", "pushed"};
  constexpr std::array<std::string_view, 7> kNeedles{"", "ed", "t", "dt", "pu", "yp", "x"};
  enum class Op : std::uint8_t {
    Push,
    Insert,
    Remove,
    Move,
    Done,
    DoneByName,
    Title,
    GroupedTitle,
    Query,
    Load
  };
  std::mt19937 random(47);
  ItemStore store = ItemStore::create();
  std::vector<Item> model;
  std::uint64_t next_id = 1;
  auto rows = search ? search_rows(store) : query_rows(store);
  std::optional<std::uint64_t> revision = rows->refresh_revision();
  Ids shown;
  auto expected = [&] {
    Ids ids;
    const Query q = query.get_untracked();
    for (const Item& item : model) {
      if (accepts(q, item)) ids.push_back(item.id);
    }
    return ids;
  };
  // The record a key names: the last with it.
  auto named = [&](std::uint64_t id) -> Item* {
    for (std::size_t i = model.size(); i-- > 0;) {
      if (model[i].id == id) return &model[i];
    }
    return nullptr;
  };
  for (int batch = 0; batch < 1500; ++batch) {
    const std::size_t length = batch % 200 == 199 ? 1100 : 1 + pick(random, 6);
    bool requeried = false;
    bool loaded = false;
    for (std::size_t n = 0; n < length; ++n) {
      const std::size_t roll = pick(random, 1000);
      Op op = roll < 200   ? Op::Push
              : roll < 350 ? Op::Insert
              : roll < 500 ? Op::Remove
              : roll < 650 ? Op::Move
              : roll < 800 ? Op::Done
              : roll < 860 ? Op::DoneByName
              : roll < 920 ? Op::Title
              : roll < 960 ? Op::GroupedTitle
              : roll < 998 ? Op::Query
                           : Op::Load;
      if (model.size() < 2 && op != Op::Query && op != Op::Load) op = Op::Push;
      // Now and then a key that a record has already.
      const std::uint64_t id = pick(random, 20) == 0 && !model.empty()
                                   ? model[pick(random, model.size())].id
                                   : next_id++;
      const std::uint64_t known = model.empty() ? 0 : model[pick(random, model.size())].id;
      switch (op) {
        case Op::Push: {
          Item item{id, "pushed", pick(random, 3) == 0};
          store.push(item);
          model.push_back(item);
          break;
        }
        case Op::Insert: {
          const std::size_t at = pick(random, model.size() + 2);
          Item item{id, "inserted", pick(random, 3) == 0};
          store.insert_record(id, qor_model::share_value(item), at);
          model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(at, model.size())),
                       item);
          break;
        }
        case Op::Remove: {
          Item* gone = named(known);
          model.erase(model.begin() + (gone - model.data()));
          ASSERT_TRUE(store.remove(known));
          break;
        }
        case Op::Move: {
          const std::size_t from = pick(random, model.size());
          const std::size_t to = pick(random, model.size());
          store.move_to(from, to);
          if (from != to) {
            const Item moved = model[from];
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), moved);
          }
          break;
        }
        case Op::Done: {
          const bool done = !named(known)->done;
          store.field(known, "done", &Item::get_done, &Item::set_done).set(done);
          named(known)->done = done;
          break;
        }
        case Op::DoneByName: {
          const bool done = pick(random, 2) == 0;
          ASSERT_TRUE(store.set_field_by_name(known, "done", qor_model::share_value(done)));
          named(known)->done = done;
          break;
        }
        case Op::Title: {
          const std::string title(kTitles[pick(random, kTitles.size())]);
          store.field(known, "title", &Item::get_title, &Item::set_title).set(title);
          named(known)->title = title;
          break;
        }
        case Op::GroupedTitle: {
          const std::string title(kTitles[pick(random, kTitles.size())]);
          store.field(known, "title", &Item::get_title, &Item::set_title).set_text_grouped(title);
          named(known)->title = title;
          break;
        }
        case Op::Query:
          query.set(Query{pick(random, 2) == 0, search ? 0 : pick(random, 4),
                          std::string(kNeedles[pick(random, kNeedles.size())])});
          requeried = true;
          break;
        case Op::Load: {
          loaded = true;
          model.clear();
          for (std::size_t i = pick(random, 300); i > 0; --i) {
            model.push_back(Item{next_id++, "loaded", pick(random, 2) == 0});
          }
          store.load("load", model);
          break;
        }
      }
    }
    const Ids wanted = expected();
    // Read before the refresh: the rows catch up with the store on their own (a new query is
    // read only by the refresh).
    if (batch % 3 == 0 && !requeried) {
      ASSERT_EQ(rows->row_count(), wanted.size()) << "batch " << batch;
    }
    const std::optional<std::uint64_t> next = rows->refresh_revision();
    ASSERT_EQ(rows->keys(), wanted) << "batch " << batch;
    // Changed rows always change the number; a single edit changes it only then (a batch may
    // undo its own change, and a load is other records even when it shows the same ids).
    if (wanted != shown) {
      ASSERT_NE(next, revision) << "batch " << batch;
    }
    if (length == 1 && !loaded) {
      ASSERT_EQ(next != revision, wanted != shown) << "batch " << batch;
    }
    revision = next;
    shown = wanted;
    if (batch % 10 == 0) {
      ASSERT_EQ(rows->row_count(), wanted.size());
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        ASSERT_EQ(rows->key_at(i), wanted[i]) << "batch " << batch << " row " << i;
      }
      ASSERT_EQ(rows->key_at(wanted.size()), 0U);
      for (const Item& item : model) {
        const auto first = std::find(wanted.begin(), wanted.end(), item.id);
        const std::optional<std::size_t> at =
            first == wanted.end() ? std::nullopt
                                  : std::optional(static_cast<std::size_t>(first - wanted.begin()));
        ASSERT_EQ(rows->position_of(item.id), at) << "batch " << batch << " id " << item.id;
      }
    }
  }
}

}  // namespace
}  // namespace qor_pieces_test::query_rows_test
