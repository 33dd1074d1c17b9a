// Reading FTL text and formatting its messages through a bundle.

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>

#include "qor_localization/bundle.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/sanitizers.hpp"
#include "qor_testing/thread_time.hpp"

namespace qor_localization::ftl_test {
namespace {

// Reads small FTL catalogues into bundles and checks what their messages format to, with nullopt
// standing for a message that cannot be found. Most tests go through one_bundle, which builds a
// map with a single tag, and format, which looks a key up under that tag. Tests of the parser also
// capture the log, where building a map reports syntax errors, or take the error count that
// add_resource returns. The two marks defined first are what a bundle puts around a placeable that
// has other text beside it.
const std::string kFsi = "\u2068";
const std::string kPdi = "\u2069";

BundleMap one_bundle(std::string_view tag, std::string_view ftl) {
  const CatalogPair pairs[] = {{tag, ftl}};
  return build_bundles(pairs);
}

// Uses the first tag of the map, so it suits maps holding one bundle. A key with a dot, such as
// "menu.label", asks for an attribute.
std::optional<std::string> format(const BundleMap& map, std::string_view key,
                                  std::vector<std::pair<std::string, FluentValue>> args = {}) {
  return lookup_in_bundles(map, map.begin()->first, key, make_format_args(std::move(args)));
}

FluentValue num(double v) { return FluentNumber{v, {}}; }

// The marks keep the direction of an inserted text from disturbing the text around it; a placeable
// that is the whole pattern has nothing around it and gets none.
TEST(FtlFormat, PlaceablesAreIsolatedOnlyInLongerPatterns) {
  const BundleMap map = one_bundle("en", "about = About {$app}\nalone = {$app}\n");
  EXPECT_EQ(format(map, "about", {{"app", std::string("Qor Notes")}}),
            "About " + kFsi + "Qor Notes" + kPdi);
  EXPECT_EQ(format(map, "alone", {{"app", std::string("Qor Notes")}}), "Qor Notes");
}

// Each row is a whole catalogue whose message m is formatted without arguments. Block lines lose
// the indent they share: with lines indented by 6 and 4 blanks, 4 are removed and the first keeps
// 2. Text on the line of the "=" does not count towards that indent. CRLF is read as a plain line
// break, and a break at the end is dropped.
TEST(FtlFormat, TableOfPatterns) {
  struct Case {
    const char* ftl;
    const char* expected;
  };
  // A number literal keeps its written digits, so 1.50 does not become 1.5. In a select, [3]
  // matches the number itself, while [one] matches the plural category of 1. With type "ordinal"
  // the category is that of "1st" and "2nd", so 2 picks [two]. The missing $n falls to the variant
  // marked with a star.
  const Case cases[] = {
      {"m = plain text", "plain text"},
      {"m = trailing blanks   ", "trailing blanks"},
      {"m =\n    block\n    lines", "block\nlines"},
      {"m = first\n      indented more\n    less", "first\n  indented more\nless"},
      {"m = a\n\n    b", "a\n\nb"},
      {"m = { \"literal\" }", "literal"},
      {"m = { \"esc \\\" \\\\ \\u00E9 \\U01F600\" }", "esc \" \\ é 😀"},
      {"m = { 1.50 }", "1.50"},
      {"m = { -3 }", "-3"},
      {"m = {{ \"nested\" }}", "nested"},
      {"m = x\r\n    y\r\n", "x\ny"},
      {"-brand = Qor\nm = { -brand }", "Qor"},
      {"-brand = { $case ->\n   *[nom] Qor\n    [gen] Qors\n}\nm = { -brand(case: \"gen\") }",
       "Qors"},
      {"ref = Other\nm = { ref }", "Other"},
      {"ref = Other\n    .title = Title\nm = { ref.title }", "Title"},
      {"m = { $n ->\n    [one] one item\n   *[other] many items\n}", "many items"},
      {"m = { \"b\" ->\n    [a] A\n    [b] B\n   *[c] C\n}", "B"},
      {"m = { 3 ->\n    [3] exactly three\n   *[other] other\n}", "exactly three"},
      {"m = { 1 ->\n    [one] singular\n   *[other] plural\n}", "singular"},
      {"m = { NUMBER(1, type: \"ordinal\") ->\n    [one] st\n   *[other] th\n}", "st"},
      {"m = { NUMBER(2, type: \"ordinal\") ->\n    [one] st\n    [two] nd\n   *[other] th\n}",
       "nd"},
  };
  for (const Case& c : cases) {
    const BundleMap map = one_bundle("en", c.ftl);
    EXPECT_EQ(format(map, "m"), c.expected) << c.ftl;
  }
}

// A placeable that fails is replaced by its own source form in braces, and the text around it is
// kept. It is isolated like a successful one, because "a " stands beside it.
TEST(FtlFormat, FailedPlaceablesShowTheirFallback) {
  const BundleMap map =
      one_bundle("en",
                 "var = a {$missing}\nmsg = a {nope}\nterm = a {-nope}\nfn = a {NOPE()}\n"
                 "num = a {NUMBER()}\ncycle = a {cycle}\n");
  EXPECT_EQ(format(map, "var"), "a " + kFsi + "{$missing}" + kPdi);
  EXPECT_EQ(format(map, "msg"), "a " + kFsi + "{nope}" + kPdi);
  EXPECT_EQ(format(map, "term"), "a " + kFsi + "{-nope}" + kPdi);
  EXPECT_EQ(format(map, "fn"), "a " + kFsi + "{NOPE()}" + kPdi);
  EXPECT_EQ(format(map, "num"), "a " + kFsi + "{NUMBER()}" + kPdi);
  // The reference back to the message being formatted is cut at once, so "a " appears a single
  // time and there is no endless recursion.
  EXPECT_EQ(format(map, "cycle"), "a " + kFsi + "{cycle}" + kPdi);
}

TEST(FtlFormat, PluralCategoriesFollowTheLocale) {
  const char* ftl =
      "m = { $n ->\n    [one] one\n    [few] few\n    [many] many\n   *[other] other\n}";
  struct Case {
    const char* tag;
    double n;
    const char* expected;
  };
  // French counts 0 and 1.5 as "one", since their integer part is 0 or 1. Arabic has "few" for 3
  // and "many" for 11. Japanese has no category but "other", even for 1.
  const Case cases[] = {{"en", 1, "one"}, {"en", 2, "other"}, {"fr", 0, "one"},  {"fr", 1.5, "one"},
                        {"ar", 3, "few"}, {"ar", 11, "many"}, {"ja", 1, "other"}};
  for (const Case& c : cases) {
    const BundleMap map = one_bundle(c.tag, ftl);
    EXPECT_EQ(format(map, "m", {{"n", num(c.n)}}), c.expected) << c.tag << " " << c.n;
  }
}

TEST(FtlFormat, AttributesAndMessagesWithoutValue) {
  const BundleMap map = one_bundle("en", "menu =\n    .label = Label\n    .tip = Tip\nplain = P\n");
  EXPECT_EQ(format(map, "menu.label"), "Label");
  EXPECT_EQ(format(map, "menu.tip"), "Tip");
  EXPECT_EQ(format(map, "menu"), std::nullopt);        // no value of its own
  EXPECT_EQ(format(map, "menu.other"), std::nullopt);  // no such attribute
  // An unknown attribute does not fall back to the message's value, although plain has one.
  EXPECT_EQ(format(map, "plain.x"), std::nullopt);
  EXPECT_EQ(format(map, "menu."), std::nullopt);
}

TEST(FtlParse, BrokenEntryLogsOnceAndTheOthersStillFormat) {
  // The capture has to exist before the bundle is built, because the warning is written while the
  // catalogue is read. There is one line per catalogue, carrying the count.
  qor_testing::CaptureLog log;
  const BundleMap map = one_bundle("en", "good = Good\nbroken = { $x\nafter = After\n");
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "WARN  qor_localization: qor-localization: en: 1 syntax error(s)"});
  EXPECT_EQ(format(map, "good"), "Good");
  EXPECT_EQ(format(map, "after"), "After");
  EXPECT_EQ(format(map, "broken"), std::nullopt);
}

