// Leaf node widgets through the real backend: creation, updates, button styles, key names,
// placement and unmount.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "input/input_records.hpp"
#include "input/key_names.hpp"
#include "layout/child_placement.hpp"
#include "layout/layout_records.hpp"
#include "menus/menu_records.hpp"
#include "motion/motion_record.hpp"
#include "motion/motion_records.hpp"
#include "picture_waits.hpp"
#include "qor/function.hpp"
#include "qor_contract/key_input.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/missing_renderers.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/update_records.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "text/label_record.hpp"
#include "widgets/button_style.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/node_widgets.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk::leaf_widgets_gui_test {
namespace {

using qor_core::GRef;

bool has_class(GObject* widget, const char* name) {
  return gtk_widget_has_css_class(GTK_WIDGET(widget), name) != FALSE;
}

// Gives each test its own backend. The record registries are reached through free functions such
// as leaf_records(), not through this member, so the two unmount tests that count records compare
// with sizes taken at their start.
class LeafWidgets : public testing::Test {
 protected:
  GtkBackend backend;
};

// A kind that nothing renders still yields a widget: a label with the kind's name in angle
// brackets. The kind is also entered in the list of missing renderers, where an application can
// find it.
TEST_F(LeafWidgets, KindWithoutRendererBecomesAPlaceholderLabel) {
  GRef<GObject> widget = backend.create_node_widgets("qor.list_cell", qor_core::LabelProps{}, 1);
  ASSERT_TRUE(GTK_IS_LABEL(widget.get()));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget.get())), "\u27e8qor.list_cell\u27e9");
  const auto missing = qor_core::missing_renderer_kinds();
  EXPECT_NE(std::find(missing.begin(), missing.end(), "qor.list_cell"), missing.end());
}

TEST_F(LeafWidgets, PlaceholderAndForeignDividerWarnOncePerKind) {
  qor_testing::CaptureLog log;
  // Three rounds with different node ids give two log lines: the kind decides whether a warning
  // was already given, not the node. The lines keep the order in which the kinds first came up.
  for (int i = 0; i < 3; ++i) {
    (void)backend.create_node_widgets("qor.list_cell", qor_core::LabelProps{}, i);
    (void)backend.create_node_widgets("qor.divider", qor_core::LabelProps{}, i);
  }
  const auto warning = [](const char* kind) {
    return std::string("WARN  qor_spec::placeholder: no renderer for piece kind \"") + kind +
           "\" on gtk — is the piece's gtk feature enabled? (rendering a placeholder)";
  };
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{warning("qor.list_cell"), warning("qor.divider")}));
}

// Props of another type do not turn a divider into a placeholder: it stays a separator and takes
// the horizontal default. The vertical one shows that matching props are read.
TEST_F(LeafWidgets, DividerWithForeignPropsIsAHorizontalSeparator) {
  GRef<GObject> widget = backend.create_node_widgets("qor.divider", qor_core::LabelProps{}, 1);
  ASSERT_TRUE(GTK_IS_SEPARATOR(widget.get()));
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(widget.get())),
            GTK_ORIENTATION_HORIZONTAL);
  GRef<GObject> vertical = backend.create_node_widgets(
      "qor.divider", qor_core::DividerProps{qor_core::Orientation::Vertical}, 1);
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(vertical.get())),
            GTK_ORIENTATION_VERTICAL);
}

// The label looks like the one for an unknown kind, but the kind is not entered among the missing
// ones: here the props did not fit.
TEST_F(LeafWidgets, ListItemWithForeignPropsIsAPlaceholderWithoutWarning) {
  GRef<GObject> widget = backend.create_node_widgets("qor.list_item", qor_core::LabelProps{}, 1);
  ASSERT_TRUE(GTK_IS_LABEL(widget.get()));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget.get())), "\u27e8qor.list_item\u27e9");
  const auto missing = qor_core::missing_renderer_kinds();
  EXPECT_EQ(std::find(missing.begin(), missing.end(), "qor.list_item"), missing.end());
}

