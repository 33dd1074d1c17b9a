// Route texts: parsing and writing, with percent-escapes.
#include <string>

#include "qor/utf8.hpp"
#include "qor_core/routes.hpp"

namespace qor_core {
namespace {

// The characters parse_route gives a meaning to, plus the percent sign itself; writing them
// escaped keeps them part of a name.
constexpr std::string_view kEscaped = "%&/=?";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns each valid escape into one byte: "%2F" gives 2 * 16 + 15 = 47, a slash. A percent sign
// without two hex digits after it, as in "%zz" or a trailing "%4", is kept as it stands.
std::string percent_decode(std::string_view part) {
  std::string bytes;
  bytes.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '%' && i + 2 < part.size() && hex_value(part[i + 1]) >= 0 &&
        hex_value(part[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(part[i + 1]) * 16 + hex_value(part[i + 2])));
      i += 2;
    } else {
      bytes.push_back(part[i]);
    }
  }
  // Converted only once all bytes are joined, because one character may be spread over several
  // escapes, as in "%C3%A9".
  return qor::utf8_lossy(bytes);
}

void percent_encode(std::string_view part, std::string& out) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (char c : part) {
    if (kEscaped.find(c) != std::string_view::npos) {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
}

// Calls `piece` for every non-empty piece of `text` between separators.
template <class F>
void for_each_piece(std::string_view text, char separator, F&& piece) {
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. "a//b" yields "a" and "b"; an
  // empty text yields nothing.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) piece(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

// Splits first and decodes each piece afterwards, so an escaped separator stays inside its piece:
// "a%2Fb/c" gives the two segments "a/b" and "c".
ParsedRoute parse_route(std::string_view text) {
  ParsedRoute route;
  // Only the first question mark divides path from query; without one, npos makes the path the
  // whole text.
  const std::size_t question = text.find('?');
  const std::string_view path = text.substr(0, question);
  for_each_piece(path, '/', [&](std::string_view segment) {
    route.segments.push_back(percent_decode(segment));
  });
  if (question == std::string_view::npos) return route;
  for_each_piece(text.substr(question + 1), '&', [&](std::string_view pair) {
    // Split at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c"; "a" alone
    // gets an empty value.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
      route.query.emplace_back(percent_decode(pair), std::string());
    } else {
      route.query.emplace_back(percent_decode(pair.substr(0, equals)),
                               percent_decode(pair.substr(equals + 1)));
    }
  });
  return route;
}

std::string route_text(std::span<const std::string> segments, std::span<const QueryPair> query) {
  std::string text;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) text.push_back('/');
    percent_encode(segments[i], text);
  }
  if (query.empty()) return text;
  text.push_back('?');
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (i > 0) text.push_back('&');
    percent_encode(query[i].first, text);
    text.push_back('=');
    percent_encode(query[i].second, text);
  }
  return text;
}

// Returns the text before the first single colon; a doubled colon is stepped over and stays
// doubled in the result. "a::b:c" gives "a::b", and an id without a single colon is returned
// whole. The result is a view into the caller's text.
std::string_view element_id_prefix(std::string_view id) {
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] != ':') continue;
    if (i + 1 < id.size() && id[i + 1] == ':') {
      ++i;
      continue;
    }
    return id.substr(0, i);
  }
  return id;
}

}  // namespace qor_core
