#pragma once
// The fixture of the navigation page tests: the navigation and search updates the backend was
// handed, in order, and small helpers to read the toolbar model and the tree.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces_test {

// A text binding that counts the writes it is handed.
class CountingTextSource final : public qor_reactive::BindingSource<std::string> {
 public:
  explicit CountingTextSource(qor_reactive::Signal<std::string> signal) : signal_(signal) {}
  std::string get() const override { return signal_.get(); }
  std::string get_untracked() const override { return signal_.get_untracked(); }
  void set(std::string value) const override {
    ++writes;
    signal_.set(std::move(value));
  }
  mutable int writes = 0;

 private:
  qor_reactive::Signal<std::string> signal_;
};

class NavPiecesTest : public LeavesTest {
 protected:
  // What the GTK backend answers for the navigation capabilities.
  void use_gtk_nav_answers() {
    script().capabilities = {
        {qor_core::Cap::NavSplit, qor_core::SupportLevel::Supported},
        {qor_core::Cap::NavTabs, qor_core::SupportLevel::Supported},
        {qor_core::Cap::NavTabsAdaptive, qor_core::SupportLevel::Unsupported},
        {qor_core::Cap::NavRepresent, qor_core::SupportLevel::Supported},
        {qor_core::Cap::NavContentList, qor_core::SupportLevel::SupportedWithLimits},
        {qor_core::Cap::NavReorder, qor_core::SupportLevel::SupportedWithLimits},
        {qor_core::Cap::Toolbar, qor_core::SupportLevel::Supported},
    };
  }

  struct Updates {
    std::vector<qor_core::NavCommand> nav;
    std::vector<qor_core::SearchPatch> search;
  };

  void SetUp() override {
    LeavesTest::SetUp();
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [updates = updates_](std::string_view, qor::AnyRef update) {
          if (const auto* u = update.get_if<qor_core::NavCommand>()) updates->nav.push_back(*u);
          if (const auto* u = update.get_if<qor_core::SearchPatch>()) {
            updates->search.push_back(*u);
          }
        });
  }

  Updates& updates() { return *updates_; }
  void clear_updates() { *updates_ = {}; }
  // The nav commands of one kind sent since the last clear.
  template <class C>
  std::vector<C> sent() const {
    std::vector<C> out;
    for (const qor_core::NavCommand& command : updates_->nav) {
      if (const auto* c = std::get_if<C>(&command.change)) out.push_back(*c);
    }
    return out;
  }

  static std::vector<qor_core::ItemSpec> bar() { return qor_core::toolbar_items(); }
  // The built bar's "qor::search" item; none without one.
  static std::optional<qor_core::ItemSpec> search_item() {
    for (const qor_core::ItemSpec& item : bar()) {
      if (item.id == "qor::search") return item;
    }
    return std::nullopt;
  }
  // The patches of the search item the backend's bar was handed since the last clear.
  std::vector<qor_core::ItemPatch> search_patches() {
    std::vector<qor_core::ItemPatch> out;
    for (const qor_core::ItemPatch& patch : script().toolbar_patches) {
      if (qor_core::patch_item_id(patch) == "qor::search") out.push_back(patch);
    }
    return out;
  }
  void clear_patches() { script().toolbar_patches.clear(); }
  // Builds in a fresh child of the test's owner, which the test may dispose.
  template <class F>
  auto in_owner(qor_reactive::OwnerKey scope, F&& body) {
    return qor_reactive::with_owner(scope, std::forward<F>(body));
  }
  qor_reactive::OwnerKey child_owner() {
    return qor_reactive::with_owner(owner, [] { return qor_reactive::create_child_owner(); });
  }
  // The node of the newest widget the backend created for `kind`; none without one.
  std::optional<NodeId> last_created(std::string_view kind) const {
    const std::string suffix = " " + std::string(kind);
    for (auto line = calls().rbegin(); line != calls().rend(); ++line) {
      if (!line->starts_with("create ") || !line->ends_with(suffix)) continue;
      const std::string name = line->substr(7, line->size() - 7 - suffix.size());
      const std::size_t v = name.find('v');
      NodeId node;
      node.index = static_cast<std::uint32_t>(std::stoul(name.substr(0, v)));
      node.version = static_cast<std::uint32_t>(std::stoul(name.substr(v + 1)));
      return node;
    }
    return std::nullopt;
  }
  NodeId kind_node(std::string_view kind) {
    return qor_core::add_container_node(root(), kind, qor_core::NoProps{},
                                        std::make_shared<const qor_core::FullChildLayout>(), {}, 0);
  }

 private:
  std::shared_ptr<Updates> updates_ = std::make_shared<Updates>();
};

}  // namespace qor_pieces_test