TEST_F(LeafWidgets, OnlyAToolkitWidgetWithTheFlagGetsTheDestructiveClass) {
  // A new GTK widget has a floating reference. g_object_ref_sink turns it into an owned one, which
  // adopt takes over without adding another.
  GRef<GObject> button = GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(gtk_button_new())));
  gtk_widget_add_css_class(GTK_WIDGET(button.get()), "flat");
  // A plain GObject is not floating, so its first reference is adopted as it is.
  GRef<GObject> plain = GRef<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  EXPECT_FALSE(backend.apply_destructive_style(plain.get(), true)) << "not a toolkit widget";
  EXPECT_FALSE(backend.apply_destructive_style(nullptr, true));
  // The result tells whether the object is a widget that can take the style, not whether the class
  // was added: with the flag off it is still true and the button stays as it was.
  EXPECT_TRUE(backend.apply_destructive_style(button.get(), false));
  EXPECT_FALSE(has_class(button.get(), "destructive-action"));
  EXPECT_TRUE(backend.apply_destructive_style(button.get(), true));
  EXPECT_TRUE(backend.apply_destructive_style(button.get(), true));
  EXPECT_TRUE(has_class(button.get(), "destructive-action"));
  // Two classes after two calls with the flag on: "flat" and one "destructive-action". GTK returns
  // a newly allocated array, so it is owned here and freed with the variable.
  const qor_core::GOwned<gchar*> classes(gtk_widget_get_css_classes(GTK_WIDGET(button.get())));
  EXPECT_EQ(g_strv_length(classes.get()), 2u) << "the class it had stays and ours comes once";
}

TEST_F(LeafWidgets, TextFieldShowsItsPlaceholder) {
  qor_core::TextFieldProps props{"typed"};
  props.placeholder = "Search";
  GRef<GObject> widget = backend.create_node_widgets("qor.text_field", props, 1);
  ASSERT_TRUE(GTK_IS_ENTRY(widget.get()));
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(widget.get())), "Search");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget.get())), "typed");
  backend.update_node_widgets(
      widget.get(), qor_core::NativeKind::TextField, "qor.text_field",
      qor_core::TextFieldUpdate{qor_core::TextFieldUpdate::Placeholder{"Find"}}, nullptr);
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(widget.get())), "Find");
  // A change that came from the field itself is not written back.
  backend.update_node_widgets(
      widget.get(), qor_core::NativeKind::TextField, "qor.text_field",
      qor_core::TextFieldUpdate{qor_core::TextFieldUpdate::Text{"other", true}}, nullptr);
  // Writing the field's own text back could undo newer typing and move the cursor, so the flagged
  // "other" must not arrive.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget.get())), "typed");
}

// A 2 × 1 PNG made by GTK itself.
std::shared_ptr<const std::vector<std::uint8_t>> tiny_png() {
  // Builds the picture in memory, from pixbuf to texture to PNG bytes, so the test needs no image
  // file. The width of 2 is what ImageSources checks after decoding.
  const auto pixbuf =
      qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1));
  // A new pixbuf's pixels are not initialised, so they are filled before use, here with opaque
  // red.
  gdk_pixbuf_fill(pixbuf.get(), 0xff0000ff);
  const auto texture = qor_core::GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf.get()));
  const qor_core::GOwned<GBytes> png(gdk_texture_save_to_png_bytes(texture.get()));
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png.get(), &size));
  // Copies the bytes, since `data` points into `png`, which is released on return.
  return std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
}

TEST_F(LeafWidgets, ImageSources) {
  GtkWidget* picture = nullptr;
  qor_core::ImageProps props;
  // An unknown handle still gives a picture widget, so a later source update has something to
  // fill.
  props.source = qor_core::ImageHandle{77};  // not in the registry: stays empty
  GRef<GObject> widget = backend.create_node_widgets("qor.image", props, 1);
  ASSERT_TRUE(GTK_IS_PICTURE(widget.get()));
  picture = GTK_WIDGET(widget.get());
  EXPECT_EQ(gtk_picture_get_paintable(GTK_PICTURE(picture)), nullptr);
  const auto update = [&](qor_core::ImageSource source) {
    backend.update_node_widgets(widget.get(), qor_core::NativeKind::Image, "qor.image",
                                qor_core::ImageUpdate{qor_core::ImageSourceUpdate{source}},
                                nullptr);
  };
  update(qor_core::ImageBytes{tiny_png()});
  // The decoded picture may not be there when the update returns, so the test waits for the
  // paintable to change before it reads the size.
  GdkPaintable* decoded = picture_waits::wait_for_new_paintable(GTK_PICTURE(picture));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(decoded), 2);
  // Undecodable bytes, an unknown name and an empty name keep what the picture shows.
  const auto junk = std::make_shared<const std::vector<std::uint8_t>>(4, std::uint8_t{7});
  // A failed source must not blank the picture. The pointer is compared, so even an equal picture
  // decoded anew would count as a change.
  for (const qor_core::ImageSource& kept :
       {qor_core::ImageSource{qor_core::ImageBytes{junk}},
        qor_core::ImageSource{qor_core::ImageName{"no-such-image-anywhere"}},
        qor_core::ImageSource{qor_core::ImageName{""}}}) {
    update(kept);
    EXPECT_EQ(gtk_picture_get_paintable(GTK_PICTURE(picture)), decoded) << kept.index();
  }
  // Unlike a divider, an image with props of another type becomes the placeholder label.
  GRef<GObject> foreign = backend.create_node_widgets("qor.image", qor_core::LabelProps{}, 2);
  EXPECT_TRUE(GTK_IS_LABEL(foreign.get()));
}

