/*
 * Measures text with Pango without a widget, builds font descriptions and lists font families. A
 * measurement first looks in a per-thread cache; on a miss it sets the font and text on one reused
 * layout, reads the extents, and probes an "H" for the cap height unless that font's is known. The
 * context, the layout and both caches live in one `MeasureState` per thread, so no lock is taken.
 * The check of the application's fonts works apart from them, on a widget's own context.
 */
#include "text/text_measure.hpp"

#include <pango/pangocairo.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>

#include <algorithm>
#include "backend/gtk_owned.hpp"
#include "fonts/app_fonts.hpp"
#include "fonts/font_names.hpp"
#include "qor/log.hpp"
#include "qor/text.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk {
namespace {

// An exact match of text, font and size. With empty text it stands for a font alone, as in
// `cap_heights` and `layout_font`.
struct MeasureKey {
  std::string text;
  TextFont font;
  double size_px;
  bool operator==(const MeasureKey&) const = default;
};

struct MeasureKeyHash {
  // Doubling the weight leaves the low bit for italic: weight code 3 in italic gives 4 * 2 + 1 =
  // 9. A missing family hashes like an empty one, but equality still tells them apart.
  std::size_t operator()(const MeasureKey& key) const noexcept {
    std::size_t h = std::hash<std::string>{}(key.text);
    h = h * 31 + std::hash<std::string>{}(key.font.family.value_or(""));
    h = h * 31 + static_cast<std::size_t>(key.font.weight_code + 1) * 2 + key.font.italic;
    return h * 31 + std::hash<double>{}(key.size_px);
  }
};

// Labels repeat; the cache is dropped whole when it grows past this, which keeps it bounded
// without per-entry bookkeeping.
constexpr std::size_t kCacheLimit = 4096;

struct MeasureState {
  qor_core::GRef<PangoContext> context;  // of the default PangoCairo font map
  std::unordered_map<MeasureKey, TextMetrics, MeasureKeyHash> cache;
  std::unordered_map<MeasureKey, double, MeasureKeyHash> cap_heights;  // by font, text empty
  // One reused single-paragraph layout and the font it was last given (text empty).
  qor_core::GRef<PangoLayout> layout;
  std::optional<MeasureKey> layout_font;
};

thread_local constinit qor::ThreadSlot<MeasureState> t_measure{"text measure state"};

// Returns a borrowed pointer; the thread's state holds the reference. The context is made on first
// use and kept.
PangoContext* measure_context() {
  MeasureState& state = t_measure.get();
  if (!state.context) {
    state.context = qor_core::GRef<PangoContext>::adopt(
        pango_font_map_create_context(pango_cairo_font_map_get_default()));
  }
  return state.context.get();
}

double px(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// The family of GTK's "gtk-font-name" setting, when there are settings and it names one.
std::optional<std::string> settings_font_family() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return std::nullopt;
  gchar* raw_name = nullptr;
  g_object_get(settings, "gtk-font-name", &raw_name, nullptr);
  // `g_object_get` returns a copy of the string, which this owner frees.
  const qor_core::GOwned<gchar> name(raw_name);
  if (!name) return std::nullopt;
  const qor_core::GOwned<PangoFontDescription> parsed(
      pango_font_description_from_string(name.get()));
  const char* parsed_family = pango_font_description_get_family(parsed.get());
  if (parsed_family == nullptr || *parsed_family == '\0') return std::nullopt;
  // Copied because the family name belongs to `parsed`, which is freed on return.
  return std::string(parsed_family);
}

// A numeric weight as Pango's: clamped to 100 to 900 and rounded to the hundred, halves up; the
// hundreds stand for the weight codes' Pango weights. 0 and below: normal.
PangoWeight pango_weight_of(int weight) {
  if (weight <= 0) return PANGO_WEIGHT_NORMAL;
  constexpr std::array<PangoWeight, 9> kByHundred{
      PANGO_WEIGHT_ULTRALIGHT, PANGO_WEIGHT_THIN,   PANGO_WEIGHT_LIGHT,
      PANGO_WEIGHT_NORMAL,     PANGO_WEIGHT_MEDIUM, PANGO_WEIGHT_SEMIBOLD,
      PANGO_WEIGHT_BOLD,       PANGO_WEIGHT_HEAVY,  PANGO_WEIGHT_ULTRAHEAVY};
  const int clamped = std::clamp(std::min(weight, 65535), 100, 900);
  // Halves go up through integer division: 349 gives 399 / 100 = 3, Light, and 350 gives 400 / 100
  // = 4, Normal.
  const int hundreds = (clamped + 50) / 100;
  return kByHundred[static_cast<std::size_t>(hundreds - 1)];
}

}  // namespace

