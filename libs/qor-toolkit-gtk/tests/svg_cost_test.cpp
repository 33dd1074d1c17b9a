#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colliding_svg_ids.hpp"
#include "images/image_codecs.hpp"
#include "images/svg_cost.hpp"
#include "qor_core/symbols.hpp"
#include "qor_testing/thread_time.hpp"

namespace qor_toolkit_gtk::svg_cost_test {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string document(const std::string& body, const std::string& size = "width='64' height='64'") {
  return "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' "
         "xmlns:xlink='http://www.w3.org/1999/xlink' " +
         size + ">" + body + "</svg>";
}

// A filter of `steps` chained blurs, every result kept for a merge at the end.
std::string blur_chain(int steps) {
  std::string filter = "<filter id='f'>";
  for (int i = 0; i < steps; ++i) {
    filter += "<feGaussianBlur in='" +
              (i == 0 ? std::string("SourceGraphic") : "r" + std::to_string(i - 1)) +
              "' stdDeviation='40' result='r" + std::to_string(i) + "'/>";
  }
  filter += "<feMerge>";
  for (int i = 0; i < steps; ++i) filter += "<feMergeNode in='r" + std::to_string(i) + "'/>";
  return filter + "</feMerge></filter>";
}

// `levels` levels of <use>, each drawing the level below ten times.
std::string use_bomb(int levels) {
  std::string defs = "<defs><rect id='l0' width='1' height='1'/>";
  for (int level = 1; level <= levels; ++level) {
    defs += "<g id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i) defs += "<use href='#l" + std::to_string(level - 1) + "'/>";
    defs += "</g>";
  }
  return defs + "</defs><use href='#l" + std::to_string(levels) + "'/>";
}

std::string nested_groups(int depth, const std::string& attributes) {
  std::string body;
  for (int i = 0; i < depth; ++i) body += "<g " + attributes + ">";
  body += "<rect width='10' height='10'/>";
  for (int i = 0; i < depth; ++i) body += "</g>";
  return body;
}

std::string png_data_uri(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x336699ffu);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(buffer), size);
  std::string uri = std::string("data:image/png;base64,") + encoded;
  g_free(encoded);
  g_free(buffer);
  return uri;
}

// Icons and illustrations as editors and the framework write them: all drawn, each with the
// layers it really opens.
TEST(SvgCost, OrdinaryDocumentsPassWithTheirLayers) {
  struct Case {
    const char* what;
    std::string svg;
    std::uint32_t layers;
  };
  const std::vector<Case> cases = {
      {"a plain icon", document("<path d='M0 0h10v10z' fill='#333'/>"), 0},
      {"opacity of one is no layer",
       document("<g style='opacity:1;fill:#fff'><g opacity='1'><rect width='4' height='4'/></g>"
                "</g>"),
       0},
      {"a half-transparent group", document(nested_groups(1, "opacity='0.5'")), 1},
      {"a percentage opacity", document(nested_groups(1, "style='opacity: 40%'")), 1},
      {"gradients add no layer",
       document("<defs><linearGradient id='g'><stop offset='0'/><stop offset='1'/>"
                "</linearGradient></defs><rect width='9' height='9' fill='url(#g)'/>"),
       0},
      {"a drop shadow of three steps on a clipped group",
       document("<defs><filter id='shadow'><feGaussianBlur stdDeviation='2'/>"
                "<feOffset dx='1' dy='1'/><feMerge><feMergeNode/><feMergeNode in='SourceGraphic'/>"
                "</feMerge></filter><clipPath id='c'><circle r='20'/></clipPath></defs>"
                "<g clip-path='url(#c)'><path style='filter:url(#shadow)' d='M0 0h9v9z'/></g>"),
       8},  // two surfaces a filter step
      {"a symbol drawn through <use>, its filter unused",
       document("<defs>" + blur_chain(30) +
                "<symbol id='s'><rect width='3' height='3'/></symbol></defs>"
                "<use xlink:href='#s'/><use xlink:href='#s' x='5'/>"),
       0},
      {"a masked drawing",
       document("<mask id='m'><rect width='9' height='9' fill='white'/></mask>"
                "<rect width='9' height='9' mask='url(#m)'/>"),
       2},
      {"a stylesheet that styles colours only",
       document("<style><![CDATA[.a{fill:#f00}.b{stroke:#00f}]]></style>"
                "<g class='a'><rect class='b' width='2' height='2'/></g>"),
       0},
      {"a stylesheet with opacity counts every drawn element on a path, the root's too",
       document("<style>.faded{opacity:.5}</style><g><g class='faded'><rect/></g></g>"), 4},
      {"a reference to itself adds nothing", document("<g id='me'><use href='#me'/></g>"), 0},
      {"comments and processing hide no markup",
       document("<!-- <g opacity='0.1'> --><?pi <g opacity='0.1'>?><rect/>"), 0},
      {"an embedded image of a few pixels",
       document("<image width='4' height='4' href='" + png_data_uri(4, 4) + "'/>"), 0},
      {"entities of text holding brackets",
       "<!DOCTYPE svg [<!ENTITY a \"x]>y\"><!ENTITY b 'z'>]>" + document("<text>&a;&b;</text>"), 0},
      {"a subset of comments, instructions and literals holding brackets",
       "<!DOCTYPE svg PUBLIC '-//x[y]//EN' 'a>b' [<!-- ] > --><?pi ] > ?>"
       "<!ATTLIST svg a CDATA ']>'><!ENTITY b 'z'>]>" +
           document("<text>&b;</text>"),
       0},
  };
  for (const Case& c : cases) {
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(c.svg));
    ASSERT_TRUE(cost.ok()) << c.what << ": " << cost.error();
    EXPECT_EQ(cost.value().layers, c.layers) << c.what;
  }
}