// Without an explicit step the slider takes a thousandth of its range: (1 - 0) / 1000 = 0.001. An
// empty range such as 3..3 would give 0, so the step has a floor of 1e-9. A negative or NaN step
// ends at the same floor, which keeps the result above zero.
TEST_F(LeafWidgets, SliderStepTable) {
  EXPECT_DOUBLE_EQ(slider_step(0, 1, std::nullopt), 0.001);
  EXPECT_DOUBLE_EQ(slider_step(3, 3, std::nullopt), 1e-9);
  EXPECT_DOUBLE_EQ(slider_step(0, 1, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(slider_step(0, 1, -2), 1e-9);
  EXPECT_DOUBLE_EQ(slider_step(0, 1, std::nan("")), 1e-9);
}

// An update close to the shown value is dropped, so small rounding differences do not move the
// slider or send events. From 0.5, a move of 0.0005 is ignored and one of 0.002 is applied.
TEST_F(LeafWidgets, SliderMovesOnlyBeyondTheTolerance) {
  qor_core::SliderProps props;
  props.value = 0.5;
  GRef<GObject> widget = backend.create_node_widgets("qor.slider", props, 7);
  ASSERT_TRUE(GTK_IS_SCALE(widget.get()));
  std::vector<double> reported;
  // Set after the slider was created, so `reported` holds only what the two updates below cause.
  backend.set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
      [&](std::uint64_t, qor_core::TreeEvent event) {
        if (auto* v = std::get_if<qor_core::TreeEvent::ValueChanged>(&event.payload)) {
          reported.push_back(v->value);
        }
      }));
  backend.update_node_widgets(widget.get(), qor_core::NativeKind::Slider, "qor.slider",
                              qor_core::SliderUpdate{qor_core::SliderUpdate::Value{0.5005}},
                              nullptr);
  EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(widget.get())), 0.5);
  EXPECT_TRUE(reported.empty());
  backend.update_node_widgets(widget.get(), qor_core::NativeKind::Slider, "qor.slider",
                              qor_core::SliderUpdate{qor_core::SliderUpdate::Value{0.502}},
                              nullptr);
  EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(widget.get())), 0.502, 1e-9);
  // A value written by the program reaches the sink too, once, like one the user sets.
  EXPECT_EQ(reported.size(), 1u);
  // The sink refers to the local `reported`, while the fixture's backend lives on until teardown,
  // so the sink is cleared first.
  backend.set_event_sink({});
}

// The updates the registered renderers below received.
int renderer_updates = 0;

TEST(NodeUpdates, ARecordReachesOnlyTheKindThatTakesItsType) {
  // A registration with nothing but an update callback. The callback captures nothing, so it
  // counts in the variable above, and the kind is filled in for each copy below.
  const qor_contract::RendererRegistration counting{
      "", nullptr, [](GtkBackend&, GtkWidget*, qor::AnyRef) { ++renderer_updates; }, nullptr,
      nullptr};
  qor_contract::RendererRegistry renderers;
  // "qor.label" is registered as well, to show that the toolkit's own label update comes first:
  // the first two cases expect no call of the renderer.
  for (std::string_view kind : {"qor.label", "demo.kind"}) {
    qor_contract::RendererRegistration registration = counting;
    registration.kind = kind;
    renderers.emplace(kind, registration);
  }
  GtkBackend backend(std::move(renderers));
  const qor_core::LabelUpdate relabel{qor_core::LabelUpdate::Text{"new"}};
  const qor_core::ButtonUpdate retitle{qor_core::ButtonUpdate::Title{"title"}};
  // Each case runs on a label showing "old", whatever kind it names, so a record that reaches the
  // wrong handler shows up as changed text or an unexpected call. A record of the wrong type is
  // dropped without an error.
  const struct {
    const char* what;
    qor_core::NativeKind native;
    std::string_view kind;
    qor::AnyRef update;
    const char* shown;
    int renderer_calls;
  } cases[] = {
      {"the kind's own record", qor_core::NativeKind::Label, "qor.label", relabel, "new", 0},
      {"a record the kind does not take", qor_core::NativeKind::Label, "qor.label", retitle, "old",
       0},
      {"a record of another kind", qor_core::NativeKind::Button, "qor.button", relabel, "old", 0},
      {"a kind a renderer updates", qor_core::NativeKind::Other, "demo.kind", relabel, "old", 1},
      {"a kind without a renderer", qor_core::NativeKind::Scroll, "qor.scroll", relabel, "old", 0},
  };
  for (const auto& c : cases) {
    GRef<GObject> widget = backend.create_node_widgets("qor.label", qor_core::LabelProps{"old"}, 1);
    // Reset after the widget is made, so the count covers the one update of this case.
    renderer_updates = 0;
    backend.update_node_widgets(widget.get(), c.native, c.kind, c.update, nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget.get())), c.shown) << c.what;
    EXPECT_EQ(renderer_updates, c.renderer_calls) << c.what;
  }
}

