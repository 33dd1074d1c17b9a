# The keyed List on the real GTK backend against a GtkListView, each change timed to the painted
# frame.
if(TARGET qor_toolkit_gtk)
  qor_add_bench(qor_list_painted_bench SOURCES list_painted_bench.cpp
                DEPS qor_pieces qor_model qor_toolkit_gtk)
  target_include_directories(qor_list_painted_bench PRIVATE
                             ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
endif()