// The caller owns the result and must free it. With no family given and none in the settings, the
// field stays unset and the choice is left to Pango.
PangoFontDescription* canvas_font_description(const std::string& family, int weight, bool italic,
                                              double size_px) {
  PangoFontDescription* description = pango_font_description_new();
  if (!family.empty()) {
    pango_font_description_set_family(description, family.c_str());
  } else if (const std::optional<std::string> fallback = settings_font_family()) {
    pango_font_description_set_family(description, fallback->c_str());
  }
  pango_font_description_set_weight(description, pango_weight_of(weight));
  pango_font_description_set_style(description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Pango sizes are integers, so NaN, infinite and negative sizes become 0, and the cap of 1e6
  // gives 1,024,000,000 units, which fits 32 bits. An ordinary 16 px gives 16384.
  const double size = std::isfinite(size_px) && size_px > 0 ? size_px : 0.0;
  pango_font_description_set_absolute_size(description, std::fmin(size, 1e6) * PANGO_SCALE);
  return description;
}

namespace {

// Extents of `text` in one single-paragraph layout; the cap height from a probe of "H" unless
// the caller knows it.
TextMetrics measure_layout(const std::string& text, const TextFont& font, double size_px,
                           std::optional<double> known_cap_height) {
  PangoContext* context = measure_context();
  MeasureState& state = t_measure.get();
  if (!state.layout) {
    state.layout = qor_core::GRef<PangoLayout>::adopt(pango_layout_new(context));
    // Line breaks in the text must not start a new line, or the extents would cover several.
    pango_layout_set_single_paragraph_mode(state.layout.get(), TRUE);
  }
  PangoLayout* layout = state.layout.get();
  MeasureKey font_key{{}, font, size_px};
  PangoFontDescription* description = nullptr;
  // A description is needed to put a new font on the layout or to run the probe. When the font is
  // the last one used and its cap height is known, both the build and the font change are skipped.
  if (state.layout_font != font_key || !known_cap_height) {
    // A negative weight code becomes 0, which is normal weight; code 3 becomes 400.
    description = canvas_font_description(font.family.value_or(""),
                                          font.weight_code < 0 ? 0 : (font.weight_code + 1) * 100,
                                          font.italic, size_px);
    pango_layout_set_font_description(layout, description);
    state.layout_font = std::move(font_key);
  }
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  PangoRectangle ink{};
  PangoRectangle logical{};
  pango_layout_get_extents(layout, &ink, &logical);
  const int baseline = pango_layout_get_baseline(layout);
  double cap_height = known_cap_height.value_or(0);
  if (!known_cap_height) {
    const auto probe = qor_core::GRef<PangoLayout>::adopt(pango_layout_new(context));
    pango_layout_set_font_description(probe.get(), description);
    pango_layout_set_text(probe.get(), "H", 1);
    PangoRectangle h_ink{};
    pango_layout_get_extents(probe.get(), &h_ink, nullptr);
    // Both values count down from the layout's top, so their difference is the ink above the
    // baseline: a baseline of 15360 and an ink top of 4096 give 11264 units, 11 px.
    cap_height = px(pango_layout_get_baseline(probe.get()) - h_ink.y);
  }
  // The layouts keep copies, so the description can go once the probe has been set up.
  if (description != nullptr) pango_font_description_free(description);
  return {px(ink.x),         px(ink.y),          px(ink.width), px(ink.height),
          px(logical.width), px(logical.height), px(baseline),  cap_height};
}

}  // namespace

// Without a known cap height the description is rebuilt and "H" is probed on every call. Neither
// cache is read or filled, but the thread's shared layout is used and keeps this font.
TextMetrics measure_text_uncached(const std::string& text, const TextFont& font, double size_px) {
  return measure_layout(text, font, size_px, std::nullopt);
}

TextMetrics measure_text(const std::string& text, const TextFont& font, double size_px) {
  MeasureKey key{text, font, size_px};
  MeasureState& state = t_measure.get();
  if (const auto found = state.cache.find(key); found != state.cache.end()) return found->second;
  // The cap height depends on the font only, so distinct texts in one font probe "H" once.
  const MeasureKey font_key{{}, font, size_px};
  const auto cap = state.cap_heights.find(font_key);
  const TextMetrics metrics = measure_layout(
      text, font, size_px,
      cap != state.cap_heights.end() ? std::optional<double>(cap->second) : std::nullopt);
  // Clearing invalidates the iterator `cap`, so it must come after the measurement has read the
  // cap height. The new entries go in afterwards and survive.
  if (state.cache.size() >= kCacheLimit) state.cache.clear();
  if (state.cap_heights.size() >= kCacheLimit) state.cap_heights.clear();
  state.cap_heights.emplace(font_key, metrics.cap_height);
  state.cache.emplace(std::move(key), metrics);
  return metrics;
}

std::vector<FontFaceInfo> font_face_infos(PangoFontFace* const* faces, int count) {
  std::vector<FontFaceInfo> infos;
  for (int i = 0; i < count; ++i) {
    PangoFontDescription* description = pango_font_face_describe(faces[i]);
    const int weight = pango_font_description_get_weight(description);
    FontFaceInfo info;
    // Clamped before the narrowing cast, which would wrap a negative weight.
    info.weight = font_weight_name(static_cast<std::uint16_t>(std::clamp(weight, 0, 1000)));
    // Oblique faces count as italic too.
    info.italic = pango_font_description_get_style(description) != PANGO_STYLE_NORMAL;
    const char* name = pango_font_face_get_face_name(faces[i]);
    info.name = name != nullptr && *name != '\0' ? std::string(name)
                                                 : font_style_name(info.weight, info.italic);
    pango_font_description_free(description);
    infos.push_back(std::move(info));
  }
  return infos;
}

std::vector<FontFamilyInfo> list_font_families() {
  qor_core::GOwned<PangoFontFamily*> families;
  int count = 0;
  // Pango allocates only the array for the caller; the families stay its own, so the array alone
  // is freed.
  pango_context_list_families(measure_context(), qor_core::out_param(families), &count);
  std::vector<FontFamilyInfo> result;
  result.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    PangoFontFamily* family = families.get()[i];
    qor_core::GOwned<PangoFontFace*> faces;
    int face_count = 0;
    pango_font_family_list_faces(family, qor_core::out_param(faces), &face_count);
    result.push_back(
        {pango_font_family_get_name(family), font_face_infos(faces.get(), face_count)});
  }
  return result;
}

