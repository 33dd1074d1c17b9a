// Does not compile, on purpose: a section's page builder answers a Label where a boxed piece is
// expected. The test that builds it checks that the first error names NavSection and AnyPiece.
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/nav/nav.hpp"

qor_pieces::NavSection section_page_returning_a_label() {
  return qor_pieces::NavSection(qor_pieces::SectionValue("notes"), "Notes").page_builder([] {
    return qor_pieces::Label("The notes");
  });
}
