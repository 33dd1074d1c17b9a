#pragma once
// The layouts of the framework's context menus. `FloatingPanel` lays a base child over its whole
// area and floats a 220-wide panel at a remembered position inside it, pushed back inside the
// area near its right and bottom edges and never to a negative coordinate. `FirstChildLayout` is
// the context-menu wrap's: the node takes its first child's size and place, and every other child
// gets no room.

#include <optional>
#include <span>

#include "qor_core/layout.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces {

// The width the panel is proposed.
inline constexpr double kFloatingPanelWidth = 220.0;

struct PanelPosition {
  double x = 0;
  double y = 0;
};

class FloatingPanelLayout final : public qor_core::Layout {
 public:
  explicit FloatingPanelLayout(PanelPosition position) : position_(position) {}
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::SizeProposal proposal) const override;
  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override;
  std::optional<double> baseline(qor_core::LayoutCtx& ctx,
                                 std::span<const qor_core::NodeId> children, double width,
                                 double height) const override;

 private:
  PanelPosition position_;
};

class FirstChildLayout final : public qor_core::Layout {
 public:
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::SizeProposal proposal) const override;
  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override;
  std::optional<double> baseline(qor_core::LayoutCtx& ctx,
                                 std::span<const qor_core::NodeId> children, double width,
                                 double height) const override;
};

class FloatingPanel : public Decoratable<FloatingPanel> {
 public:
  FloatingPanel(qor_core::AnyPiece base, qor_core::AnyPiece panel, PanelPosition position)
      : base_(std::move(base)), panel_(std::move(panel)), position_(position) {}
  // A "qor.layout" node filling its parent; base first, panel second.
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  qor_core::AnyPiece base_;
  qor_core::AnyPiece panel_;
  PanelPosition position_;
};

}  // namespace qor_pieces