TEST_F(LeafWidgets, SameLabelTextLeavesTheLabelAlone) {
  GRef<GObject> widget = backend.create_node_widgets("qor.label", qor_core::LabelProps{"a"}, 1);
  // The handler is connected after creation, so the count starts with the first update, which
  // repeats "a" and must not touch the label.
  int notified = 0;
  qor_core::connect(widget.get(), "notify::label", [&](GObject*, GParamSpec*) { ++notified; });
  backend.update_node_widgets(widget.get(), qor_core::NativeKind::Label, "qor.label",
                              qor_core::LabelUpdate{qor_core::LabelUpdate::Text{"a"}}, nullptr);
  EXPECT_EQ(notified, 0);
  backend.update_node_widgets(widget.get(), qor_core::NativeKind::Label, "qor.label",
                              qor_core::LabelUpdate{qor_core::LabelUpdate::Text{"b"}}, nullptr);
  EXPECT_EQ(notified, 1);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget.get())), "b");
  // A foreign update type (here a bare change, not the record) is ignored.
  backend.update_node_widgets(widget.get(), qor_core::NativeKind::Label, "qor.label",
                              qor_core::LabelUpdate::Text{"c"}, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget.get())), "b");
}

TEST_F(LeafWidgets, TintClassAndRule) {
  const qor_core::Rgba tint{1, 0.5, 0, 1};
  // Cut, not rounded: 0.5 × 255 = 127.5 gives 7f. The class name is made from the same hex string,
  // so equal tints share a class.
  EXPECT_EQ(tint_hex(tint), "ff7f00");
  EXPECT_EQ(tint_css("qor-tint-ff7f00", tint),
            "button.qor-tint-ff7f00 { background-image: image(#ff7f00); color: #000000; }");
  qor_core::ButtonProps props;
  props.style = {3, tint};
  GRef<GObject> first = backend.create_node_widgets("qor.button", props, 1);
  EXPECT_TRUE(has_class(first.get(), "qor-tint-ff7f00"));
  // The rule of a tint is installed once and found again by its class name, so a second button of
  // the same colour must not add an entry.
  const std::size_t installed = leaf_records().installed_css.borrow()->size();
  GRef<GObject> second = backend.create_node_widgets("qor.button", props, 2);
  EXPECT_EQ(leaf_records().installed_css.borrow()->size(), installed);
  EXPECT_TRUE(leaf_records().installed_css.borrow()->contains("qor-tint-ff7f00"));
}

// Text on a tint takes the colour of higher contrast by relative luminance.
TEST(TintText, BlackOrWhiteByContrast) {
  const qor_core::Rgba black{0, 0, 0, 1};
  const qor_core::Rgba white{1, 1, 1, 1};
  struct Case {
    qor_core::Rgba tint;
    qor_core::Rgba text;
  };
  // Red has a luminance of 0.2126. Against black that is (0.2126 + 0.05) / 0.05, about 5.3, and
  // against white 1.05 / 0.2626, about 4.0, so black wins. Blue has 0.0722, which gives about 2.4
  // and 8.6, so white wins. Channels are clamped first, as with 1.2 and -0.1, and NaN counts as 0.
  const Case cases[] = {
      {{1, 0, 0, 1}, black}, {{1.2, -0.1, 0.999, 1}, black},   {{0.5, 0.5, 0.5, 1}, black},
      {{0, 0, 1, 1}, white}, {{0, 0.478, 1, 1}, black},        {{0.2, 0.2, 0.2, 1}, white},
      {{1, 1, 0, 1}, black}, {{std::nan(""), 0, 0, 1}, white},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contrast_text_color(c.tint), c.text)
        << c.tint.red << " " << c.tint.green << " " << c.tint.blue;
  }
  EXPECT_EQ(tint_css("qor-tint-ff0000", {1, 0, 0, 1}),
            "button.qor-tint-ff0000 { background-image: image(#ff0000); color: #000000; }");
}

