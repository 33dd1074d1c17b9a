// A text field's entry options applied by the backend to its GtkEntry.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "qor_core/props.hpp"
#include "qor_core/text_entry_options.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "widgets/text_field_options.hpp"

namespace qor_toolkit_gtk::text_field_options_gui_test {
namespace {

using qor_core::GRef;
using qor_core::TextContentKind;
using qor_core::TextEntryOptions;

// Joins hint flags with a bitwise or. The casts are needed because the enumerators become integers
// under | and C++ does not turn an integer back into an enum by itself. An argument may already be
// a joined value, such as kPlain.
constexpr GtkInputHints hints(std::initializer_list<GtkInputHints> all) {
  unsigned bits = 0;
  for (GtkInputHints h : all) bits |= static_cast<unsigned>(h);
  return static_cast<GtkInputHints>(bits);
}

class TextFieldOptions : public testing::Test {
 protected:
  GRef<GObject> text_field() {
    return backend.create_node_widgets("qor.text_field", qor_core::TextFieldProps{"typed"}, 1);
  }
  // The tests expect an empty result both when an entry was changed in place and when there was
  // nothing to change. It therefore does not prove that a setting arrived; that has to be read
  // from the entry.
  std::optional<GRef<GObject>> apply(const GRef<GObject>& widget, const TextEntryOptions& options) {
    return backend.set_text_field_options(widget.get(), options);
  }
  GtkBackend backend;
};

TEST_F(TextFieldOptions, EachKindGetsItsPurposeAndHints) {
  constexpr GtkInputHints kPlain = hints({GTK_INPUT_HINT_NO_SPELLCHECK, GTK_INPUT_HINT_NO_EMOJI});
  constexpr GtkInputHints kSecret =
      hints({GTK_INPUT_HINT_PRIVATE, GTK_INPUT_HINT_NO_SPELLCHECK, GTK_INPUT_HINT_NO_EMOJI});
  // Secure takes over from the kind: Email then gets the password purpose, Digits the PIN purpose,
  // and both get the secret hints in place of their own.
  const struct {
    TextContentKind kind;
    bool secure;
    GtkInputPurpose purpose;
    GtkInputHints hints;
  } cases[] = {
      {TextContentKind::Text, false, GTK_INPUT_PURPOSE_FREE_FORM, GTK_INPUT_HINT_NONE},
      {TextContentKind::Name, false, GTK_INPUT_PURPOSE_NAME,
       hints({GTK_INPUT_HINT_UPPERCASE_WORDS, GTK_INPUT_HINT_NO_SPELLCHECK})},
      {TextContentKind::Email, false, GTK_INPUT_PURPOSE_EMAIL,
       hints({GTK_INPUT_HINT_LOWERCASE, kPlain})},
      {TextContentKind::Url, false, GTK_INPUT_PURPOSE_URL,
       hints({GTK_INPUT_HINT_LOWERCASE, kPlain})},
      {TextContentKind::Phone, false, GTK_INPUT_PURPOSE_PHONE, kPlain},
      {TextContentKind::Digits, false, GTK_INPUT_PURPOSE_DIGITS, kPlain},
      {TextContentKind::Number, false, GTK_INPUT_PURPOSE_NUMBER, kPlain},
      {TextContentKind::Text, true, GTK_INPUT_PURPOSE_PASSWORD, kSecret},
      {TextContentKind::Email, true, GTK_INPUT_PURPOSE_PASSWORD, kSecret},
      {TextContentKind::Digits, true, GTK_INPUT_PURPOSE_PIN, kSecret},
  };
  for (const auto& c : cases) {
    // A new field for each row, so that a setting left by the row before cannot make this one
    // pass.
    const GRef<GObject> widget = text_field();
    ASSERT_TRUE(GTK_IS_ENTRY(widget.get()));
    GtkEntry* entry = GTK_ENTRY(widget.get());
    TextEntryOptions options;
    options.kind = c.kind;
    options.secure = c.secure;
    EXPECT_FALSE(apply(widget, options).has_value()) << "the entry changes in place";
    const int kind = static_cast<int>(c.kind);
    // Text, Email and Digits stand in the table both with and without secure, so the kind alone
    // would not tell which row failed.
    EXPECT_EQ(gtk_entry_get_input_purpose(entry), c.purpose) << kind << " secure " << c.secure;
    EXPECT_EQ(gtk_entry_get_input_hints(entry), c.hints) << kind << " secure " << c.secure;
    EXPECT_EQ(gtk_entry_get_visibility(entry), !c.secure) << kind;
  }
}

TEST_F(TextFieldOptions, ReadOnlyAndMaximumLengthReachTheEntry) {
  const GRef<GObject> widget = text_field();
  GtkEntry* entry = GTK_ENTRY(widget.get());
  TextEntryOptions options;
  options.read_only = true;
  // More than GtkEntry takes as a limit. Its ceiling is 65535, so 100000 has to arrive as that and
  // not wrapped to 16 bits, which would be 34464.
  options.max_length = 100000;
  apply(widget, options);
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(entry)));
  EXPECT_EQ(gtk_entry_get_max_length(entry), 65535);

