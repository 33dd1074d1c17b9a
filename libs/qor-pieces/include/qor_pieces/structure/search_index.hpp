#pragma once
// `SearchIndex`: a text per record, folded as the application folds its search, kept in store
// order in blocks of a few hundred records whose texts lie end to end in one string. A search
// runs one substring scan over each block's string instead of visiting every record, and an edit
// rewrites one block, so a new search costs little per record and an edit the same at any size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qor_pieces/structure/visible_rows.hpp"

namespace qor_pieces {

// What a search knows of one record: its text, folded already, and marks (bits) a query may hide.
struct SearchEntry {
  std::string text;
  std::uint32_t marks = 0;
};

// A search: the folded needle a shown record's text holds, and the marks that hide a record.
struct SearchQuery {
  std::string needle;
  std::uint32_t hidden_marks = 0;
  friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

// Whether `query` shows `entry`: its text holds the needle and it carries no hidden mark.
bool search_accepts(const SearchQuery& query, const SearchEntry& entry);

class SearchIndex {
 public:
  std::size_t size() const noexcept { return size_; }

  void clear();
  // A record with no entry (it was gone when the edit was read) matches no query.
  void push_back(const SearchEntry* entry);
  // A position at or past the end appends.
  void insert(std::size_t position, const SearchEntry* entry);
  // `position` below size().
  void erase(std::size_t position);
  void set(std::size_t position, const SearchEntry* entry);
  void move(std::size_t from, std::size_t to);

  // Appends every record's flag under `query` to `rows`, in order.
  void accepted(const SearchQuery& query, VisibleRows& rows) const;

 private:
  static constexpr std::size_t kFill = 512;    // records a full read puts in a block
  static constexpr std::size_t kSplit = 1024;  // a block this large becomes two

  struct Meta {
    std::uint32_t end = 0;  // where the record's text ends in the block's string
    std::uint32_t marks = 0;
    bool present = false;
  };
  struct Block {
    std::string text;
    std::vector<Meta> records;
    std::uint32_t begin(std::size_t at) const { return at == 0 ? 0 : records[at - 1].end; }
  };
  struct Place {
    std::size_t block = 0;
    std::size_t offset = 0;
  };

  Place locate(std::size_t position) const;
  // Adds `delta` to the ends of the block's records from `at` on.
  static void shift_ends(Block& block, std::size_t at, std::int64_t delta);
  // The flags of one block's records, a bit per record from the lowest bit of `words[0]` on.
  static void block_flags(const Block& block, const SearchQuery& query,
                          std::vector<std::uint64_t>& words);

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};

}  // namespace qor_pieces
