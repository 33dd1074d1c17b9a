#include "qor_pieces/structure/list_item.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "qor/source_location.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/event_modifiers.hpp"
#include "qor_pieces/image/check_mark.hpp"
#include "qor_pieces/image/image.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "qor_pieces/structure/binding_effects.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_pieces/structure/text_watch.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using Update = qor_core::ListItemUpdate;

// The watchers of every list item are created here.
constexpr qor::SourceLocation kWatchAt = qor::SourceLocation::current();

// A text option's watcher: only a reactive text can change after the build. `Part` is the
// update's alternative, whose field `text` carries it.
template <class Part>
void watch_text(const Source<std::string>& text, qor_core::NodeId node, const std::string& shown) {
  watch_node_text(
      text, node, Update{Part{shown}},
      [](Update& update) -> std::string& { return std::get<Part>(update.change).text; }, true,
      kWatchAt);
}

template <class Part>
void watch_text(const std::optional<Source<std::string>>& text, qor_core::NodeId node,
                const std::string& shown) {
  if (text.has_value()) watch_text<Part>(*text, node, shown);
}

// The hints of the native row: it fills the width, and a list cell gives it its whole size.
qor_core::LayoutHints native_hints() {
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  hints.row_flag = true;
  return hints;
}

// Composite rows: the side of the icon and the gaps.
constexpr double kIconSide = 20.0;
constexpr double kRowSpacing = 12.0;
constexpr double kColumnSpacing = 2.0;

// Holds the place of an absent part, so a composite row always has four children.
class EmptySlot : public Decoratable<EmptySlot> {
 public:
  qor_core::NodeId build(qor_core::NodeId parent) && {
    qor_core::LayoutHints hints;
    hints.transparent = true;
    return qor_core::add_layout_node(parent, std::make_shared<const qor_core::FirstChildLayout>(),
                                     hints, 0);
  }
};

qor_core::AnyPiece empty_slot() { return qor_core::box_piece(EmptySlot{}); }

Label row_label(Source<std::string> text, qor_core::TextStyleKind style, bool dimmed) {
  return Label(std::move(text)).font(qor_core::Font::preset(style)).wrap(true).dimmed(dimmed);
}

// A symbol shows its vector drawing, never tinted; one without a drawing leaves the space empty.
qor_core::AnyPiece symbol_icon(qor_core::Symbol symbol) {
  const FrameSpec frame{kIconSide, kIconSide};
  std::optional<std::string> markup = qor_core::symbol_svg_markup(symbol);
  if (!markup.has_value()) return Spacer{}.frame(frame).into_any();
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(markup->begin(), markup->end());
  return Image(ImageSource{qor_core::ImageBytes{std::move(bytes)}}).frame(frame).into_any();
}

// A named image; the name is asked for each time the image reads its source.
qor_core::AnyPiece named_icon(Source<std::string> name,
                              const std::optional<Source<qor_core::Rgba>>& tint) {
  Image image(Source<ImageSource>::reactive(
      [name = std::move(name)] { return ImageSource{qor_core::ImageName{name.read()}}; }));
  if (tint.has_value()) image = std::move(image).tint(*tint);
  return std::move(image).frame(FrameSpec{kIconSide, kIconSide}).into_any();
}

// The image source of an icon that may be a symbol or a name: a symbol's drawing (none for a
// symbol without one), or the named image.
ImageSource icon_image_source(const qor_core::ListItemIcon& icon) {
  if (const auto* code = std::get_if<std::uint8_t>(&icon)) {
    const std::optional<qor_core::Symbol> symbol = qor_core::symbol_from_id(*code);
    const std::string markup =
        symbol.has_value() ? qor_core::symbol_svg_markup(*symbol).value_or("") : "";
    return qor_core::ImageBytes{
        std::make_shared<const std::vector<std::uint8_t>>(markup.begin(), markup.end())};
  }
  return qor_core::ImageName{std::get<std::string>(icon)};
}

qor_core::AnyPiece any_icon(Source<qor_core::ListItemIcon> icon) {
  return Image(Source<ImageSource>::reactive(
                   [icon = std::move(icon)] { return icon_image_source(icon.read()); }))
      .frame(FrameSpec{kIconSide, kIconSide})
      .into_any();
}

// The trailing text an accessory shows: its text, or none for a flag.
std::string accessory_text(const qor_core::ListItemAccessory& accessory) {
  const auto* text = std::get_if<std::string>(&accessory);
  return text != nullptr ? *text : std::string();
}

// Whether an accessory shows the check mark: a set flag does, a text never.
bool accessory_checked(const qor_core::ListItemAccessory& accessory) {
  const bool* flag = std::get_if<bool>(&accessory);
  return flag != nullptr && *flag;
}

