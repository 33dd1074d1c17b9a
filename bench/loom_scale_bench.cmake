# Qor Loom's real window at 1,000 to 100,000 items beside a hand-written libadwaita window.
if(TARGET qorapp)
  qor_add_bench(qor_loom_scale_bench SOURCES loom_scale_bench.cpp x_input_focus.cpp DEPS qorapp)
  if(TARGET qor_loom_scale_bench)
    # Each window is given the X input focus before its step: the display has no window manager.
    target_link_libraries(qor_loom_scale_bench PRIVATE X11)
    qor_unity_apart(x_input_focus.cpp)
  endif()
endif()
