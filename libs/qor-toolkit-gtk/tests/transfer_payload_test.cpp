/*
 * Checks the transfer payload encoder and decoder against bytes built by hand. Small helpers
 * append integers, type names and data to a byte vector; the tests compare that vector with the
 * encoder's output or hand it to the decoder. Where a refusal is tested at a limit, the largest
 * accepted size is usually tested beside it, so a limit that moves in either direction shows up.
 * The helpers check nothing themselves, which lets the tests build malformed payloads, but callers
 * must write the counts in the right order.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_toolkit_gtk/transfer_payload.hpp"

namespace qor_toolkit_gtk::transfer_payload_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Copies the text into a shared, immutable buffer, so items can be copied without copying their
// data.
TransferRepresentation rep(std::string mime, std::string_view data) {
  return TransferRepresentation{std::move(mime), std::make_shared<const Bytes>(bytes(data))};
}

// Appends the value lowest byte first, whatever the byte order of the host: 300 is 0x12c and
// becomes 2c 01 00 00.
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A payload written by hand: header, item count, then the given items.
Bytes payload(std::uint32_t item_count) {
  Bytes out = bytes("QORDND");
  // The two version bytes go high byte first, unlike the counts and lengths written by put_u32.
  out.push_back(0x00);
  out.push_back(0x01);
  put_u32(out, item_count);
  return out;
}

// Both lengths come before both bodies. The item's representation count is not written here, so
// the caller puts it first with put_u32.
void add_rep(Bytes& out, std::string_view mime, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(mime.size()));
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), mime.begin(), mime.end());
  out.insert(out.end(), data.begin(), data.end());
}

TEST(TransferPayload, EncodesTheDocumentedLayout) {
  const auto encoded = encode_transfer_payload({{rep("text/plain", "hello")}});
  ASSERT_TRUE(encoded);
  Bytes expected = payload(1);
  put_u32(expected, 1);
  add_rep(expected, "text/plain", "hello");
  // 8 bytes of magic and version, 4 of item count, 4 of representation count, 8 of lengths, 10 of
  // mime type and 5 of data make 39.
  EXPECT_EQ(encoded->size(), 39u);
  EXPECT_EQ(*encoded, expected);
  // The same bytes spelled out: magic, version, item count, representation count, mime length,
  // data length, then the mime type and the data.
  std::string hex;
  for (std::uint8_t byte : *encoded) hex += fmt::format("{:02x}", byte);
  EXPECT_EQ(hex,
            "514f52444e44"
            "0001"
            "01000000"
            "01000000"
            "0a000000"
            "05000000"
            "746578742f706c61696e"  // text/plain
            "68656c6c6f");          // hello
}

TEST(TransferPayload, RoundTrip) {
  // The items cover empty data and data of 300 bytes, whose length needs a second byte in its
  // field.
  const std::vector<TransferItem> items = {
      {rep("text/plain", "hello"), rep("image/svg+xml", "<svg/>")},
      {rep("text/plain", ""), rep("application/x-note", std::string(300, 'n'))},
  };
  const auto encoded = encode_transfer_payload(items);
  ASSERT_TRUE(encoded);
  const auto decoded = decode_transfer_payload(*encoded);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    ASSERT_EQ((*decoded)[i].size(), items[i].size());
    for (std::size_t j = 0; j < items[i].size(); ++j) {
      EXPECT_EQ((*decoded)[i][j].mime_type, items[i][j].mime_type);
      // The data is held by pointer, so the buffers are compared by content; the decoded one is a
      // different object.
      EXPECT_EQ(*(*decoded)[i][j].data, *items[i][j].data);
    }
  }
}

TEST(TransferPayload, EncodeRefusals) {
  EXPECT_FALSE(encode_transfer_payload({}));
  EXPECT_FALSE(encode_transfer_payload(std::vector<TransferItem>(257, {rep("text/plain", "")})));
  EXPECT_TRUE(encode_transfer_payload(std::vector<TransferItem>(256, {rep("text/plain", "")})));
  // One item without representations is refused, just as a list without items is.
  EXPECT_FALSE(encode_transfer_payload({{}}));
  TransferItem many;
  // The types differ, a/b0 to a/b32, so it is the count of 33 that is refused and not a repeated
  // type; dropping one leaves the accepted 32.
  for (int i = 0; i < 33; ++i) many.push_back(rep("a/b" + std::to_string(i), ""));
  EXPECT_FALSE(encode_transfer_payload({many}));
  many.pop_back();
  EXPECT_TRUE(encode_transfer_payload({many}));
  // A type may appear once within an item, but different items may repeat it.
  EXPECT_FALSE(encode_transfer_payload({{rep("text/plain", "a"), rep("text/plain", "b")}}));
  EXPECT_TRUE(encode_transfer_payload({{rep("text/plain", "a")}, {rep("text/plain", "b")}}));
  // This type is well formed but refused as content, by the encoder here and by the decoder below.
  EXPECT_FALSE(encode_transfer_payload({{rep("application/vnd.qor.transfer", "")}}));
  EXPECT_FALSE(encode_transfer_payload({{rep("text/plain; charset=utf-8", "")}}));
}

// Sizes near the cap: the running length is checked before anything can wrap around.
TEST(TransferPayload, EncodeStopsAtTheCap) {
  // With a 10-byte type, everything but the data takes 39 - 5 = 34 bytes, so this payload is
  // exactly as large as the cap and the next one is a byte over.
  const auto big = std::make_shared<const Bytes>(kMaxTransferPayload - 39 + 5, 'x');
  EXPECT_TRUE(encode_transfer_payload({{TransferRepresentation{"text/plain", big}}}));
  const auto too_big = std::make_shared<const Bytes>(kMaxTransferPayload - 39 + 6, 'x');
  EXPECT_FALSE(encode_transfer_payload({{TransferRepresentation{"text/plain", too_big}}}));
  // Many items sharing one large buffer would pass 4 GiB in a 32-bit sum.
  const auto chunk = std::make_shared<const Bytes>(kMaxTransferPayload / 2, 'x');
  // The 200 items point at one buffer, so the test allocates half the cap once. Two items already
  // pass the cap with their headers.
  std::vector<TransferItem> items(200, {TransferRepresentation{"text/plain", chunk}});
  EXPECT_FALSE(encode_transfer_payload(items));
}

TEST(TransferPayload, DecodeRefusals) {
  Bytes good = payload(1);
  put_u32(good, 1);
  add_rep(good, "text/plain", "hello");
  // The unchanged payload must decode, or the refusals of its altered copies below would prove
  // nothing.
  ASSERT_TRUE(decode_transfer_payload(good));

  Bytes extra = good;
  extra.push_back(0);
  EXPECT_FALSE(decode_transfer_payload(extra));
  Bytes short_data(good.begin(), good.end() - 1);
  EXPECT_FALSE(decode_transfer_payload(short_data));
  Bytes version = good;
  version[7] = 0x02;
  EXPECT_FALSE(decode_transfer_payload(version));
  // Eleven bytes end inside the item count, which fills bytes 8 to 11.
  EXPECT_FALSE(decode_transfer_payload(Bytes(good.begin(), good.begin() + 11)));

  // One item follows in both cases: a count of 0 leaves its bytes over, and 257 promises more than
  // there is.
  for (std::uint32_t count : {0u, 257u}) {
    Bytes p = payload(count);
    put_u32(p, 1);
    add_rep(p, "text/plain", "x");
    EXPECT_FALSE(decode_transfer_payload(p)) << count;
  }
  const struct {
    const char* mime;
    bool ok;
  } mimes[] = {{"text/plain", true},
               {"application/vnd.qor.transfer", false},
               {"text", false},
               {"text/plain;x", false}};
  for (const auto& m : mimes) {
    Bytes p = payload(1);
    put_u32(p, 1);
    add_rep(p, m.mime, "x");
    EXPECT_EQ(decode_transfer_payload(p).has_value(), m.ok) << m.mime;
  }

  Bytes twice = payload(1);
  put_u32(twice, 2);
  add_rep(twice, "text/plain", "a");
  add_rep(twice, "text/plain", "b");
  EXPECT_FALSE(decode_transfer_payload(twice));
  Bytes apart = payload(2);
  put_u32(apart, 1);
  add_rep(apart, "text/plain", "a");
  put_u32(apart, 1);
  add_rep(apart, "text/plain", "b");
  EXPECT_TRUE(decode_transfer_payload(apart));

  Bytes long_mime = payload(1);
  put_u32(long_mime, 1);
  // 256 is one more than the longest mime type accepted, 255 bytes.
  put_u32(long_mime, 256);
  put_u32(long_mime, 0);
  long_mime.insert(long_mime.end(), 256, 'a');
  EXPECT_FALSE(decode_transfer_payload(long_mime));

  Bytes invalid_utf8 = payload(1);
  put_u32(invalid_utf8, 1);
  // The byte 0xff cannot occur in UTF-8.
  add_rep(invalid_utf8, "a/\xff", "");
  EXPECT_FALSE(decode_transfer_payload(invalid_utf8));

  Bytes huge_length = payload(1);
  put_u32(huge_length, 1);
  put_u32(huge_length, 3);
  // Added in 32 bits, 3 + 0xFFFFFFFF wraps to 2, which would seem to fit the 3 bytes that remain.
  // The length has to be compared without such a sum.
  put_u32(huge_length, 0xFFFFFFFFu);
  for (const char c : std::string_view("a/b")) huge_length.push_back(static_cast<std::uint8_t>(c));
  EXPECT_FALSE(decode_transfer_payload(huge_length));
}

TEST(TransferPayload, DecodeSizeLimit) {
  Bytes p = payload(1);
  put_u32(p, 1);
  // p holds 16 bytes here; the two lengths take 8 more and the type 10, so the data fills the rest
  // up to the cap.
  const std::size_t data = kMaxTransferPayload - p.size() - 8 - 10;
  put_u32(p, 10);
  put_u32(p, static_cast<std::uint32_t>(data));
  const std::string_view mime = "text/plain";
  p.insert(p.end(), mime.begin(), mime.end());
  p.resize(kMaxTransferPayload, 'z');
  ASSERT_EQ(p.size(), 67108864u);
  const auto decoded = decode_transfer_payload(p);
  ASSERT_TRUE(decoded);
  EXPECT_EQ((*decoded)[0][0].data->size(), data);

  // One byte more of data, and a data length to match.
  const auto longer = static_cast<std::uint32_t>(data + 1);
  // The data length sits at offset 20, after 16 bytes of header and counts and 4 of mime length.
  // It is patched along with the added byte, so the size is refused and not a mismatch.
  for (int i = 0; i < 4; ++i) p[20 + i] = static_cast<std::uint8_t>(longer >> (8 * i));
  p.push_back('z');
  EXPECT_FALSE(decode_transfer_payload(p));
}

TEST(TransferPayload, MimeTypes) {
  for (const char* ok : {"image/svg+xml", "application/x-note", "a/b", "A1!#$&+-.^_/z"}) {
    EXPECT_TRUE(is_valid_mime_type(ok)) << ok;
  }
  for (const char* bad : {"text/plain; charset=utf-8", "text", "/plain", "text/", "a/b/c", "text/*",
                          "te xt/plain", ""}) {
    EXPECT_FALSE(is_valid_mime_type(bad)) << bad;
  }
  // Two characters and 253 make the longest accepted type, 255; one more is refused.
  EXPECT_TRUE(is_valid_mime_type("a/" + std::string(253, 'b')));
  EXPECT_FALSE(is_valid_mime_type("a/" + std::string(254, 'b')));
}

}  // namespace
}  // namespace qor_toolkit_gtk::transfer_payload_test