// The seven are a, "= junk", c, d, -t, e and "#bad comment"; b and f are good. They break
// different rules: a function name is upper case, a term's attribute cannot be shown as a
// placeable, a select needs a default variant, and a comment needs a blank after its "#".
TEST(FtlParse, CountsEveryBrokenEntry) {
  qor_testing::CaptureLog log;
  one_bundle("fr",
             "a = {\nb = ok\n= junk\nc = }\nd = { lower() }\n-t = {-t.attr}\n"
             "e = { $n ->\n  [x] no default\n}\n#bad comment\nf = fine\n");
  EXPECT_TRUE(log.contains("qor-localization: fr: 7 syntax error(s)")) << log.lines().size();
}

// Each kind of broken entry is its own error (junk after one that begins no entry belongs to
// it, so "= junk" leads), and a catalogue made of nothing else is read in
// about the time a good one of its size takes: 10 MB of junk within a second.
TEST(FtlParse, JunkCostsNoMoreThanGoodText) {
  // Every element has to give exactly one error, even v, which spans three lines, because the
  // expected counts are taken from the size of this array.
  const std::string_view broken[] = {
      "= junk\n",
      "a = {\n",
      "c = }\n",
      "d = { lower() }\n",
      "-t = {-t.attr}\n",
      "s = { \"open }\n",
      "u = { \"\\q\" }\n",
      "n = { 1. }\n",
      "#bad comment\n",
      "f = { F(a: b) }\n",
      "v = { $n ->\n  [x] no default\n}\n",
      "m = {{{{{{\n",
      "k\n",
      "-term =\n",
      "x = { F(1, a: 2, 3) }\n",
  };
  std::string unit;
  for (std::string_view entry : broken) unit += entry;
  // Besides showing that reading recovers, this line separates the last broken entry from the "=
  // junk" that opens the next unit; without it the two would merge into one error and the product
  // below would be too high.
  unit += "good = Good\n";
  {
    // A single unit is checked first, so a wrong count for one kind of entry shows up apart from
    // the large run.
    Bundle bundle("en");
    EXPECT_EQ(bundle.add_resource(unit), std::size(broken));
    EXPECT_TRUE(bundle.has_message("good"));
  }
  std::string junk;
  std::size_t units = 0;
  // Only whole units are appended, which keeps units times the array size exact. The text ends up
  // slightly above 10 MB.
  for (; junk.size() < 10'000'000; ++units) junk += unit;
  Bundle bundle("en");
  // The CPU time of this thread: other work on the machine does not count.
  const auto started = qor_testing::thread_time();
  // The good message is defined again in every unit, and these repeats add nothing to the error
  // count.
  EXPECT_EQ(bundle.add_resource(junk), units * std::size(broken));
  const std::chrono::duration<double> took = qor_testing::thread_time() - started;
  EXPECT_LT(took.count(), 1.0 * qor_testing::kSlowdown) << took.count() << " s";
}