// The accessory in the trailing place of the props, as the backend shows an accessory update.
void show_accessory(const qor_core::ListItemAccessory& accessory, qor_core::ListItemProps& props) {
  props.detail = accessory_text(accessory);
  props.check_mark = accessory_checked(accessory);
}

// A composite row's padding: an inset that is not a finite number above zero counts as none.
EdgeInsets row_padding(const qor_core::ListItemInsets& insets) {
  auto usable = [](double inset) { return std::isfinite(inset) && inset > 0.0 ? inset : 0.0; };
  return {usable(insets.top), usable(insets.leading), usable(insets.bottom),
          usable(insets.trailing)};
}

// The padding of a composite row whose insets follow a source: the insets its watcher stored
// last.
class RowPaddingLayout final : public qor_core::Layout {
 public:
  explicit RowPaddingLayout(std::shared_ptr<const EdgeInsets> insets)
      : insets_(std::move(insets)) {}
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::SizeProposal proposal) const override {
    return padding().measure(ctx, children, proposal);
  }
  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override {
    padding().place(ctx, children, bounds);
  }
  std::optional<double> baseline(qor_core::LayoutCtx& ctx,
                                 std::span<const qor_core::NodeId> children, double width,
                                 double height) const override {
    return padding().baseline(ctx, children, width, height);
  }

 private:
  qor_core::PaddingLayout padding() const {
    return qor_core::PaddingLayout(insets_->top, insets_->leading, insets_->bottom,
                                   insets_->trailing);
  }
  std::shared_ptr<const EdgeInsets> insets_;
};

// Pads the enclosed row by insets that may change after the build: each change is stored for
// the layout and lays the row out again.
class RowPaddingWrap final : public qor_core::PieceBase {
 public:
  RowPaddingWrap(Source<qor_core::ListItemInsets> insets, qor_core::AnyPiece enclosed)
      : insets_(std::move(insets)), enclosed_(std::move(enclosed)) {}

  qor_core::NodeId build(qor_core::NodeId parent) && override {
    const qor_core::ListItemInsets first = insets_.read_untracked();
    auto current = std::make_shared<EdgeInsets>(row_padding(first));
    const qor_core::NodeId node =
        qor_core::add_layout_node(parent, std::make_shared<const RowPaddingLayout>(current), {}, 0);
    qor_core::build_any(std::move(enclosed_), node);
    if (insets_.is_reactive()) {
      watch_property(
          std::move(insets_), std::optional<qor_core::ListItemInsets>(first),
          [current, node](const qor_core::ListItemInsets& insets) {
            *current = row_padding(insets);
            qor_core::remeasure_and_relayout(node);
          },
          kWatchAt);
    }
    return node;
  }

 private:
  Source<qor_core::ListItemInsets> insets_;
  qor_core::AnyPiece enclosed_;
};

WrapFn row_padding_wrap(Source<qor_core::ListItemInsets> insets) {
  return WrapFn([insets = std::move(insets)](qor_core::AnyPiece enclosed) mutable {
    return qor_core::AnyPiece(
        std::make_unique<RowPaddingWrap>(std::move(insets), std::move(enclosed)));
  });
}

}  // namespace

std::optional<qor_core::ListItemIcon> resolve_list_item_icon(const ListItemIconSource& icon) {
  if (const auto* symbol = std::get_if<qor_core::Symbol>(&icon)) {
    return qor_core::ListItemIcon{static_cast<std::uint8_t>(*symbol)};
  }
  if (const auto* name = std::get_if<Source<std::string>>(&icon)) {
    return qor_core::ListItemIcon{name->read()};
  }
  if (const auto* any = std::get_if<Source<qor_core::ListItemIcon>>(&icon)) return any->read();
  return std::nullopt;
}

qor_core::NodeId ListItem::build(qor_core::NodeId parent) && {
  if (qor_core::with_tree([&](qor_core::Tree& tree) {
        return tree.backend().capability_support(qor_core::Cap::ListItem);
      }) == qor_core::SupportLevel::Supported) {
    return std::move(*this).build_native(parent);
  }
  return std::move(*this).build_composite(parent);
}