std::size_t check_app_font_families(GtkWidget* window) {
  const auto files = app_font_files();
  if (files.empty() || window == nullptr) return 0;
  qor_core::GOwned<PangoFontFamily*> families;
  int count = 0;
  pango_context_list_families(gtk_widget_get_pango_context(window), qor_core::out_param(families),
                              &count);
  std::vector<std::string> known;
  for (int i = 0; i < count; ++i) known.emplace_back(pango_font_family_get_name(families.get()[i]));

  std::size_t warned = 0;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be read or yields no names is skipped without a warning and is not
    // counted.
    if (!in) continue;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) continue;
    const auto names =
        read_font_names({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    if (!names) continue;
    const bool listed = std::any_of(known.begin(), known.end(), [&](const std::string& family) {
      return qor::eq_ignore_ascii_case(family, names->family);
    });
    if (listed) continue;
    // The name comes from the font file, so quotes and backslashes are escaped: A"B is logged as
    // "A\"B".
    std::string quoted = "\"";
    for (const char c : names->family) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
    qor::log(qor::Level::Warn, "qor_toolkit_gtk",
             "bundled font family {} ({}) did not register with Pango — labels using it will fall "
             "back to the default face",
             quoted, path.native());
    ++warned;
  }
  return warned;
}

}  // namespace qor_toolkit_gtk