// A repeated key inside one catalogue keeps its first text, unlike a repeated tag given to
// build_bundles, where the later pair stays.
TEST(FtlParse, FirstDefinitionWinsSilently) {
  qor_testing::CaptureLog log;
  const BundleMap map = one_bundle("en", "key = first\nkey = second\n");
  EXPECT_EQ(format(map, "key"), "first");
  EXPECT_TRUE(log.lines().empty());
}

TEST(FtlParse, CommentsAndBlankLinesAreSkipped) {
  qor_testing::CaptureLog log;
  const BundleMap map = one_bundle("en", "# one\n## two\n### three\n#\n\n   \nkey = value\n");
  EXPECT_EQ(format(map, "key"), "value");
  // The empty log shows that the bare "#" and the line of blanks are skipped as well, not counted
  // as junk.
  EXPECT_TRUE(log.lines().empty());
}

// The braces are balanced, so it is the depth alone that makes m fail. The entry is dropped whole
// and reading goes on with the next one.
TEST(FtlParse, DeepNestingIsRefusedNotOverflowed) {
  std::string deep = "m = ";
  for (int i = 0; i < 5000; ++i) deep += '{';
  deep += "\"x\"";
  for (int i = 0; i < 5000; ++i) deep += '}';
  deep += "\nok = fine\n";
  const BundleMap map = one_bundle("en", deep);
  EXPECT_EQ(format(map, "m"), std::nullopt);
  EXPECT_EQ(format(map, "ok"), "fine");
}