TEST(SvgCost, TheFrameworksSymbolsPass) {
  for (std::uint8_t id = 0; id < qor_core::kSymbolCount; ++id) {
    const std::optional<std::string> markup =
        qor_core::symbol_svg_markup(*qor_core::symbol_from_id(id));
    if (!markup) continue;
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(*markup));
    ASSERT_TRUE(cost.ok()) << static_cast<int>(id) << ": " << cost.error();
    EXPECT_EQ(svg_drawing_pixels(cost.value()), kFreeImagePixels);
  }
}

// Documents whose drawing would hold more surfaces or draw more elements than any drawing needs,
// or that smuggle markup or an image past the caps: refused with the reason, before the renderer
// sees them, also by the decoder's own check.
TEST(SvgCost, HostileDocumentsAreRefusedWithTheReason) {
  const std::string large_image = png_data_uri(2100, 2100);
  struct Case {
    const char* what;
    std::string svg;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a chain of 32 blurs",
       document("<defs>" + blur_chain(32) + "</defs><rect width='9' height='9' filter='url(#f)'/>"),
       "more than 64 layers and filter results at once"},
      {"70 nested half-transparent groups", document(nested_groups(70, "opacity='.5'")),
       "more than 64 layers and filter results at once"},
      {"layers stacked through <use> references",
       document("<defs><g id='a' opacity='.5'><rect/></g>" +
                [] {
                  std::string chain;
                  for (int i = 1; i <= 70; ++i) {
                    chain += "<g id='a" + std::to_string(i) + "' opacity='.5'><use href='#" +
                             (i == 1 ? std::string("a") : "a" + std::to_string(i - 1)) + "'/></g>";
                  }
                  return chain;
                }() +
                "</defs><use href='#a70'/>"),
       "more than 64 layers and filter results at once"},
      {"a filter applied by a stylesheet",
       document("<style>rect{filter:url(#f)}</style><defs>" + blur_chain(70) + "</defs><rect/>"),
       "more than 64 layers and filter results at once"},
      {"<use> drawing ten million rectangles", document(use_bomb(7)),
       "more than 1000000 elements drawn"},
      {"patterns filling each other",
       document("<defs>" +
                [] {
                  std::string patterns = "<pattern id='p0'><rect width='1' height='1'/></pattern>";
                  for (int i = 1; i <= 8; ++i) {
                    patterns += "<pattern id='p" + std::to_string(i) + "'>";
                    for (int j = 0; j < 8; ++j) {
                      patterns += "<rect width='1' height='1' fill='url(#p" +
                                  std::to_string(i - 1) + ")'/>";
                    }
                    patterns += "</pattern>";
                  }
                  return patterns;
                }() +
                "</defs><rect width='9' height='9' fill='url(#p8)'/>"),
       "more than 1000000 elements drawn"},
      {"an entity of markup",
       "<!DOCTYPE svg [<!ENTITY g '<g opacity=\".5\">'>]>" + document("&g;&g;"),
       "an entity that holds markup"},
      {"an entity of markup after a bracket in a quoted value",
       "<!DOCTYPE svg [<!ENTITY t \"]>\"><!ENTITY g '<g opacity=\".5\">'>]>" + document("&g;&g;"),
       "an entity that holds markup"},
      {"an entity of markup after a bracket in a comment",
       "<!DOCTYPE svg [<!-- ] --><!ENTITY g '<g opacity=\".5\">'>]>" + document("&g;&g;"),
       "an entity that holds markup"},
      {"an entity of markup after a bracket in a processing instruction",
       "<!DOCTYPE svg [<?pi ]> ?><!ENTITY g '<g opacity=\".5\">'>]>" + document("&g;&g;"),
       "an entity that holds markup"},
      {"an entity of markup after a bracket in an attribute's default",
       "<!DOCTYPE svg [<!ATTLIST svg a CDATA ']'><!ENTITY g '<g opacity=\".5\">'>]>" +
           document("&g;&g;"),
       "an entity that holds markup"},
      {"an entity of markup after a bracket in the external id",
       "<!DOCTYPE svg SYSTEM 'a[b>' [<!ENTITY g '<g opacity=\".5\">'>]>" + document("&g;&g;"),
       "an entity that holds markup"},
      {"an element with two ids", document("<g id='a' id='b'/>"),
       "an element with more than one id"},
      {"an embedded image past the caps", document("<image href='" + large_image + "'/>"),
       "embedded images of 4410000 pixels: more than 4194304"},
      {"an image past the caps in a filter",
       document("<filter id='f'><feImage href='" + large_image +
                "'/></filter><rect filter='url(#f)'/>"),
       "embedded images of 4410000 pixels: more than 4194304"},
      {"an embedded SVG document",
       document(
           "<image href='data:image/svg+xml;utf8,<svg xmlns=\"http://www.w3.org/2000/svg\"/>'/>"),
       "an SVG document embedded as an image"},
  };
  for (const Case& c : cases) {
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(c.svg));
    ASSERT_FALSE(cost.ok()) << c.what;
    EXPECT_EQ(cost.error(), c.reason) << c.what;
    EXPECT_EQ(decode_refusal(bytes_of(c.svg)), "the SVG document: " + std::string(c.reason))
        << c.what;
  }
}

