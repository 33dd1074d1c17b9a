// Text measurement, font families and faces, the bundled-font checks, label attributes and the
// per-kind native sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "font_bytes.hpp"
#include "fonts/app_fonts.hpp"
#include "layout/native_sizing.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "text/label_style.hpp"
#include "text/text_measure.hpp"
#include "widgets/spinner.hpp"

// A face that answers a fixed name and description, for the face conversion.
struct TestFace {
  // The parent has to come first, as GObject treats a pointer to the instance as a pointer to its
  // parent type. The name is borrowed and must outlive the face; the description is owned and
  // freed in test_face_finalize.
  PangoFontFace parent;
  const char* name;
  PangoFontDescription* description;
};
struct TestFaceClass {
  PangoFontFaceClass parent;
};
// Declares test_face_init and test_face_class_init, defined below, and generates
// test_face_get_type and the test_face_parent_class pointer that the finalizer uses.
G_DEFINE_TYPE(TestFace, test_face, PANGO_TYPE_FONT_FACE)

static const char* test_face_name(PangoFontFace* face) {
  return reinterpret_cast<TestFace*>(face)->name;
}
static PangoFontDescription* test_face_describe(PangoFontFace* face) {
  // Callers of pango_font_face_describe own and free what they get, so the face hands out a copy.
  // Returning its own description would free it twice.
  return pango_font_description_copy(reinterpret_cast<TestFace*>(face)->description);
}
// Frees the face's own part first and chains up last, because the parent's finalizer ends the
// object's life.
static void test_face_finalize(GObject* object) {
  pango_font_description_free(reinterpret_cast<TestFace*>(object)->description);
  G_OBJECT_CLASS(test_face_parent_class)->finalize(object);
}
static void test_face_class_init(TestFaceClass* klass) {
  klass->parent.get_face_name = test_face_name;
  klass->parent.describe = test_face_describe;
  G_OBJECT_CLASS(klass)->finalize = test_face_finalize;
}
static void test_face_init(TestFace*) {}