qor_core::NodeId ListItem::build_native(qor_core::NodeId parent) && {
  qor_core::ListItemProps props;
  std::optional<qor_core::ListItemAccessory> accessory;
  qor_reactive::untracked([&] {
    props.title = title_.read();
    if (subtitle_.has_value()) props.subtitle = subtitle_->read();
    if (detail_.has_value()) props.detail = detail_->read();
    props.icon = resolve_list_item_icon(icon_);
    if (tint_.has_value()) {
      props.has_tint = 1;
      props.tint = tint_->read();
    }
    if (check_mark_.has_value()) props.check_mark = check_mark_->read();
    if (accessory_.has_value()) {
      accessory = accessory_->read();
      show_accessory(*accessory, props);
    }
    if (insets_.has_value()) props.insets = insets_->read();
  });
  const qor_core::NodeId node =
      qor_core::add_native_node(parent, "qor.list_item", props, native_hints());

  watch_text<Update::Title>(title_, node, props.title);
  watch_text<Update::Subtitle>(subtitle_, node, props.subtitle);
  watch_text<Update::Detail>(detail_, node, props.detail);

  const auto* name = std::get_if<Source<std::string>>(&icon_);
  const auto* any = std::get_if<Source<qor_core::ListItemIcon>>(&icon_);
  if ((name != nullptr && name->is_reactive()) || (any != nullptr && any->is_reactive())) {
    watch_property(
        Source<std::optional<qor_core::ListItemIcon>>::reactive(
            [icon = icon_] { return resolve_list_item_icon(icon); }),
        std::optional<std::optional<qor_core::ListItemIcon>>(props.icon),
        [node](const std::optional<qor_core::ListItemIcon>& icon) {
          qor_core::with_tree([&](qor_core::Tree& tree) {
            qor_core::TreeNodeProps(tree).update_props(node, Update{Update::Icon{icon}}, false);
          });
        },
        kWatchAt);
  }
  if (tint_.has_value() && tint_->is_reactive()) {
    watch_node_update(
        *tint_, node, std::optional<qor_core::Rgba>(props.tint),
        [](const qor_core::Rgba& color) { return Update{Update::TintColor{color}}; }, false,
        kWatchAt);
  }
  if (check_mark_.has_value() && check_mark_->is_reactive()) {
    watch_node_update(
        *check_mark_, node, std::optional<bool>(props.check_mark),
        [](bool checked) { return Update{Update::CheckMark{checked}}; }, true, kWatchAt);
  }
  if (accessory_.has_value() && accessory_->is_reactive()) {
    watch_node_update(
        *accessory_, node, std::move(accessory),
        [](const qor_core::ListItemAccessory& value) { return Update{Update::Accessory{value}}; },
        true, kWatchAt);
  }
  if (insets_.has_value() && insets_->is_reactive()) {
    // Insets holding a NaN never compare equal, so they are sent on every run.
    watch_node_update(
        *insets_, node, std::optional<qor_core::ListItemInsets>(props.insets),
        [](const qor_core::ListItemInsets& value) { return Update{Update::Insets{value}}; }, true,
        kWatchAt);
  }
  return node;
}

qor_core::NodeId ListItem::build_composite(qor_core::NodeId parent) && {
  if (const auto* fixed = accessory_.has_value() ? accessory_->fixed() : nullptr) {
    detail_ = accessory_text(*fixed);
    check_mark_ = accessory_checked(*fixed);
  } else if (accessory_.has_value()) {
    // The trailing text and the check mark both follow the accessory.
    detail_ = Source<std::string>::reactive(
        [accessory = *accessory_] { return accessory_text(accessory.read()); });
    check_mark_ = Source<bool>::reactive(
        [accessory = *accessory_] { return accessory_checked(accessory.read()); });
  }
  qor_core::AnyPiece icon = empty_slot();
  if (const auto* symbol = std::get_if<qor_core::Symbol>(&icon_)) {
    icon = symbol_icon(*symbol);
  } else if (auto* name = std::get_if<Source<std::string>>(&icon_)) {
    icon = named_icon(std::move(*name), tint_);
  } else if (auto* any = std::get_if<Source<qor_core::ListItemIcon>>(&icon_)) {
    icon = any_icon(std::move(*any));
  }

  qor_core::AnyPiece subtitle =
      subtitle_.has_value()
          ? row_label(std::move(*subtitle_), qor_core::TextStyleKind::Small, true).into_any()
          : empty_slot();
  qor_core::AnyPiece column =
      vstack(kColumnSpacing, CrossAlignment::Start,
             row_label(std::move(title_), qor_core::TextStyleKind::Body, false).into_any(),
             std::move(subtitle))
          .fill(true, false)
          .into_any();
  qor_core::AnyPiece detail =
      detail_.has_value()
          ? row_label(std::move(*detail_), qor_core::TextStyleKind::Body, true).into_any()
          : empty_slot();
  qor_core::AnyPiece check = empty_slot();
  if (check_mark_.has_value()) {
    check = Show::of([checked = *check_mark_] { return checked.read(); },
                     [] { return check_mark_image(); })
                .into_any();
  }

  AccessibilitySpec accessibility;
  accessibility.state = std::move(check_mark_);
  auto row = hstack(HStackFlow::line(), kRowSpacing, CrossAlignment::Center, std::move(icon),
                    std::move(column), std::move(detail), std::move(check))
                 .fill(true, false);
  if (insets_.has_value()) row = std::move(row).push_wrap(row_padding_wrap(std::move(*insets_)));
  return std::move(row).accessibility(std::move(accessibility)).build(parent);
}

}  // namespace qor_pieces