// The same document with its references hidden in entities declared in its subset.
struct Hidden {
  std::string subset;  // the entities' declarations
  std::string body;
};

std::string hidden(const Hidden& h) {
  return "<?xml version='1.0'?><!DOCTYPE svg [" + h.subset + "]>\n" + document(h.body);
}

// `use_bomb`, each reference's target an entity of its own.
Hidden hidden_use_bomb(int levels) {
  Hidden h;
  std::string defs = "<defs><rect id='l0' width='1' height='1'/>";
  for (int level = 1; level <= levels; ++level) {
    const std::string below = std::to_string(level - 1);
    h.subset += "<!ENTITY r" + below + " '#l" + below + "'>";
    defs += "<g id='l" + std::to_string(level) + "'>";
    for (int i = 0; i < 10; ++i) defs += "<use href='&r" + below + ";'/>";
    defs += "</g>";
  }
  h.subset += "<!ENTITY top '#l" + std::to_string(levels) + "'>";
  h.body = defs + "</defs><use href='&top;'/>";
  return h;
}

// A filter, a reference, an opacity or a stylesheet costs the same written out or hidden in
// entities, nested or not, or in character references.
TEST(SvgCost, EntitiesCostWhatTheyStandFor) {
  const std::string filtered = "<rect width='9' height='9' filter='url(#f)'/>";
  struct Case {
    const char* what;
    std::string written;
    std::string hidden;
  };
  const std::vector<Case> cases = {
      {"a filter of 24 blurs", document("<defs>" + blur_chain(24) + "</defs>" + filtered),
       hidden({"<!ENTITY f 'url(#f)'>",
               "<defs>" + blur_chain(24) + "</defs><rect width='9' height='9' filter='&f;'/>"})},
      {"a filter of 32 blurs, past the layers",
       document("<defs>" + blur_chain(32) + "</defs>" + filtered),
       hidden({"<!ENTITY f 'url(#f)'>",
               "<defs>" + blur_chain(32) + "</defs><rect width='9' height='9' filter='&f;'/>"})},
      {"a filter in nested entities", document("<defs>" + blur_chain(24) + "</defs>" + filtered),
       hidden({"<!ENTITY f '&u;(&h;f)'><!ENTITY u 'url'><!ENTITY h '#'>",
               "<defs>" + blur_chain(24) + "</defs><rect width='9' height='9' filter='&f;'/>"})},
      {"a filter in character references",
       document("<defs>" + blur_chain(24) + "</defs>" + filtered),
       document("<defs>" + blur_chain(24) +
                "</defs><rect width='9' height='9' "
                "filter='u&#114;l(&#x23;f)'/>")},
      {"a filter in an entity of a character reference",
       document("<defs>" + blur_chain(24) + "</defs>" + filtered),
       hidden({"<!ENTITY f 'u&#38;#114;l(#f)'>",
               "<defs>" + blur_chain(24) + "</defs><rect width='9' height='9' filter='&f;'/>"})},
      {"a filter in a stylesheet",
       document("<style>rect{filter:url(#f)}</style><defs>" + blur_chain(24) + "</defs><rect/>"),
       hidden({"<!ENTITY css 'rect{filter:url(#f)}'>",
               "<style>&css;</style><defs>" + blur_chain(24) + "</defs><rect/>"})},
      {"70 half-transparent groups", document(nested_groups(70, "opacity='.5'")),
       hidden({"<!ENTITY o '.5'>", nested_groups(70, "opacity='&o;'")})},
      {"<use> drawing ten million rectangles", document(use_bomb(7)), hidden(hidden_use_bomb(7))},
      {"<use> drawing ten thousand rectangles", document(use_bomb(4)), hidden(hidden_use_bomb(4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qor::Expected<SvgCost> written = svg_cost(bytes_of(c.written));
    const qor::Expected<SvgCost> in_entities = svg_cost(bytes_of(c.hidden));
    ASSERT_EQ(in_entities.ok(), written.ok())
        << (written.ok() ? in_entities.error() : written.error());
    if (written.ok()) {
      EXPECT_EQ(in_entities.value().layers, written.value().layers);
      EXPECT_EQ(in_entities.value().drawn_elements, written.value().drawn_elements);
      EXPECT_EQ(svg_drawing_pixels(in_entities.value()), svg_drawing_pixels(written.value()));
    } else {
      EXPECT_EQ(in_entities.error(), written.error());
    }
  }
}

// Entities that stand for more text than any drawing needs, refer to themselves or nest without
// end are refused, found from their lengths before any of it is written out: in a few
// milliseconds of the thread's CPU time, where writing out a billion bytes takes seconds.
TEST(SvgCost, EntityBombsAreRefusedQuickly) {
  const auto laughs = [](int levels) {
    std::string subset = "<!ENTITY l0 'lol'>";
    for (int level = 1; level <= levels; ++level) {
      subset += "<!ENTITY l" + std::to_string(level) + " '";
      for (int i = 0; i < 10; ++i) subset += "&l" + std::to_string(level - 1) + ";";
      subset += "'>";
    }
    return subset;
  };
  const std::string many_uses = [] {
    std::string body;
    for (int i = 0; i < 100; ++i) body += "<g class='&big;'/>";
    return body;
  }();
  std::string nested = "<!ENTITY n0 'x'>";
  for (int i = 1; i <= 40; ++i) {
    nested += "<!ENTITY n" + std::to_string(i) + " '&n" + std::to_string(i - 1) + ";'>";
  }
  const std::string too_costly = "entities that add more than 4 MiB to the document";
  struct Case {
    const char* what;
    std::string svg;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a billion laughs in an element's content", hidden({laughs(9), "<text>&l9;</text>"}),
       too_costly},
      {"a billion laughs in a value", hidden({laughs(9), "<g class='&l9;'/>"}), too_costly},
      {"an entity of 64 KiB used a hundred times",
       hidden({"<!ENTITY big '" + std::string(64 * 1024, 'x') + "'>", many_uses}), too_costly},
      {"an entity that refers to itself", hidden({"<!ENTITY a 'x&a;'>", "<text>&a;</text>"}),
       "an entity that refers to itself"},
      {"entities that refer to each other",
       hidden({"<!ENTITY a '&b;'><!ENTITY b '&a;'>", "<g class='&a;'/>"}),
       "an entity that refers to itself"},
      {"entities nested 40 deep", hidden({nested, "<text>&n40;</text>"}),
       "entities nested more than 32 deep"},
      {"markup in a character reference", hidden({"<!ENTITY g '&#60;g opacity=\".5\">'>", "&g;"}),
       "an entity that holds markup"},
      {"a parameter entity's reference", hidden({"<!ENTITY % p 'x'><!ENTITY a '%p;'>", "&a;"}),
       "an entity that refers to a parameter entity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = qor_testing::thread_time();
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(c.svg));
    const auto spent = qor_testing::thread_time() - before;
    ASSERT_FALSE(cost.ok());
    EXPECT_EQ(cost.error(), c.reason);
    EXPECT_LT(spent, std::chrono::milliseconds(250));
  }
  // Entities used within the bound pass: a hundred uses of 16 KiB.
  const std::string within =
      hidden({"<!ENTITY big '" + std::string(16 * 1024, 'x') + "'>", many_uses});
  EXPECT_TRUE(svg_cost(bytes_of(within)).ok());
}

// `count` copies of the element.
std::string repeated(const std::string& element, std::size_t count) {
  std::string text;
  text.reserve(element.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += element;
  return text;
}

// The walk ends at the first limit passed, without reading what follows: each document ends
// with a refusal of its own (an entity of markup) that a walk reading on would report instead.
// A document at the limits passes.
TEST(SvgCost, TheWalkStopsAtTheFirstLimitPassed) {
  const std::string past_the_end = "<!DOCTYPE svg [<!ENTITY g '<g/>'>]>";
  const std::size_t limit = kMaxSvgDrawnElements;
  struct Case {
    const char* what;
    std::string svg;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a flood of empty groups", document(repeated("<g/>", limit) + past_the_end),
       "more than 1000000 elements drawn"},
      {"a flood of groups never drawn",
       document("<defs>" + repeated("<g/>", limit) + "</defs>" + past_the_end),
       "more than 1000000 elements"},
      {"a flood of references",
       document("<g fill='" + repeated("url(#a)", limit + 1) + "'/>" + past_the_end),
       "more than 1000000 references"},
      {"a flood of references in a stylesheet",
       document("<style>" + repeated("g{fill:url(#a)}", limit + 1) + "</style>" + past_the_end),
       "more than 1000000 references"},
  };
  for (const Case& c : cases) {
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(c.svg));
    ASSERT_FALSE(cost.ok()) << c.what;
    EXPECT_EQ(cost.error(), c.reason) << c.what;
  }
  // The root and a million less one groups: a million elements drawn.
  const qor::Expected<SvgCost> at_limit = svg_cost(bytes_of(document(repeated("<g/>", limit - 1))));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_EQ(at_limit.value().drawn_elements, limit);
}

// Each part of a document is read once: a million declarations (the walk once looked for a
// subset to the end of the document after each, minutes of CPU for these 5 MB) cost what their
// length does. Measured in the thread's CPU time, which a busy machine does not lengthen; the
// bound is a hundred times what the scan takes.
TEST(SvgCost, DeclarationsAndUnclosedMarkupAreReadOnce) {
  struct Case {
    const char* what;
    std::string svg;
  };
  const std::vector<Case> cases = {
      {"a million declarations", repeated("<!a>", 1'000'000) + document("<rect/>")},
      {"a million entity starts in one subset",
       "<!DOCTYPE svg [" + repeated("<!ENTITY", 1'000'000) + " a 'b'>]>" + document("<rect/>")},
      {"a million unclosed declarations", document("<rect/>") + repeated("<!x [", 1'000'000)},
  };
  for (const Case& c : cases) {
    const auto before = qor_testing::thread_time();
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(c.svg));
    const auto spent = qor_testing::thread_time() - before;
    ASSERT_TRUE(cost.ok()) << c.what << ": " << cost.error();
    EXPECT_LT(spent, std::chrono::seconds(2)) << c.what;
  }
}