namespace qor_toolkit_gtk::text_gui_test {
namespace {

using qor_core::GRef;

GRef<GObject> sunk(GtkWidget* widget) { return GRef<GObject>::retain(G_OBJECT(widget)); }
GtkWidget* widget_of(const GRef<GObject>& ref) { return GTK_WIDGET(ref.get()); }

// A plain GObject starts with one full reference that belongs to its creator, so the result is
// adopted; retaining it would leave one reference too many and leak the face.
GRef<GObject> test_face(const char* name, int weight, PangoStyle style) {
  auto* face = static_cast<TestFace*>(g_object_new(test_face_get_type(), nullptr));
  face->name = name;
  face->description = pango_font_description_new();
  pango_font_description_set_weight(face->description, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(face->description, style);
  return GRef<GObject>::adopt(G_OBJECT(face));
}

TEST(TextMeasure, EmptyTextHasNoWidthButACapHeight) {
  const TextMetrics empty = measure_text("", {}, 13);
  EXPECT_EQ(empty.logical_width, 0);
  EXPECT_EQ(empty.ink_width, 0);
  // The cap height comes from the font and not from the text, so it is there even without a glyph.
  EXPECT_GT(empty.cap_height, 0);
}

TEST(TextMeasure, CachedAnswersMatchAFreshLayout) {
  const TextFont bold{std::nullopt, false, 6};
  // The second call can answer from the cache, while measure_text_uncached lays the text out
  // again. Equality of all three shows that caching does not alter a result.
  const TextMetrics first = measure_text("Hello", bold, 16);
  EXPECT_EQ(measure_text("Hello", bold, 16), first);
  EXPECT_EQ(measure_text_uncached("Hello", bold, 16), first);
  EXPECT_GT(first.logical_width, 0);
  EXPECT_GT(first.baseline, first.cap_height);
  // A different font or size is a different entry.
  EXPECT_LT(measure_text("Hello", bold, 8).logical_width, first.logical_width);
}

TEST(FontFamilies, ListsPangoFamiliesWithFaces) {
  const auto families = list_font_families();
  ASSERT_FALSE(families.empty());
  for (const FontFamilyInfo& family : families) {
    EXPECT_FALSE(family.name.empty());
    // Weights are steps from 0 to 8, not Pango's numbers; the cases of the next test show Pango's
    // 100 as step 0 and 1000 as step 8.
    for (const FontFaceInfo& face : family.faces) EXPECT_LE(face.weight, 8);
  }
}

TEST(FontFamilies, FaceInfosNameUnnamedFacesByWeight) {
  struct Case {
    const char* name;
    int weight;
    PangoStyle style;
    FontFaceInfo info;
  };
  // A face without a name is named after its weight, with "Italic" added if it slants: 700 is step
  // 6 and becomes "Bold Italic". A face with a name keeps it, so 380 stays "Book" although its
  // step, 3, reads "Regular" for 350. Oblique counts as italic.
  const Case cases[] = {
      {"", 700, PANGO_STYLE_ITALIC, {"Bold Italic", true, 6}},
      {"", 100, PANGO_STYLE_NORMAL, {"Ultra Light", false, 0}},
      {"", 200, PANGO_STYLE_NORMAL, {"Thin", false, 1}},
      {"", 350, PANGO_STYLE_NORMAL, {"Regular", false, 3}},
      {"", 1000, PANGO_STYLE_NORMAL, {"Black", false, 8}},
      {"Book", 380, PANGO_STYLE_OBLIQUE, {"Book", true, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    const GRef<GObject> face = test_face(c.name, c.weight, c.style);
    PangoFontFace* faces[] = {PANGO_FONT_FACE(face.get())};
    EXPECT_EQ(font_face_infos(faces, 1), std::vector<FontFaceInfo>{c.info});
  }
}

void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete when a scan reads it. Binary mode keeps the bytes as they are.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Four files, one warning: a.ttf names a family Pango lacks, b.ttf one it lists in other letter
// case, c.ttf has no readable name and d.woff is not looked at, although its name table is valid.
TEST(AppFontChecks, WarnsForFamiliesPangoDoesNotList) {
  using namespace testing_fonts;
  qor_testing::TempDir dir;
  const std::string listed = list_font_families().front().name;
  std::string shouted = listed;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes of a non-ASCII family name can be where char is signed.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The quotes inside the name make the log message escape them, which the text expected below
  // checks.
  write_file(dir.path() / "a.ttf", font_file({windows_en(1, "Qor \"Missing\" Sans")}));
  write_file(dir.path() / "b.ttf", font_file({windows_en(1, shouted)}));
  write_file(dir.path() / "c.ttf", {'j', 'u', 'n', 'k'});
  write_file(dir.path() / "d.woff", font_file({windows_en(1, "Woff Only")}));
  qor_testing::ScopedEnv env("QOR_FONT_ROOT", dir.path().native());
  const GRef<GObject> window = sunk(gtk_window_new());
  qor_testing::CaptureLog log;
  EXPECT_EQ(check_app_font_families(widget_of(window)), 1u);
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_toolkit_gtk"), 1u);
  EXPECT_TRUE(log.contains("bundled font family \"Qor \\\"Missing\\\" Sans\" (" +
                           (dir.path() / "a.ttf").native() +
                           ") did not register with Pango — labels using it will fall back to "
                           "the default face"));
  // GTK keeps its own reference to a toplevel window, so letting go of ours would not close it.
  gtk_window_destroy(GTK_WINDOW(window.get()));
}

TEST(AppFontChecks, RefusedRegistrationIsLoggedAndTheRestGoOn) {
  qor_testing::TempDir dir;
  write_file(dir.path() / "bad.ttf", {'n', 'o', 'p', 'e'});
  write_file(dir.path() / "skip.woff", {'n', 'o'});
  qor_testing::CaptureLog log;
  // The scan goes by the file name and not the content: bad.ttf is listed although its bytes are
  // no font, and skip.woff is left out.
  const auto files = scan_app_fonts(dir.path());
  ASSERT_EQ(files.size(), 1u);
  // Both entries fail, one for its content and one because the file does not exist. Two warnings
  // show that the first failure did not end the loop; the result of 0 counts the fonts registered.
  EXPECT_EQ(register_app_fonts({files.front(), dir.path() / "missing.ttf"}), 0u);
  EXPECT_TRUE(log.contains("could not register bundled font " + files.front().native()));
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_toolkit_gtk"), 2u);
}

TEST(LabelAttributes, StyleBecomesWholeTextAttributes) {
  const GRef<GObject> label = sunk(gtk_label_new("Text"));
  LabelStyle style;
  style.text_style = qor_core::TextStyleKind::CustomFamily;
  style.custom_family = "Serif";
  style.custom_size = 20;
  style.tabular_figures = true;
  // Chosen for its edges: 0.5 of 65535 is 32767.5 and has to round up to 32768, and the alpha of 0
  // is a value Pango does not take.
  style.color = qor_core::Rgba{1, 0, 0.5, 0};
  apply_label_attributes(GTK_LABEL(label.get()), style);
  PangoAttrList* list = gtk_label_get_attributes(GTK_LABEL(label.get()));
  ASSERT_NE(list, nullptr);
  // The list and the attributes in it are copies that the caller owns, hence the g_slist_free_full
  // below. The PangoAttrList itself still belongs to the label.
  GSList* attributes = pango_attr_list_get_attributes(list);
  std::vector<PangoAttrType> types;
  int alpha = -1;
  for (GSList* at = attributes; at != nullptr; at = at->next) {
    auto* attribute = static_cast<PangoAttribute*>(at->data);
    types.push_back(attribute->klass->type);
    // The type in klass tells which struct the attribute really is, so it has to be checked before
    // the cast.
    if (attribute->klass->type == PANGO_ATTR_FOREGROUND_ALPHA) {
      alpha = reinterpret_cast<PangoAttrInt*>(attribute)->value;
    }
    if (attribute->klass->type == PANGO_ATTR_FOREGROUND) {
      const PangoColor color = reinterpret_cast<PangoAttrColor*>(attribute)->color;
      EXPECT_EQ(color.red, 65535);
      EXPECT_EQ(color.blue, 32768);
    }
  }
  g_slist_free_full(attributes, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  // The order counts too, as whole vectors are compared. A weight is expected although the style
  // sets none.
  EXPECT_EQ(types,
            (std::vector<PangoAttrType>{PANGO_ATTR_FAMILY, PANGO_ATTR_SIZE, PANGO_ATTR_WEIGHT,
                                        PANGO_ATTR_FONT_FEATURES, PANGO_ATTR_FOREGROUND,
                                        PANGO_ATTR_FOREGROUND_ALPHA}));
  EXPECT_EQ(alpha, 1);  // Pango refuses 0
}

qor_core::Size measure(const GRef<GObject>& widget, std::string_view kind,
                       qor_core::SizeProposal proposal, const NativeMeasureInputs& inputs = {}) {
  return measure_native(widget_of(widget), kind, proposal, inputs);
}

TEST(NativeSizing, FixedDefaultsPerKind) {
  const GRef<GObject> scale = sunk(gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, nullptr));
  EXPECT_EQ(measure(scale, "qor.slider", {}).width, 180);
  EXPECT_EQ(measure(scale, "qor.slider", {300.0, std::nullopt}).width, 300);
  EXPECT_GE(measure(scale, "qor.slider", {}).height, 24);

  const GRef<GObject> box = sunk(gtk_list_box_new());
  NativeMeasureInputs rows;
  rows.nav_menu_rows = 5;
  // Five rows give 188 and no rows 8, which is 36 for each row on top of a fixed 8. A proposed
  // size replaces both defaults.
  EXPECT_EQ(measure(box, "qor.nav_menu", {}, rows), (qor_core::Size{220, 188}));
  EXPECT_EQ(measure(box, "qor.nav_menu", {}), (qor_core::Size{220, 8}));
  EXPECT_EQ(measure(box, "qor.nav_menu", {100.0, 50.0}, rows), (qor_core::Size{100, 50}));
  // The same list box serves several kinds here, so the differing results come from the kind's
  // name and not from the widget.
  EXPECT_EQ(measure(box, "qor.list", {}), (qor_core::Size{0, 0}));
  EXPECT_EQ(measure(box, "qor.canvas", {40.0, 30.0}), (qor_core::Size{40, 30}));
  EXPECT_EQ(measure(box, "qor.divider", {70.0, 30.0}), (qor_core::Size{70, 1}));

  const GRef<GObject> spinner = build_spinner({false, true});
  // Under the one kind "qor.progress" the widget decides: a spinner stays 48 by 48 whatever width
  // is proposed, a bar starts at 180 wide.
  EXPECT_EQ(measure(spinner, "qor.progress", {300.0, std::nullopt}), (qor_core::Size{48, 48}));
  const GRef<GObject> bar = sunk(gtk_progress_bar_new());
  EXPECT_EQ(measure(bar, "qor.progress", {}).width, 180);
  EXPECT_GE(measure(bar, "qor.progress", {}).height, 6);
}

TEST(NativeSizing, LabelsWrapToTheProposedWidth) {
  const GRef<GObject> label = sunk(gtk_label_new("several words that wrap onto more lines"));
  const qor_core::Size natural = measure(label, "qor.label", {});
  ASSERT_GT(natural.width, 40);
  // Half the natural width forces a wrap, so the label gets taller. Sizes are whole pixels, hence
  // the rounding up below. More room than the text needs does not stretch it.
  const qor_core::Size narrow = measure(label, "qor.label", {natural.width / 2, std::nullopt});
  EXPECT_EQ(narrow.width, std::ceil(natural.width / 2));
  EXPECT_GT(narrow.height, natural.height);
  EXPECT_EQ(measure(label, "qor.label", {natural.width + 80, std::nullopt}), natural);

  // Styled text measures through its markup: a larger style is larger.
  LabelTextState state{"several words", {}, {}};
  state.style.text_style = qor_core::TextStyleKind::Display;
  NativeMeasureInputs inputs;
  // Only a pointer is handed over, so state has to live until the measuring is done. Its text is
  // shorter than the label's, so the greater height can come only from the style.
  inputs.label_text = &state;
  EXPECT_GT(measure(label, "qor.label", {}, inputs).height, natural.height);
}

TEST(NativeSizing, OtherKindsKeepTheirSizeRequest) {
  const GRef<GObject> button = sunk(gtk_button_new_with_label("Go"));
  gtk_widget_set_size_request(widget_of(button), 400, 300);
  // The size request must not count as the button's own size, yet it has to read 400 by 300 again
  // afterwards.
  const qor_core::Size size = measure(button, "qor.button", {});
  EXPECT_LT(size.width, 400);
  EXPECT_LT(size.height, 300);
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(widget_of(button), &width, &height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  EXPECT_GE(measure(button, "qor.list_item", {}).height, 44);
}

}  // namespace
}  // namespace qor_toolkit_gtk::text_gui_test
