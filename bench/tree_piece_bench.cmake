# The tree row index and the native TreePiece's structure push on the recording backend, each
# against the same work written by hand.
if(TARGET qor_testing)
  qor_add_bench(qor_tree_piece_bench SOURCES tree_piece_bench.cpp
                DEPS qor_pieces qor_core qor_testing)
endif()