// Ids built to share the standard library's hash value, in one element, in many, and looked up
// by many references: the scan keeps ids under a key of its own, so each is read in a time of
// its length, far below the decoder's CPU bound (with the unkeyed hash, every insertion walked
// all the ids before it: minutes of CPU). Measured in the thread's CPU time.
TEST(SvgCost, IdsBuiltToCollideCostWhatTheirLengthDoes) {
  constexpr std::size_t kIds = 60'000;
  const std::vector<std::string> ids = colliding_svg_ids::ids(3);
  const std::hash<std::string_view> standard_hash;
  ASSERT_EQ(standard_hash(ids[0]), standard_hash(ids[1]));
  ASSERT_EQ(standard_hash(ids[0]), standard_hash(ids[2]));
  struct Case {
    const char* what;
    std::string svg;
    const char* refusal;  // none: the cost is read
  };
  const std::vector<Case> cases = {
      {"in one element", colliding_svg_ids::in_one_element(kIds),
       "an element with more than one id"},
      {"in many elements", colliding_svg_ids::in_many_elements(kIds), nullptr},
      {"with references", colliding_svg_ids::with_references(kIds / 2, 4 * kIds), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = qor_testing::thread_time();
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(c.svg));
    const auto spent = qor_testing::thread_time() - before;
    if (c.refusal == nullptr) {
      EXPECT_TRUE(cost.ok()) << cost.error();
    } else {
      ASSERT_FALSE(cost.ok());
      EXPECT_EQ(cost.error(), c.refusal);
    }
    EXPECT_LT(spent, kMaxSvgScanCpu / 4);
  }
}