TEST(FtlFormat, ExpandingReferencesStayBounded) {
  // Each level doubles the text; the placeable bound stops it long before 2^30 copies.
  std::string ftl = "m0 = x\n";
  // m1 holds two copies of x, m2 four, and so on up to m30.
  for (int i = 1; i <= 30; ++i) {
    ftl += "m" + std::to_string(i) + " = {m" + std::to_string(i - 1) + "}{m" +
           std::to_string(i - 1) + "}\n";
  }
  const BundleMap map = one_bundle("en", ftl);
  const std::optional<std::string> text = format(map, "m30");
  // Reaching the bound still yields a text, cut short, and not nullopt.
  ASSERT_TRUE(text.has_value());
  EXPECT_LT(text->size(), 10000u);
}

TEST(FtlFormat, OutputOfOneCallIsBounded) {
  const std::string big(2u << 20, 'x');  // 2 MiB
  std::string refs;
  // Expanded in full, these references would come to 200 MiB.
  for (int i = 0; i < 100; ++i) refs += "{big}";
  // A message of 900,018 bytes made of references stays whole: nested text counts once.
  const std::string part(300000, 'y');
  const BundleMap map =
      one_bundle("en", "big = " + big + "\nrefs = " + refs + "\nnear = tail {big}\npart = " + part +
                           "\nthree = {part}{part}{part}\nwhole = {three}\n");
  const struct {
    const char* key;
    std::string expected;
  } bounded[] = {
      {"big", "{???}"},
      {"refs", kFsi + "{???}"},
      {"near", "tail " + kFsi + "{???}"},
  };
  for (const auto& c : bounded) EXPECT_EQ(format(map, c.key), c.expected) << c.key;
  const std::optional<std::string> whole = format(map, "whole");
  ASSERT_TRUE(whole.has_value());
  // Three parts of 300,000 bytes and six marks of three bytes each make the 900,018. The reference
  // in whole stands alone in its pattern, so it adds no marks of its own.
  EXPECT_EQ(*whole, kFsi + part + kPdi + kFsi + part + kPdi + kFsi + part + kPdi);
}