  // Options that change back undo each setting, secure included.
  options = TextEntryOptions{};
  options.secure = true;
  // The field's text "typed" is exactly 5 characters long, so this limit leaves it whole. With 4,
  // GTK would cut the text and the last check of this test would fail.
  options.max_length = 5;
  apply(widget, options);
  EXPECT_EQ(gtk_entry_get_max_length(entry), 5);
  EXPECT_FALSE(gtk_entry_get_visibility(entry));
  // Default options on the same entry must clear what the two calls before set, without touching
  // the text.
  apply(widget, TextEntryOptions{});
  EXPECT_TRUE(gtk_editable_get_editable(GTK_EDITABLE(entry)));
  EXPECT_EQ(gtk_entry_get_max_length(entry), 0) << "no limit";
  EXPECT_TRUE(gtk_entry_get_visibility(entry));
  EXPECT_EQ(gtk_entry_get_input_purpose(entry), GTK_INPUT_PURPOSE_FREE_FORM);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "typed");
}

TEST_F(TextFieldOptions, OtherWidgetsAndOtherRecordsChangeNothing) {
  const GRef<GObject> label =
      backend.create_node_widgets("qor.label", qor_core::LabelProps{"x"}, 1);
  TextEntryOptions options;
  options.secure = true;
  // Neither a label nor a null widget has an entry to change, and both calls have to come back
  // empty rather than fail.
  EXPECT_FALSE(apply(label, options).has_value());
  EXPECT_FALSE(backend.set_text_field_options(nullptr, options).has_value());

  const GRef<GObject> widget = text_field();
  EXPECT_FALSE(backend.set_text_field_options(widget.get(), TextEntryOptions{}).has_value());
  EXPECT_TRUE(gtk_entry_get_visibility(GTK_ENTRY(widget.get())));
}

// entry_input takes the kind as a number, so values beyond the enumerators used above can be asked
// for directly. 7 and 10 share one plain row; 8 and 9 share a password row although secure is
// false.
TEST(EntryInputTable, KindsPastTheNamedOnesFollowTheTable) {
  constexpr GtkInputHints kPlain = hints({GTK_INPUT_HINT_NO_SPELLCHECK, GTK_INPUT_HINT_NO_EMOJI});
  EXPECT_EQ(entry_input(7, false), (EntryInput{GTK_INPUT_PURPOSE_FREE_FORM, kPlain}));
  EXPECT_EQ(entry_input(8, false),
            (EntryInput{GTK_INPUT_PURPOSE_PASSWORD, hints({GTK_INPUT_HINT_PRIVATE, kPlain})}));
  EXPECT_EQ(entry_input(9, false), entry_input(8, false));
  EXPECT_EQ(entry_input(10, false), entry_input(7, false));
  EXPECT_EQ(entry_input(11, false), EntryInput{}) << "an unknown kind is plain text";
  // Secure also holds for a kind the table does not know: 200 gets the password purpose, not the
  // free-form default.
  EXPECT_EQ(entry_input(200, true).purpose, GTK_INPUT_PURPOSE_PASSWORD);
}

}  // namespace
}  // namespace qor_toolkit_gtk::text_field_options_gui_test