// A scan whose image is no longer wanted ends within a few thousand steps of it (it looks every
// 4096): inside one long element, inside one long value, and while references resolve (3,000 of
// them read and 3,000 resolved).
TEST(SvgCost, ACancelledScanEndsWithoutReadingOn) {
  std::string long_element = "<g";
  for (int i = 0; i < 100'000; ++i) long_element += " a" + std::to_string(i) + "='1'";
  const auto references = [](int count) {
    std::string text = "<g id='a'/><g fill='";
    for (int i = 0; i < count; ++i) text += "url(#a)";
    return text + "'/>";
  };
  const std::string cases[] = {document(long_element + "/>"), document(references(100'000)),
                               document(references(3'000))};
  const std::atomic<bool> cancelled{true};
  for (const std::string& svg : cases) {
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(svg), &cancelled);
    ASSERT_FALSE(cost.ok());
    EXPECT_EQ(cost.error(), kSvgScanCancelled);
    EXPECT_TRUE(svg_cost(bytes_of(svg)).ok());
  }
}

// The size the root declares, read as the renderer reads it (its sizes measured with this
// system's librsvg), so that the decoder's answer can be held to it; none where the renderer
// would measure the drawing, know the fonts, or follow a stylesheet.
TEST(SvgCost, TheRootsDeclaredSizeIsReadAsTheRendererReadsIt) {
  const auto root = [](const std::string& attributes, const std::string& body = "") {
    return "<svg xmlns='http://www.w3.org/2000/svg' " + attributes + ">" + body + "</svg>";
  };
  struct Case {
    std::string svg;
    std::uint32_t width;  // 0: none declared that the scan can tell
    std::uint32_t height;
  };
  const std::vector<Case> cases = {
      {root("width='1' height='1'"), 1, 1},
      {root("width='2in' height='1cm'"), 180, 35},
      {root("width='5pt' height='3pc'"), 6, 45},
      {root("width='2.5' height='3.5'"), 3, 4},
      {root("width='1e1' height=' 7 '"), 10, 7},
      {root("viewBox='0 0 30 20'"), 30, 20},
      {root("viewBox='0,0,30.5,20.5'"), 31, 21},
      {root("width='50%' viewBox='0 0 30 20'"), 30, 20},
      {root("width='10' viewBox='0 0 30 20'"), 10, 7},
      {root("height='10' viewBox='0 0 30 20'"), 15, 10},
      {root("width='9' height='8' viewBox='0 0 -1 5'"), 9, 8},
      {"<?xml version='1.0'?><!-- c -->" + root("width='9' height='9'"), 9, 9},
      // The drawing measured, the fonts known, the size left to a style, or sides of which one
      // follows the resolution and the other does not.
      {root(""), 0, 0},
      {root("width='5px' height='3mm'"), 0, 0},
      {root("width='50%' height='20'"), 0, 0},
      {root("width='2em' height='3ex'"), 0, 0},
      {root("width='0.4' height='2'"), 0, 0},
      {root("width='1' height='1' style='width:500px;height:500px'"), 0, 0},
      {root("width='1' height='1'", "<style>svg{width:500px;height:400px}</style>"), 0, 0},
      {"<?xml-stylesheet href='data:text/css,svg{width:9px}'?>" + root("width='1' height='1'"), 0,
       0},
      {root("width='&w;' height='1'"), 0, 0},
      // An entity's reference is read as what it stands for.
      {"<!DOCTYPE svg [<!ENTITY w '500'>]>" + root("width='&w;' height='1'"), 500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(c.svg));
    ASSERT_TRUE(cost.ok()) << cost.error();
    EXPECT_EQ(cost.value().declared_width, c.width);
    EXPECT_EQ(cost.value().declared_height, c.height);
  }
}

// Base64 payloads too short to hold a byte are images without data, refused quietly: GLib's
// decoder takes them as a programming error (a critical, fatal under G_DEBUG=fatal-criticals).
TEST(SvgCost, ShortBase64PayloadsAreRefusedWithoutACritical) {
  int criticals = 0;
  const guint handler = g_log_set_handler(
      "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &criticals);
  const std::string payloads[] = {"A", "", std::string("A\0BC", 4)};
  for (const std::string& payload : payloads) {
    SCOPED_TRACE(payload);
    const std::string svg =
        document("<image width='4' height='4' href='data:image/png;base64," + payload + "'/>");
    const qor::Expected<SvgCost> cost = svg_cost(bytes_of(svg));
    ASSERT_FALSE(cost.ok());
    EXPECT_EQ(cost.error(),
              "an embedded image: not a PNG, JPEG, GIF, BMP, TIFF, WebP or SVG image");
  }
  g_log_remove_handler("GLib", handler);
  EXPECT_EQ(criticals, 0);
}

// The drawing shrinks as its layers and images grow, so that they fit together.
TEST(SvgCost, TheDrawingLeavesRoomForItsLayers) {
  EXPECT_EQ(svg_drawing_pixels(SvgCost{}), kFreeImagePixels);
  const SvgCost chain{26, 1, 0};
  EXPECT_LE(svg_drawing_pixels(chain) * (26 + 2), kSvgSurfacePixels);
  EXPECT_GT(svg_drawing_pixels(chain) * (26 + 3), kSvgSurfacePixels);
  const SvgCost pictures{0, 1, kSvgSurfacePixels / 4};
  EXPECT_EQ(svg_drawing_pixels(pictures), kSvgSurfacePixels / 4);
  EXPECT_EQ(svg_drawing_pixels(SvgCost{kMaxSvgLayers, 1, kSvgSurfacePixels / 4}),
            kSvgSurfacePixels / 2 / (kMaxSvgLayers + 2));
}

}  // namespace
}  // namespace qor_toolkit_gtk::svg_cost_test