TEST(FtlParse, BytesThatAreNotUtf8BreakOnlyTheirEntry) {
  qor_testing::CaptureLog log;
  const BundleMap map = one_bundle("fr",
                                   "good = caf\xC3\xA9 \xF0\x9F\x98\x80\n"
                                   "latin1 = caf\xE9\n"
                                   "# comment \xFF\n"
                                   "attr = ok\n    .title = \xC3\x28\n"
                                   "surrogate = \xED\xA0\x80\n"
                                   "after = After\n");
  // The four are latin1, the comment, attr and surrogate: a comment with a bad byte counts too.
  // Bytes that encode a surrogate are not valid UTF-8 either.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "WARN  qor_localization: qor-localization: fr: 4 syntax error(s)"});
  EXPECT_EQ(format(map, "good"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(format(map, "after"), "After");
  // The bad byte is in the attribute of attr, yet its sound value "ok" is lost with it, since a
  // message is kept or dropped as a whole.
  for (const char* dropped : {"latin1", "attr", "attr.title", "surrogate"}) {
    EXPECT_EQ(format(map, dropped), std::nullopt) << dropped;
  }
}

TEST(FtlBundles, TagThatDoesNotParseUsesEnglishUnderItsOwnKey) {
  const CatalogPair pairs[] = {{"not a tag!", "m = { $n ->\n [one] one\n *[other] other\n}"},
                               {"xx", "m = second"},
                               {"xx", "m = third"}};
  const BundleMap map = build_bundles(pairs);
  ASSERT_TRUE(map.contains(std::string_view("not a tag!")));
  // The map keeps the tag as it was given, while the bundle behind it works with English, so 1
  // picks [one].
  EXPECT_EQ(map.at("not a tag!").locale_tag(), "en");
  EXPECT_EQ(lookup_in_bundles(map, "not a tag!", "m", make_format_args({{"n", num(1)}})), "one");
  EXPECT_EQ(lookup_in_bundles(map, "xx", "m", {}), "third");  // the later pair of a tag stays
}

TEST(FtlBundles, ManyDistinctTagsEachKeepTheirLocale) {
  // Past the tags kept for the whole process, bundles read their own; all answer alike.
  std::vector<Bundle> bundles;
  // The number makes every tag distinct, and the languages alternate so that neighbours differ.
  for (int i = 0; i < 150; ++i) {
    bundles.emplace_back((i % 2 == 0 ? "fr-x-t" : "ar-x-t") + std::to_string(i));
  }
  bundles.emplace_back("fr-x-t0");  // a kept one, asked again
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    // The last bundle repeats tag 0, so its number is 0 and not its index, 150.
    const int n = i + 1 == bundles.size() ? 0 : static_cast<int>(i);
    EXPECT_EQ(bundles[i].locale_tag(), (n % 2 == 0 ? "fr-x-t" : "ar-x-t") + std::to_string(n));
    // For 3, Arabic picks [few] and French the default, so a bundle that got another one's locale
    // would show in the plural as well as in its tag.
    bundles[i].add_resource("m = { $n ->\n [one] one\n [few] few\n *[other] other\n}\n");
    EXPECT_EQ(bundles[i].format("m", std::nullopt, make_format_args({{"n", num(3)}})),
              n % 2 == 0 ? "other" : "few")
        << bundles[i].locale_tag();
  }
}

TEST(FtlBundles, BundlesWithoutEntriesAnswerNothing) {
  // No resource added yet, then one that holds only a term: no message is found, and a message
  // added later sees the term.
  Bundle bundle("en");
  EXPECT_FALSE(bundle.has_message("m"));
  EXPECT_EQ(bundle.format("m", std::nullopt, {}), std::nullopt);
  bundle.add_resource("-brand = Loom\n");
  // A term is no message: it is found neither by its bare name nor with the dash, and serves only
  // references inside patterns.
  EXPECT_FALSE(bundle.has_message("brand"));
  EXPECT_FALSE(bundle.has_message("-brand"));
  bundle.add_resource("m = Hello { -brand }\n");
  EXPECT_EQ(bundle.format("m", std::nullopt, {}), "Hello " + kFsi + "Loom" + kPdi);
}

// The two values of a are not adjacent, so the later one has to win across other arguments.
TEST(FtlBundles, LaterArgumentOfANameWins) {
  const BundleMap map = one_bundle("en", "m = {$a}");
  EXPECT_EQ(
      format(map, "m", {{"a", std::string("1")}, {"b", std::string("x")}, {"a", std::string("2")}}),
      "2");
}

}  // namespace
}  // namespace qor_localization::ftl_test
