// Does not compile, on purpose: a Show branch answers a Label where a boxed piece is expected.
// The test that builds it checks that the first error names Show and AnyPiece.
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/structure/show.hpp"

qor_pieces::Show branch_returning_a_label() {
  return qor_pieces::Show::of([] { return true; }, [] { return qor_pieces::Label("shown"); });
}