TEST_F(LeafWidgets, RestylingToFlatRemovesTintClasses) {
  GRef<GObject> button = backend.create_node_widgets("qor.button", qor_core::ButtonProps{}, 1);
  GtkWidget* w = GTK_WIDGET(button.get());
  gtk_widget_add_css_class(w, "qor-tint-ff7f00");
  // Classes are removed by the prefix "qor-tint-", so even the bare prefix goes. "qor-tin" is
  // shorter than the prefix and stays. A tint class left behind would keep its background on the
  // flat button.
  gtk_widget_add_css_class(w, "qor-tint-");
  gtk_widget_add_css_class(w, "qor-tin");
  backend.update_node_widgets(button.get(), qor_core::NativeKind::Button, "qor.button",
                              qor_core::ButtonUpdate{qor_core::ButtonUpdate::Style{{5, {}}}},
                              nullptr);
  EXPECT_TRUE(has_class(button.get(), "flat"));
  EXPECT_FALSE(has_class(button.get(), "qor-tint-ff7f00"));
  EXPECT_FALSE(has_class(button.get(), "qor-tint-"));
  EXPECT_TRUE(has_class(button.get(), "qor-tin"));
}

TEST_F(LeafWidgets, KeyNames) {
  const auto ctrl = GDK_CONTROL_MASK;
  // Keypad arrows get the same name as the main ones, so a handler needs no separate case for
  // them.
  EXPECT_EQ(key_name_of_keyval(GDK_KEY_KP_Left, ctrl), "ArrowLeft");
  EXPECT_EQ(key_modifier_byte(ctrl), 2);
  // A digit has a name only while no modifier is held: "5" alone gives one, Control with 1 does
  // not. Letters and the shifted percent sign have none either, and an empty result tells the
  // caller that the key is not named.
  EXPECT_EQ(key_name_of_keyval(GDK_KEY_5, GdkModifierType(0)), "5");
  EXPECT_EQ(key_name_of_keyval(GDK_KEY_1, ctrl), std::nullopt);
  EXPECT_EQ(key_name_of_keyval(GDK_KEY_a, GdkModifierType(0)), std::nullopt);
  EXPECT_EQ(key_name_of_keyval(GDK_KEY_percent, GDK_SHIFT_MASK), std::nullopt);
  // Shift, Alt and Super together give 5, which leaves Control's value of 2 out.
  EXPECT_EQ(key_modifier_byte(GdkModifierType(GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)), 5);
}

// canvas_key_pressed returns true when it has sent the key to the node, and false to let the key
// go on. Two things are needed for true: the key has a name, and the node is marked as listening.
TEST_F(LeafWidgets, CanvasNamesOnlyNamedKeys) {
  int sent = 0;
  backend.set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
      [&](std::uint64_t node, qor_core::TreeEvent event) {
        auto* key = std::get_if<qor_core::TreeEvent::KeyPressed>(&event.payload);
        // A failed ASSERT leaves only this lambda, not the test, but that is enough to keep the
        // lines below from reading a null pointer.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(node, 9u);
        EXPECT_EQ(key->key, "ArrowLeft");
        EXPECT_EQ(key->modifiers, 2u);
        ++sent;
      }));
  // The mark is kept per node id, so it has to be set for the same 9 that the calls pass.
  qor_contract::set_key_input_node(qor_core::NodeId::from_bits(9), true);
  EXPECT_TRUE(canvas_key_pressed(9, GDK_KEY_KP_Left, GDK_CONTROL_MASK));
  EXPECT_FALSE(canvas_key_pressed(9, GDK_KEY_1, GDK_CONTROL_MASK));
  EXPECT_FALSE(canvas_key_pressed(9, GDK_KEY_q, GdkModifierType(0)));
  EXPECT_EQ(sent, 1);

  // A canvas whose node listens to no keys lets even named keys go on.
  qor_contract::set_key_input_node(qor_core::NodeId::from_bits(9), false);
  // Left has a name, so it is the cleared mark alone that makes this false.
  EXPECT_FALSE(canvas_key_pressed(9, GDK_KEY_Left, GDK_SHIFT_MASK));
  EXPECT_FALSE(canvas_key_pressed(9, GDK_KEY_KP_5, GdkModifierType(0)));
  EXPECT_EQ(sent, 1);
  backend.set_event_sink({});
}

