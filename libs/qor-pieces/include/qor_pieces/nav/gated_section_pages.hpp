#pragma once
// The page of one section that has a content list: the list, with the section's own page pushed
// over it while the section's gate reads true and removed when it closes (back, or the gate
// written false). The section's route follows the gate: opening its root or going back closes it.
//
// `SectionPage` joins the navigation view it is built in and pushes the section's page there;
// built outside any navigation view it has no view to push into and makes its own, as
// `SectionStack` does. `SectionStack` always makes a "qor.nav" container of its own whose root
// page holds the list, so the section keeps its own stack of pages (a tab of a narrow tab view).
//
// Everything the build starts goes with the owner current at the build. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/node_id.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces {

struct SectionPageSpec {
  NavSection section;  // its key, title and page builder; the page is what the gate opens
  qor_reactive::Binding<bool> gate;
  PageBuilder content;                           // the content list
  std::optional<Source<std::string>> open_title;  // the title while the gate reads true
  std::vector<ToolbarItems> toolbars;             // on the root page of a `SectionStack`

  SectionPageSpec(NavSection section, qor_reactive::Binding<bool> gate, PageBuilder content)
      : section(std::move(section)), gate(std::move(gate)), content(std::move(content)) {}
};

class SectionPage {
 public:
  explicit SectionPage(SectionPageSpec spec) : spec_(std::move(spec)) {}
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  SectionPageSpec spec_;
};

class SectionStack {
 public:
  explicit SectionStack(SectionPageSpec spec) : spec_(std::move(spec)) {}
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  SectionPageSpec spec_;
};

}  // namespace qor_pieces
