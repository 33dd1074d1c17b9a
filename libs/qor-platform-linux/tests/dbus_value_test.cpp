/*
 * Checks the D-Bus value layer from end to end: signature parsing, name rules, encoding, decoding,
 * the value builders and accessors, and introspection XML. Small helpers wrap the writer and
 * reader so that a test can compare plain byte vectors or strings. Refusals are compared by their
 * exact error text, so rewording a message in the library breaks the tables here. Encoding is
 * checked against little-endian bytes, while decoding is checked in both byte orders. Later tests
 * cover values that cross threads and arrays held as raw packed bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux::dbus_value_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns a copy, so the text outlives a temporary result such as the one in
// error_text(unmarshal(...).error()).
std::string error_text(const DbusError& error) { return error.text; }

// Encodes the value as if offset bytes had already been written. The filler stays in the buffer
// while marshal_value runs, because alignment is counted from the buffer's start, and is cut off
// afterwards. With offset 1, an int64 therefore comes back as seven padding bytes followed by its
// eight bytes.
Bytes marshal(const DbusValue& value, std::size_t offset = 0) {
  ValueWriter writer;
  writer.bytes.assign(offset, 0xEE);
  auto done = marshal_value(writer, value, 0);
  EXPECT_TRUE(done.ok()) << (done.ok() ? "" : done.error().text);
  return Bytes(writer.bytes.begin() + static_cast<std::ptrdiff_t>(offset), writer.bytes.end());
}

// Returns "ok" on success, so one table column can hold both accepted and refused values.
std::string marshal_error(const DbusValue& value) {
  ValueWriter writer;
  auto done = marshal_value(writer, value, 0);
  return done.ok() ? "ok" : done.error().text;
}

// Decodes one value of the given signature. Leftover input counts as a test failure, but a
// non-fatal one, so the caller still gets the decoded value.
DbusResult<DbusValue> unmarshal(const Bytes& bytes, std::string_view signature,
                                bool big_endian = false) {
  ValueReader reader{bytes, 0, big_endian};
  auto value = unmarshal_value(reader, signature, 0);
  // Checked after success alone, since a refused read may stop partway and leave bytes behind.
  if (value.ok() && reader.pos != bytes.size()) {
    ADD_FAILURE() << "left " << bytes.size() - reader.pos << " bytes unread";
  }
  return value;
}

// Gives the length of the first complete type as decimal text, or the error text, so both outcomes
// compare as strings.
std::string parse_result(std::string_view signature) {
  auto length = parse_signature(signature, 0);
  return length.ok() ? std::to_string(length.value()) : length.error().text;
}

TEST(DbusSignature, CompleteTypesAndRefusals) {
  struct Case {
    std::string signature;
    std::string expected;
  };
  // What follows the first complete type is ignored: "(ii)x" gives 4. A bare "{sv}" is accepted
  // because array element signatures are handled without their leading a. The long strings sit on
  // the nesting limit: 64 levels of arrays or of structs pass, with lengths 64 + 1 = 65 and 64 + 1
  // + 64 = 129, and one more level is refused.
  const std::vector<Case> cases = {
      {"a{sv}", "5"},
      {"{sv}", "4"},
      {"a{sv}i", "5"},
      {"(ii)x", "4"},
      {"v", "1"},
      {"aai", "3"},
      {"(a(iv)s)", "8"},
      {"{vs}", "dict entry key must be a basic type"},
      {"{(i)s}", "dict entry key must be a basic type"},
      {"{", "dict entry key must be a basic type"},
      {"{sss}", "dict entry must hold exactly two types"},
      {"{ss", "dict entry must hold exactly two types"},
      {"()", "empty struct in signature"},
      {"(", "unterminated struct in signature"},
      {"(ii", "unterminated struct in signature"},
      {"", "empty signature"},
      {"a", "empty signature"},
      {"h", "unsupported type code h in signature"},
      {"r", "unsupported type code r in signature"},
      {std::string(64, 'a') + "y", "65"},
      {std::string(65, 'a') + "y", "signature nests too deeply"},
      {std::string(64, '(') + "y" + std::string(64, ')'), "129"},
      {std::string(65, '(') + "y" + std::string(65, ')'), "signature nests too deeply"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_result(c.signature), c.expected) << c.signature;
}

TEST(DbusSignature, WholeSignaturesAndSplitting) {
  // A whole signature may be empty, meaning no values, although parse_signature refuses an empty
  // string where a type is required.
  EXPECT_TRUE(check_signature("").ok());
  EXPECT_TRUE(check_signature("sa{sv}(ii)").ok());
  EXPECT_TRUE(check_signature(std::string(255, 'y')).ok());
  EXPECT_EQ(check_signature(std::string(256, 'y')).error().text, "signature longer than 255 bytes");
  // The i is fine by itself; the refusal comes from the second type, an array with no element type
  // after it.
  EXPECT_EQ(check_signature("ia").error().text, "empty signature");

  auto split = split_first_type("a{sv}ii");
  ASSERT_TRUE(split.ok());
  EXPECT_EQ(split.value().first, "a{sv}");
  EXPECT_EQ(split.value().second, "ii");
}

TEST(DbusSignature, ValueSignaturesAndMatching) {
  // The empty array has no items to derive a type from, so its element signature has to be stored
  // with it. The variant shows up as a plain v, whatever it holds.
  DbusValue nested = struct_value(
      {DbusValue(std::int32_t{1}), array_value("{sv}", {}), variant_value(string_value("x"))});
  EXPECT_EQ(value_signature(nested), "(ia{sv}v)");
  EXPECT_TRUE(value_matches_signature(nested, "(ia{sv}v)"));
  // The signature must be used up exactly: one that ends too early and one with a type left over
  // both fail to match.
  EXPECT_FALSE(value_matches_signature(nested, "(ia{sv})"));
  EXPECT_FALSE(value_matches_signature(nested, "(ia{sv}vi)"));
  // An empty struct matches nothing, not even the "()" that its shape suggests.
  EXPECT_FALSE(value_matches_signature(struct_value({}), "()"));
  EXPECT_TRUE(
      value_matches_signature(dict_entry_value(string_value("k"), array_value("i", {})), "{sai}"));
  EXPECT_FALSE(value_matches_signature(DbusValue(std::int32_t{1}), "u"));
  // Equal text is not enough: a malformed element signature fails to match even when the array
  // carries the same one.
  EXPECT_FALSE(value_matches_signature(array_value("(", {}), "a("));
}

TEST(DbusNames, ObjectPathsInterfacesMembersAndBusNames) {
  for (std::string_view path : {"/", "/a/b_c", "/StatusNotifierItem", "/a1/B2"}) {
    EXPECT_TRUE(is_valid_object_path(path)) << path;
  }
  // The root path is the one path that may end in a slash. Empty elements, hyphens and dots are
  // refused too.
  for (std::string_view path : {"", "a", "/a/", "//", "/a-b", "/a//b", "/a.b"}) {
    EXPECT_FALSE(is_valid_object_path(path)) << path;
  }
  for (std::string_view name : {"org.x", "org.freedesktop.DBus", "a_b.c1"}) {
    EXPECT_TRUE(is_valid_interface_name(name)) << name;
  }
  // An interface name needs at least two dot-separated elements, none empty, none starting with a
  // digit and none containing a hyphen.
  for (std::string_view name : {"org", "org.", ".org", "org.1x", "org.x-y", ""}) {
    EXPECT_FALSE(is_valid_interface_name(name)) << name;
  }
  // 2 + 254 makes 256 characters, one past the D-Bus limit of 255 for names.
  EXPECT_FALSE(is_valid_interface_name("a." + std::string(254, 'b')));
  // Bus names are looser than interface names: hyphens are allowed, and after a leading colon an
  // element may start with a digit. That is why ":1.42" passes while "1.42" and "org.1x" do not.
  for (std::string_view name : {":1.42", "org.x-y", "org.kde.StatusNotifierItem-1-1", ":1.x"}) {
    EXPECT_TRUE(is_valid_bus_name(name)) << name;
  }
  for (std::string_view name : {"1.42", ":1", "org", "org..x", "org.1x", ""}) {
    EXPECT_FALSE(is_valid_bus_name(name)) << name;
  }
  EXPECT_TRUE(is_valid_member_name("Hello_2"));
  for (std::string_view name : {"", "2x", "a.b", "a-b"}) {
    EXPECT_FALSE(is_valid_member_name(name)) << name;
  }
  EXPECT_FALSE(is_valid_member_name(std::string(256, 'm')));
}

// The last case shows how padding and length interact. The array length takes bytes 0 to 3 and
// padding runs to 8, where the entry starts. Key length, k and its NUL end at 14, the variant's
// signature ends at 17, padding runs to 20 and the int32 ends at 24. The length is 24 - 8 = 16:
// padding inside the entry counts, padding before it does not.
TEST(DbusMarshal, FixedBytesLittleEndian) {
  // An empty array still pads to its element alignment; the length counts none of it.
  EXPECT_EQ(marshal(array_value("(ii)", {})), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(marshal(array_value("i", {})), (Bytes{0, 0, 0, 0}));
  // Starting at 4, the length field ends at 8, which is already aligned for a struct, so no
  // padding follows.
  EXPECT_EQ(marshal(array_value("(ii)", {}), 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(marshal(DbusValue(true)), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(marshal(DbusValue(std::int16_t{-2})), (Bytes{0xFE, 0xFF}));
  EXPECT_EQ(marshal(DbusValue(std::uint32_t{0x01020304})), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(marshal(DbusValue(std::int64_t{-1}), 1),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(marshal(DbusValue(1.0)), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  // The length prefix leaves out the closing NUL. Strings use a four-byte length, signatures a
  // single byte.
  EXPECT_EQ(marshal(string_value("ab")), (Bytes{2, 0, 0, 0, 'a', 'b', 0}));
  EXPECT_EQ(marshal(signature_value("a{sv}")), (Bytes{5, 'a', '{', 's', 'v', '}', 0}));
  EXPECT_EQ(marshal(variant_value(DbusValue(std::uint8_t{7}))), (Bytes{1, 'y', 0, 7}));
  // {sv} entry: 8-aligned struct, key string, variant of int32 padded to 4.
  EXPECT_EQ(
      marshal(array_value("{sv}", {dict_entry_value(string_value("k"),
                                                    variant_value(DbusValue(std::int32_t{5})))})),
      (Bytes{16, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'k', 0, 1, 'i', 0, 0, 0, 0, 5, 0, 0, 0}));
}

TEST(DbusMarshal, RefusedValues) {
  DbusValue deep = DbusValue(std::uint8_t{1});
  // Wrapping a byte in 65 variants goes one past the depth limit, while the 64 below must still
  // encode.
  for (int i = 0; i < 65; ++i) deep = variant_value(std::move(deep));
  DbusValue deep_enough = DbusValue(std::uint8_t{1});
  for (int i = 0; i < 64; ++i) deep_enough = variant_value(std::move(deep_enough));

  struct Case {
    DbusValue value;
    std::string expected;
  };
  // An element signature is checked even when the array is empty, so a bad one cannot slip through
  // for lack of items. The string with an embedded NUL is built with an explicit length of 3,
  // because the plain literal would be cut at the NUL.
  const std::vector<Case> cases = {
      {array_value("s", {DbusValue(std::int32_t{1})}),
       "array item i does not match element signature s"},
      {array_value("ii", {}), "array element signature ii is not a single complete type"},
      {array_value("", {}), "empty signature"},
      {struct_value({}), "a struct needs at least one field"},
      {dict_entry_value(variant_value(string_value("k")), string_value("v")),
       "dict entry key must be a basic type"},
      {string_value(std::string("a\0b", 3)), "string contains a NUL byte"},
      {string_value("\xff"), "string is not UTF-8"},
      {object_path_value("/a/"), "invalid object path /a/"},
      {signature_value("(i"), "unterminated struct in signature"},
      {deep, "value nests too deeply"},
      {deep_enough, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(marshal_error(c.value), c.expected) << c.expected;
}

TEST(DbusUnmarshal, RoundTripOfEveryKind) {
  // Several numbers fit just one signedness or width: 200, 65000, 4000000000 and
  // 18000000000000000000 exceed the signed maximum of their size, and -70000 does not fit 16 bits.
  // A mix-up of types would therefore change the value. The uneven field sizes also force padding
  // between fields.
  DbusValue value = struct_value({
      DbusValue(std::uint8_t{200}),
      DbusValue(true),
      DbusValue(std::int16_t{-300}),
      DbusValue(std::uint16_t{65000}),
      DbusValue(std::int32_t{-70000}),
      DbusValue(std::uint32_t{4000000000u}),
      DbusValue(std::int64_t{-5000000000}),
      DbusValue(std::uint64_t{18000000000000000000ull}),
      DbusValue(-2.5),
      string_value("héllo"),
      object_path_value("/a/b"),
      signature_value("a{sv}"),
      array_value("{sv}",
                  {dict_entry_value(string_value("n"), variant_value(array_value("ay", {})))}),
      variant_value(variant_value(DbusValue(std::int32_t{3}))),
  });
  Bytes bytes = marshal(value);
  // The struct's bytes do not describe their own types, so the reader needs the signature taken
  // from the original value.
  auto back = unmarshal(bytes, value_signature(value));
  ASSERT_TRUE(back.ok()) << back.error().text;
  EXPECT_EQ(back.value(), value);
}

TEST(DbusUnmarshal, BigEndianNumbersAndStrings) {
  auto number = unmarshal({0x01, 0x02, 0x03, 0x04}, "u", true);
  EXPECT_EQ(number.value(), DbusValue(std::uint32_t{0x01020304}));
  auto text = unmarshal({0, 0, 0, 2, 'h', 'i', 0}, "s", true);
  EXPECT_EQ(text.value(), string_value("hi"));
  auto flag = unmarshal({0, 0, 0, 1}, "b", true);
  EXPECT_EQ(flag.value(), DbusValue(true));
  auto number16 = unmarshal({0xFF, 0xFE}, "n", true);
  EXPECT_EQ(number16.value(), DbusValue(std::int16_t{-2}));
  auto real = unmarshal({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, "d", true);
  EXPECT_EQ(real.value(), DbusValue(1.0));
}

TEST(DbusUnmarshal, RefusedBytes) {
  struct Case {
    Bytes bytes;
    std::string signature;
    std::string expected;
  };
  // An empty expected text means the bytes must decode. In the "s" cases, a NUL inside the text is
  // reported like a missing terminator, and 0xC3 needs a continuation byte that 0x28 is not. The
  // length bytes 1, 0, 0, 4 make 0x04000001, one over 64 MiB; that limit is reported ahead of the
  // array running past the message. For "a(ii)", four zero bytes are too few, because padding to 8
  // is required even with no items.
  const std::vector<Case> cases = {
      {{2, 0, 0, 0}, "b", "boolean holds 2"},
      {{2, 0, 0, 0, 'a', 'b', 1}, "s", "string is not NUL-terminated"},
      {{2, 0, 0, 0, 'a', 0, 0}, "s", "string is not NUL-terminated"},
      {{2, 0, 0, 0, 0xC3, 0x28, 0}, "s", "string is not UTF-8"},
      {{9, 0, 0, 0, 'a', 0}, "s", "message truncated"},
      {{1, 0}, "u", "message truncated"},
      {{2, 0, 0, 0, '/', 'a', 0}, "o", ""},
      {{2, 0, 0, 0, 'a', '/', 0}, "o", "invalid object path a/"},
      {{2, 'i', 'i', 0, 0, 0, 0, 0}, "v", "variant signature is not a single complete type"},
      {{0, 0}, "v", "empty signature"},
      {{1, 'y', 1}, "g", "signature is not NUL-terminated"},
      {{1, 0x80, 0}, "g", "signature is not ASCII"},
      {{1, 'h', 0}, "g", "unsupported type code h in signature"},
      {{1, 0, 0, 0x04, 1}, "ay", "array longer than 64 MiB"},
      {{8, 0, 0, 0, 1}, "ay", "array runs past the message"},
      {{3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, "ai", "array items overrun the array length"},
      {{0, 0, 0, 0}, "a(ii)", "message truncated in padding"},
      {{}, "h", "cannot read type h"},
  };
  for (const Case& c : cases) {
    auto value = unmarshal(c.bytes, c.signature);
    EXPECT_EQ(value.ok() ? "" : error_text(value.error()), c.expected) << c.expected;
  }
}

TEST(DbusUnmarshal, NestingDepthIsCapped) {
  // 65 variants, each holding the next: the reader stops at depth 64 instead of recursing on.
  Bytes bytes;
  // Three bytes make one level: signature length 1, the code v and a NUL. No single signature here
  // is deep, so the limit has to be counted across values as they are read.
  for (int i = 0; i < 70; ++i) bytes.insert(bytes.end(), {1, 'v', 0});
  // The innermost byte value is complete, so the input is well formed to its end and the refusal
  // can come from depth alone.
  bytes.insert(bytes.end(), {1, 'y', 0, 7});
  auto value = unmarshal(bytes, "v");
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().text, "value nests too deeply");
}

TEST(DbusValues, BuildersAndAccessors) {
  std::vector<PropertyPair> pairs = {{"label", string_value("Open")}, {"enabled", DbusValue(true)}};
  // An empty list of names selects all properties, which makes the result equal to property_map.
  auto all = filtered_property_map(pairs, {});
  ASSERT_NE(array_items(all), nullptr);
  EXPECT_EQ(array_items(all)->size(), 2u);
  EXPECT_EQ(value_signature(all), "a{sv}");
  EXPECT_EQ(property_map(pairs), all);
  std::vector<std::string> names = {"label"};
  auto some = filtered_property_map(pairs, names);
  ASSERT_EQ(array_items(some)->size(), 1u);
  EXPECT_EQ(array_items(some)->front(),
            dict_entry_value(string_value("label"), variant_value(string_value("Open"))));
  // find_property returns a pointer to the pair, or null when the name is absent, so callers must
  // check before dereferencing.
  EXPECT_EQ(find_property(pairs, "enabled")->second, DbusValue(true));
  EXPECT_EQ(find_property(pairs, "none"), nullptr);

  std::vector<PropertyGroup> groups = {{3, pairs}};
  // The name filter applies inside the group, and the group's number becomes the first field of
  // the resulting struct.
  auto grouped = group_properties(groups, names);
  ASSERT_EQ(grouped.size(), 1u);
  EXPECT_EQ(value_signature(grouped[0]), "(ia{sv})");
  EXPECT_EQ(value_signature(header_field(1, object_path_value("/"))), "(yv)");

  // Accessors look through nested variants, and value_as_str accepts an object path as well as a
  // string.
  DbusValue wrapped = variant_value(variant_value(object_path_value("/x")));
  EXPECT_EQ(value_as_str(wrapped), "/x");
  EXPECT_EQ(value_as_string(DbusValue(std::int32_t{1})), std::nullopt);
  EXPECT_NE(struct_fields(variant_value(struct_value({DbusValue(true)}))), nullptr);
  std::uint8_t raw[] = {1, 2};
  EXPECT_EQ(value_signature(byte_array_value(raw)), "ay");
  EXPECT_EQ(value_signature(array_value("v", layout_children({DbusValue(true)}))), "av");
}

// Value nodes are recycled per thread: trees made on one thread and dropped on another, after
// their maker has ended, or while a thread ends, stay whole and are freed once (the sanitizer
// builds see a double free or a leak).
TEST(DbusValues, TreesOutliveAndCrossTheThreadsThatMadeThem) {
  // Keys and values depend on n alone, so trees built on different threads can be compared for
  // equality.
  auto tree = [](int n) {
    std::vector<DbusValue> entries;
    for (int i = 0; i < n; ++i) {
      entries.push_back(dict_entry_value(string_value("key" + std::to_string(i)),
                                         variant_value(DbusValue(std::int32_t{i}))));
    }
    return array_value("{sv}", std::move(entries));
  };
  std::vector<DbusValue> made;
  for (int round = 0; round < 3; ++round) {
    // Joining right away means one worker runs at a time, so made needs no lock even though the
    // workers append to it.
    std::thread([&] {
      // Kept in this thread's list once dropped, then the thread ends.
      for (int i = 0; i < 3; ++i) (void)tree(500);
      made.push_back(tree(500));
      // Destroyed during thread exit, so its nodes are released while the thread's other
      // thread-local state is being torn down.
      thread_local std::optional<DbusValue> dropped_at_exit;
      dropped_at_exit = tree(50);
    }).join();
  }
  const DbusValue expected = tree(500);
  for (const DbusValue& value : made) EXPECT_EQ(value, expected);
  // The copy must remain whole after the originals, made on threads that have ended, are released
  // here on the main thread.
  DbusValue copy = made.front();
  made.clear();
  EXPECT_EQ(copy, expected);
}

TEST(DbusIntrospection, DocumentWithChildren) {
  std::vector<std::string> children = {"a", "b"};
  std::string xml = introspection_xml("", children);
  std::string prefix = introspection_xml("", {});
  // Cutting the closing tag and its newline, 8 bytes, from an empty document leaves the header and
  // the opening node tag. The later checks build on this, so the fixed size of 481 also guards
  // that shared part.
  prefix.resize(prefix.size() - std::string("</node>\n").size());
  EXPECT_EQ(prefix.size(), 481u);
  EXPECT_TRUE(prefix.starts_with(
      "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"));
  EXPECT_EQ(xml, prefix + " <node name=\"a\"/>\n <node name=\"b\"/>\n</node>\n");
  EXPECT_EQ(introspection_xml(" <interface name=\"x.Y\"/>\n", {}),
            prefix + " <interface name=\"x.Y\"/>\n</node>\n");
}

}  // namespace
}  // namespace qor_platform_linux::dbus_value_test

namespace qor_platform_linux::dbus_value_test {
namespace {

TEST(DbusPackedArrays, FixedSizeElementsAreKeptAsTheirBytes) {
  DbusValue ints = array_value("i", {DbusValue(std::int32_t{-1}), DbusValue(std::int32_t{2})});
  // Fixed-size items are packed into one byte vector, and array_items then returns null. Code that
  // walks an array has to handle both forms, or call expand_array to get values back.
  ASSERT_NE(packed_array_bytes(ints), nullptr);
  EXPECT_EQ(*packed_array_bytes(ints), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}));
  EXPECT_EQ(array_items(ints), nullptr);
  // The packed and the value form are the same array, and encode to the same bytes.
  DbusValue as_values(
      DbusArray{"i", {DbusValue(std::int32_t{-1}), DbusValue(std::int32_t{2})}, {}});
  EXPECT_EQ(ints, as_values);
  EXPECT_EQ(marshal(ints), marshal(as_values));
  EXPECT_EQ(expand_array(std::get<DbusArray>(ints.data)),
            (std::vector<DbusValue>{DbusValue(std::int32_t{-1}), DbusValue(std::int32_t{2})}));
  // Items of another type stay values, for the encoder to refuse.
  DbusValue mixed = array_value("i", {DbusValue(std::int32_t{1}), string_value("x")});
  EXPECT_NE(array_items(mixed), nullptr);
  EXPECT_EQ(marshal_error(mixed), "array item s does not match element signature i");
  Bytes raw{1, 2, 3};
  // Like the other accessors, packed_array_bytes looks through a variant.
  EXPECT_EQ(*packed_array_bytes(variant_value(byte_array_value(raw))), raw);
}

TEST(DbusPackedArrays, DecodedInEitherByteOrder) {
  struct Case {
    std::string signature;
    Bytes little;
    Bytes big;
    DbusValue expected;
  };
  // Big-endian elements are swapped one by one, not as a block: 2, 1, 4, 3 becomes 0x0201 and
  // 0x0403, the same as little-endian 1, 2, 3, 4. For "ad", four padding bytes sit between the
  // length and the first double, and the length of 8 leaves them out.
  const std::vector<Case> cases = {
      {"ay", {3, 0, 0, 0, 1, 2, 3}, {0, 0, 0, 3, 1, 2, 3}, byte_array_value(Bytes{1, 2, 3})},
      {"aq",
       {4, 0, 0, 0, 1, 2, 3, 4},
       {0, 0, 0, 4, 2, 1, 4, 3},
       array_value("q", {DbusValue(std::uint16_t{0x0201}), DbusValue(std::uint16_t{0x0403})})},
      {"ab",
       {8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0},
       array_value("b", {DbusValue(true), DbusValue(false)})},
      {"ad",
       {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
       {0, 0, 0, 8, 0, 0, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0},
       array_value("d", {DbusValue(1.0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    EXPECT_EQ(unmarshal(c.little, c.signature).value(), c.expected);
    EXPECT_EQ(unmarshal(c.big, c.signature, true).value(), c.expected);
    EXPECT_EQ(marshal(c.expected), c.little);
  }
}

TEST(DbusPackedArrays, RefusedBytes) {
  // Storing booleans as raw bytes does not excuse checking them: an element other than 0 or 1 is
  // still refused.
  EXPECT_EQ(error_text(unmarshal({8, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, "ab").error()),
            "boolean holds 2");
  // Five bytes of u32 elements: the second element runs past the array, or past the message.
  EXPECT_EQ(error_text(unmarshal({5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, "au").error()),
            "array items overrun the array length");
  // The array ends at 4 + 5 = 9, exactly where the message ends, so its length is accepted. The
  // second element would need bytes 8 to 11, and the message stops first.
  EXPECT_EQ(error_text(unmarshal({5, 0, 0, 0, 1, 0, 0, 0, 2}, "au").error()), "message truncated");
  // Fills the packed bytes directly instead of going through array_value. Three bytes are not a
  // multiple of the four a u32 takes, so the encoder refuses them rather than write a partial
  // element.
  DbusValue odd(DbusArray{"u", {}, {1, 2, 3}});
  EXPECT_EQ(marshal_error(odd), "packed array of u holds 3 bytes, not whole elements");
}

}  // namespace
}  // namespace qor_platform_linux::dbus_value_test