TEST_F(LeafWidgets, PlacementRoundsSizes) {
  GRef<GObject> parent =
      backend.create_node_widgets("qor.container", qor_core::ContainerProps{}, 1);
  GRef<GObject> child = backend.create_node_widgets("qor.label", qor_core::LabelProps{"x"}, 2);
  backend.attach_child(parent.get(), child.get(), 0);
  ASSERT_EQ(gtk_widget_get_parent(GTK_WIDGET(child.get())), GTK_WIDGET(parent.get()));
  struct Case {
    double width;
    int expected;
  };
  // Sizes are rounded to whole pixels with halves going up, so 2.5 gives 3 and 2.4 gives 2. NaN
  // and negative widths become 0, since GTK takes a request of -1 as no request and rejects lower
  // values.
  for (const Case c : {Case{2.5, 3}, Case{2.4, 2}, Case{std::nan(""), 0}, Case{-2.5, 0}}) {
    backend.place_child(child.get(), {10, 20, c.width, 5}, nullptr);
    int w = 0, h = 0;
    gtk_widget_get_size_request(GTK_WIDGET(child.get()), &w, &h);
    EXPECT_EQ(w, c.expected) << c.width;
  }
  // The transform belongs to the GtkFixed, so it is not released here, unlike the ones that
  // child_transform returns.
  GskTransform* moved =
      gtk_fixed_get_child_transform(GTK_FIXED(parent.get()), GTK_WIDGET(child.get()));
  float x = 0, y = 0;
  ASSERT_NE(moved, nullptr);
  gsk_transform_to_translate(moved, &x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  // The child outlives its removal because `child` holds a reference, so its parent can still be
  // read.
  backend.detach_child(parent.get(), child.get());
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(child.get())), nullptr);
}

