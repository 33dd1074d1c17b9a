#pragma once
// SVG documents built against the standard library's unkeyed string hash (libstdc++'s
// `std::hash<std::string_view>`, a MurmurHash2 variant with a fixed seed): their ids all share one
// hash value, so a table keyed by that hash walks every id already stored at each insertion and
// lookup. The scan's tests and benchmark read them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk::colliding_svg_ids {

inline constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
inline constexpr std::uint64_t kSeed = 0xc70f6907ULL;
inline constexpr std::size_t kIdBytes = 16;

inline std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }

inline std::uint64_t inverse_of_mul() {
  std::uint64_t inverse = kMul;  // Newton's steps: each doubles the bits that are right
  for (int i = 0; i < 5; ++i) inverse *= 2 - kMul * inverse;
  return inverse;
}

// What the hash holds after one 8-byte block of a 16-byte text.
inline std::uint64_t after_block(std::uint64_t hash, std::uint64_t block) {
  return (hash ^ (shift_mix(block * kMul) * kMul)) * kMul;
}

// Bytes that would end an id where the scan reads it: in a quoted value, an href, a url(#…).
inline bool ends_an_id(unsigned char byte) {
  return byte == 0 || byte <= ' ' || std::strchr("'\")<>&#;", byte) != nullptr;
}

// `count` distinct ids of 16 bytes, all of one hash value: the first 8 bytes letters, the last 8
// solved so that the hash after them is the same for every id.
inline std::vector<std::string> ids(std::size_t count) {
  const std::uint64_t inverse = inverse_of_mul();
  const std::uint64_t start = kSeed ^ (kIdBytes * kMul);
  const std::uint64_t target = 0x0123456789abcdefULL;
  std::vector<std::string> found;
  found.reserve(count);
  for (std::uint64_t n = 0; found.size() < count; ++n) {
    char first[8];
    std::uint64_t digits = n;
    for (char& c : first) {
      c = static_cast<char>('a' + digits % 26);
      digits /= 26;
    }
    std::uint64_t block = 0;
    std::memcpy(&block, first, 8);
    const std::uint64_t middle = after_block(start, block);
    const std::uint64_t data = middle ^ (target * inverse);
    const std::uint64_t second = shift_mix(data * inverse) * inverse;
    char last[8];
    std::memcpy(last, &second, 8);
    bool usable = true;
    for (char c : last) usable = usable && !ends_an_id(static_cast<unsigned char>(c));
    if (!usable) continue;
    found.emplace_back(first, 8);
    found.back().append(last, 8);
  }
  return found;
}

inline std::string document(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>" + body + "</svg>";
}

// Every id on one element.
inline std::string in_one_element(std::size_t count) {
  std::string body = "<g";
  for (const std::string& id : ids(count)) body += " id='" + id + "'";
  return document(body + "/>");
}

// One id on each of `count` elements.
inline std::string in_many_elements(std::size_t count) {
  std::string body;
  for (const std::string& id : ids(count)) body += "<g id='" + id + "'/>";
  return document(body);
}

// `count` elements with ids, then `references` references to them (every one a lookup).
inline std::string with_references(std::size_t count, std::size_t references) {
  const std::vector<std::string> all = ids(count);
  std::string body = "<defs>";
  for (const std::string& id : all) body += "<g id='" + id + "'/>";
  body += "</defs><g fill='";
  for (std::size_t i = 0; i < references; ++i) body += "url(#" + all[i % all.size()] + ")";
  return document(body + "'/>");
}

}  // namespace qor_toolkit_gtk::colliding_svg_ids
