/*
 * Pins the drawing of a few symbols as exact text, then walks the ids from 0 up to kSymbolCount to
 * check that each converts, has a name and, except for Text, has a path. A changed path must be
 * changed here too.
 */
#include <gtest/gtest.h>

#include "qor_core/symbols.hpp"

namespace qor_core::symbols_test {
namespace {

TEST(Symbols, PathDataAndMarkup) {
  EXPECT_EQ(symbol_path_data(Symbol::Add), "M11 5h2v6h6v2h-6v6h-2v-6H5v-2h6z");
  EXPECT_EQ(symbol_path_data(Symbol::Remove), "M5 11h14v2H5z");
  EXPECT_EQ(symbol_path_data(Symbol::Sidebar), "M3 4h18v16H3zm2 2v12h4V6zm6 0v12h8V6z");
  EXPECT_EQ(symbol_path_data(Symbol::Check), "M9 16.2L4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z");
  EXPECT_FALSE(symbol_path_data(Symbol::Text));
  EXPECT_FALSE(symbol_svg_markup(Symbol::Text));
  // Two symbols may share one drawing, so markup does not identify a symbol.
  EXPECT_EQ(symbol_svg_markup(Symbol::Open), symbol_svg_markup(Symbol::Folder));
  EXPECT_EQ(symbol_svg_markup(Symbol::Remove),
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
            R"(<path fill-rule="evenodd" d="M5 11h14v2H5z"/></svg>)");
}

TEST(Symbols, EverySymbolButTextIsDrawnAndNamed) {
  for (std::uint8_t id = 0; id < kSymbolCount; ++id) {
    // The dereference needs the ids below kSymbolCount to have no gaps.
    const Symbol symbol = *symbol_from_id(id);
    EXPECT_EQ(symbol_path_data(symbol).has_value(), symbol != Symbol::Text) << int(id);
    EXPECT_FALSE(symbol_name(symbol).empty());
  }
  EXPECT_EQ(symbol_name(Symbol::ZoomReset), "ZoomReset");
  EXPECT_EQ(symbol_name(Symbol::Text), "Text");
  // As each id below kSymbolCount must convert, this also keeps the count at 54 or less.
  EXPECT_FALSE(symbol_from_id(54));
}

}  // namespace
}  // namespace qor_core::symbols_test