// A widget listed in placement_exempt is skipped by place_child altogether: neither the size nor
// the position of the frame is applied.
TEST_F(LeafWidgets, NavigationPageIsNeverMoved) {
  GRef<GObject> parent =
      backend.create_node_widgets("qor.container", qor_core::ContainerProps{}, 1);
  GRef<GObject> page = backend.create_node_widgets("qor.container", qor_core::ContainerProps{}, 2);
  backend.attach_child(parent.get(), page.get(), 0);
  (void)layout_records().placement_exempt.insert(page.get(), 2);
  backend.place_child(page.get(), {5, 6, 70, 80}, nullptr);
  int w = 0, h = 0;
  gtk_widget_get_size_request(GTK_WIDGET(page.get()), &w, &h);
  // -1 is GTK's value for a width that was never requested. A 0 here would mean that the size had
  // been written.
  EXPECT_EQ(w, -1);
  // Starts at 1, so the zeros checked below must come from GTK.
  double x = 1, y = 1;
  gtk_fixed_get_child_position(GTK_FIXED(parent.get()), GTK_WIDGET(page.get()), &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(LeafWidgets, RotationAboutTheCentre) {
  ChildTransform turn;
  turn.rotation = 90;
  GskTransform* built = child_transform(10, 20, 100, 50, turn);
  // The frame at (10, 20) with size 100 × 50 has its centre at (10 + 50, 20 + 25) = (60, 45). The
  // turn is made there, and the step back by half the size puts the child's corner at the origin
  // again.
  graphene_point_t to = GRAPHENE_POINT_INIT(60, 45);
  graphene_point_t back = GRAPHENE_POINT_INIT(-50, -25);
  // Each gsk_transform call takes over the transform it is given, so only the final result is
  // released.
  GskTransform* expected = gsk_transform_translate(nullptr, &to);
  expected = gsk_transform_rotate(expected, 90);
  expected = gsk_transform_translate(expected, &back);
  graphene_matrix_t a, b;
  gsk_transform_to_matrix(built, &a);
  gsk_transform_to_matrix(expected, &b);
  EXPECT_TRUE(graphene_matrix_near(&a, &b, 1e-4f));
  gsk_transform_unref(built);
  gsk_transform_unref(expected);
  // With the identity there is no turn, and the transform has to be a plain translation, because
  // gsk_transform_to_translate accepts no other kind.
  GskTransform* plain = child_transform(10, 20, 100, 50, ChildTransform{});
  float dx = 0, dy = 0;
  gsk_transform_to_translate(plain, &dx, &dy);
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, 20);
  gsk_transform_unref(plain);
}

// Compares what the transforms do, not how they were built: two chains of different steps match
// when their matrices agree within 1e-4. Neither argument is released.
bool same_matrix(GskTransform* a, GskTransform* b) {
  graphene_matrix_t ma, mb;
  gsk_transform_to_matrix(a, &ma);
  gsk_transform_to_matrix(b, &mb);
  return graphene_matrix_near(&ma, &mb, 1e-4f);
}

// A child turned by its motion record keeps the turn about its centre when placed again.
TEST_F(LeafWidgets, PlacementKeepsTheRecordedTransform) {
  GRef<GObject> parent =
      backend.create_node_widgets("qor.container", qor_core::ContainerProps{}, 1);
  GRef<GObject> child = backend.create_node_widgets("qor.label", qor_core::LabelProps{"x"}, 2);
  backend.attach_child(parent.get(), child.get(), 0);
  // The registry and the test share this record, so the transform assigned further down is seen by
  // the next place_child without another insert.
  auto motion = std::make_shared<AnimationRecord>();
  motion->transform.rotation = 90;
  (void)motion_records().animations.insert(child.get(), motion);
  // Placing must combine the frame with the recorded turn. With the frame alone, each new layout
  // would undo a rotation set by motion.
  backend.place_child(child.get(), {10, 20, 100, 50}, nullptr);
  GskTransform* expected = child_transform(10, 20, 100, 50, motion->transform);
  EXPECT_TRUE(same_matrix(
      gtk_fixed_get_child_transform(GTK_FIXED(parent.get()), GTK_WIDGET(child.get())), expected));
  gsk_transform_unref(expected);
  // Back to the identity: a plain move.
  motion->transform = ChildTransform{};
  backend.place_child(child.get(), {30, 40, 100, 50}, nullptr);
  float x = 0, y = 0;
  gsk_transform_to_translate(
      gtk_fixed_get_child_transform(GTK_FIXED(parent.get()), GTK_WIDGET(child.get())), &x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  // Unmounting also drops the motion record, so the registry is empty at the end.
  backend.unmount_node(child);
  EXPECT_EQ(motion_records().animations.size(), 0u);
}

// An unregistered child in slot 1 leaves slot 1, and the other node-0 child stays listed.
TEST_F(LeafWidgets, DetachFromTwoPaneFindsTheChildsOwnSlot) {
  GRef<GObject> outer = GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(gtk_fixed_new())));
  // Builds the two-pane host by hand: an outer widget whose record names two inner ones, where the
  // index given to attach_child picks the pane.
  auto record = std::make_shared<SlotHostRecord>();
  record->hosts.push_back(GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(gtk_fixed_new()))));
  record->hosts.push_back(GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(gtk_fixed_new()))));
  // This entry is what makes attach_child and detach_child treat the outer widget as a host with
  // slots.
  layout_records().slot_hosts.insert(GTK_WIDGET(outer.get()), record);
  GRef<GObject> a = backend.create_node_widgets("qor.label", qor_core::LabelProps{"a"}, 1);
  GRef<GObject> b = backend.create_node_widgets("qor.label", qor_core::LabelProps{"b"}, 2);
  backend.attach_child(outer.get(), a.get(), 0);
  backend.attach_child(outer.get(), b.get(), 1);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(b.get())), GTK_WIDGET(record->hosts[1].get()));
  // The call names the outer widget, but the label's real parent is the second pane. Removing it
  // from the outer widget, or from the first pane, would leave it where it is.
  backend.detach_child(outer.get(), b.get());
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(b.get())), nullptr);
  ASSERT_EQ(record->children.size(), 1u);
  EXPECT_EQ(record->children[0].child.get(), a.get());
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(a.get())), GTK_WIDGET(record->hosts[0].get()));
  // Detached while the record can still tell its pane. The outer widget was not made by the
  // backend and is not unmounted, so its record is then removed by hand.
  backend.detach_child(outer.get(), a.get());
  (void)layout_records().slot_hosts.remove(GTK_WIDGET(outer.get()));
}

template <class V>
std::size_t registry_size(const qor_contract::WidgetRecords<V>& registry) {
  return registry.size();
}

// Counts the CSS providers kept per widget. The rules shared between equal tints are in
// installed_css and do not count here.
std::size_t display_provider_count() { return registry_size(leaf_records().css_providers); }

