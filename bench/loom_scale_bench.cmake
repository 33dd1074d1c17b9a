# Qor Loom's real window at 1,000 to 100,000 items beside a hand-written libadwaita window. Each
# window is given the X input focus before its step (the display has no window manager), through
# the test fixtures' own request.
if(TARGET qorapp AND TARGET qor_testing_gui)
  qor_add_bench(qor_loom_scale_bench SOURCES loom_scale_bench.cpp DEPS qorapp qor_testing_gui)
endif()
