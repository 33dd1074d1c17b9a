#pragma once
// The decorator, the value sources, the structure pieces and the leaves in one include.

#include "qor_core/piece.hpp"
#include "qor_pieces/containers/children.hpp"
#include "qor_pieces/containers/context_stack.hpp"
#include "qor_pieces/containers/scroll.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/decorators/layout_wraps.hpp"
#include "qor_pieces/leaves/button.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/node_handlers.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "qor_pieces/sources/bindings.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/structure/indent.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_pieces/structure/show_value.hpp"
