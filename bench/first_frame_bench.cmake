# Start-up and first frame, timed as whole processes: qor_first_frame is the Qor program,
# qor_first_frame_anchor the bare libadwaita yardstick, qor_first_frame_bench times both.
set(QOR_FIRST_FRAME_ANCHOR_SOURCE "${PROJECT_SOURCE_DIR}/../shared/bench/anchors/adw-first-frame.cpp"
  CACHE FILEPATH "The libadwaita first-frame yardstick")
if(TARGET qor_app)
  add_executable(qor_first_frame ${CMAKE_CURRENT_SOURCE_DIR}/first_frame/first_frame.cpp)
  target_link_libraries(qor_first_frame PRIVATE qor_app)
  qor_target_options(qor_first_frame)
  if(EXISTS ${QOR_FIRST_FRAME_ANCHOR_SOURCE})
    add_executable(qor_first_frame_anchor ${QOR_FIRST_FRAME_ANCHOR_SOURCE})
    target_link_libraries(qor_first_frame_anchor PRIVATE PkgConfig::ADWAITA PkgConfig::GTK4)
    qor_add_bench(qor_first_frame_bench
      SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/first_frame/first_frame_bench.cpp DEPS)
    if(TARGET qor_first_frame_bench AND TARGET qorapp)
      # Qor Loom itself, opening on Items with twenty stored items.
      add_executable(qor_loom_first_frame ${CMAKE_CURRENT_SOURCE_DIR}/first_frame/loom_first_frame.cpp)
      target_link_libraries(qor_loom_first_frame PRIVATE qorapp)
      qor_target_options(qor_loom_first_frame)
      add_dependencies(qor_first_frame_bench qor_loom_first_frame)
      target_compile_definitions(qor_first_frame_bench PRIVATE
        QOR_LOOM_FIRST_FRAME_PROGRAM="$<TARGET_FILE:qor_loom_first_frame>"
        QOR_LOOM_IMAGES="${PROJECT_SOURCE_DIR}/app/data/images")
    endif()
    if(TARGET qor_first_frame_bench)
      add_dependencies(qor_first_frame_bench qor_first_frame qor_first_frame_anchor)
      target_compile_definitions(qor_first_frame_bench PRIVATE
        QOR_FIRST_FRAME_PROGRAM="$<TARGET_FILE:qor_first_frame>"
        QOR_FIRST_FRAME_ANCHOR="$<TARGET_FILE:qor_first_frame_anchor>")
    endif()
  endif()
endif()