TEST_F(LeafWidgets, UnmountReleasesEveryRecordOfAThousandStyledButtons) {
  GRef<GObject> parent =
      backend.create_node_widgets("qor.container", qor_core::ContainerProps{}, 1);
  const std::size_t providers = display_provider_count();
  const std::size_t colours = registry_size(leaf_records().button_colors);
  const std::size_t builders = menu_records().context_menu_builders.size();
  const std::size_t positions = motion_records().child_positions.size();
  std::vector<GRef<GObject>> buttons;
  for (int i = 0; i < 1000; ++i) {
    qor_core::ButtonProps props;
    // The red channel runs from 0 to 0.999, which gives 255 different hex values, 00 to fe. So
    // many buttons share a tint class while each has its own records.
    props.style = {3, {i / 1000.0, 0.2, 0.4, 1}};
    GRef<GObject> button = backend.create_node_widgets("qor.button", props, i);
    // Gives the button a provider of its own, so exactly 1000 are expected below.
    apply_css(GTK_WIDGET(button.get()), qor_core::Rgba{1, 0, 0, 1}, false, 4);
    (void)menu_records().context_menu_builders.insert(button.get(), {});
    backend.attach_child(parent.get(), button.get(), i);
    backend.place_child(button.get(), {1, 2, 30, 40}, nullptr);
    buttons.push_back(std::move(button));
  }
  EXPECT_EQ(display_provider_count(), providers + 1000);
  // Hands over the test's own references, so no button is kept alive by the vector. The unmount
  // has to take each one out of its parent too, which the last check confirms.
  for (GRef<GObject>& button : buttons) backend.unmount_node(std::move(button));
  EXPECT_EQ(display_provider_count(), providers);
  EXPECT_EQ(registry_size(leaf_records().button_colors), colours);
  EXPECT_EQ(menu_records().context_menu_builders.size(), builders);
  EXPECT_EQ(motion_records().child_positions.size(), positions);
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(parent.get())), nullptr);
}

// Label text states, button contents, motion records and input wiring go with the widget.
TEST_F(LeafWidgets, UnmountForgetsEveryPerWidgetRecord) {
  GRef<GObject> parent =
      backend.create_node_widgets("qor.container", qor_core::ContainerProps{}, 1);
  struct Count {
    const char* name;
    std::function<std::size_t()> size;
  };
  // The sizes are read through functions, so the same table serves before the inserts, after them
  // and after the unmount.
  const Count counts[] = {
      {"label texts", [&] { return text_records().label_texts.size(); }},
      {"button contents", [&] { return leaf_records().button_contents.size(); }},
      {"motion", [&] { return motion_records().animations.size(); }},
      {"gestures", [&] { return input_records().gesture_marks.size(); }},
      {"focus", [&] { return registry_size(input_records().focus_wired); }},
      {"context menus", [&] { return menu_records().context_menu_wired.size(); }},
  };
  std::vector<std::size_t> before;
  for (const Count& c : counts) before.push_back(c.size());
  std::vector<GRef<GObject>> widgets;
  for (int i = 0; i < 100; ++i) {
    qor_core::ButtonProps button{"b"};
    button.icon = std::uint8_t{0};
    widgets.push_back(backend.create_node_widgets("qor.button", button, i));
    widgets.push_back(backend.create_node_widgets("qor.label", qor_core::LabelProps{"l"}, i));
    // The button and the label just made. Their motion, gesture, menu and focus entries are
    // inserted by hand, so the test needs no real input or animation to fill those registries.
    for (const GRef<GObject>& w : {widgets[widgets.size() - 2], widgets.back()}) {
      (void)motion_records().animations.insert(w.get(), std::make_shared<AnimationRecord>());
      (void)input_records().gesture_marks.insert(w.get(), 1);
      (void)menu_records().context_menu_wired.insert(w.get(), qor_contract::Marker{});
      input_records().focus_wired.insert(GTK_WIDGET(w.get()), qor_contract::Marker{});
      backend.attach_child(parent.get(), w.get(), 0);
    }
  }
  // Each registry must have grown, or the equal sizes checked at the end would prove nothing.
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    EXPECT_GT(counts[i].size(), before[i]) << counts[i].name;
  }
  // Still alive: the records must go with the unmount, not with the widgets' finalization.
  for (const GRef<GObject>& w : widgets) backend.unmount_node(w);
  // Back to the sizes from the start, not to zero, since other tests may have left entries in the
  // same registries.
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    EXPECT_EQ(counts[i].size(), before[i]) << counts[i].name;
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::leaf_widgets_gui_test
