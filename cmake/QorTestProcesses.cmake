# Which test programs run several cases in one process (see qor_add_test). A program is listed
# here once it passes run whole, in any grouping; the suites named ALONE keep one case per process
# because their cases install process-wide state (set-once cells, posters, GTK registries) that a
# later case would find, or take long enough under a sanitizer that a program running them all
# would pass its time limit. Programs not listed run one case per process.
#
#   set(QOR_TESTS_<program>_GROUPING PROGRAM|SUITE)
#   set(QOR_TESTS_<program>_ALONE <suite>...)

set(QOR_TESTS_qor_base_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_base_tests_ALONE FfiGuard)
set(QOR_TESTS_qor_reactive_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_model_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_localization_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_script_protocol_tests_GROUPING PROGRAM)

set(QOR_TESTS_qor_core_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_core_tests_ALONE
  ElementIdCatalog GlibPosters MissingRenderers PanicRecovery RenderCheckpoints RunSeams TreeFlush)

set(QOR_TESTS_qor_contract_gui_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_contract_gui_tests_ALONE Placeholder ForgetWidget)

set(QOR_TESTS_qor_contract_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_contract_tests_ALONE RendererRegistry)

set(QOR_TESTS_qor_localization_ui_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_part_preferences_tests_GROUPING PROGRAM)
# Stores of a hundred thousand entries: up to a minute each under ThreadSanitizer.
set(QOR_TESTS_qor_part_preferences_tests_ALONE PrefsLimits)
set(QOR_TESTS_qor_platform_linux_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_pieces_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_pieces_gui_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_script_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_script_tests_ALONE MainThreadBridgeStartUp)
set(QOR_TESTS_qor_testing_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_testing_gui_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_app_gui_tests_GROUPING PROGRAM)
set(QOR_TESTS_qorapp_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_platform_linux_dbus_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_platform_linux_dbus_tests_ALONE TrayServiceOnBus TrayServiceScripted)
set(QOR_TESTS_qor_script_tcp_tests_GROUPING PROGRAM)

set(QOR_TESTS_qor_piece_settings_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_piece_settings_tests_ALONE WithoutToolkit)
set(QOR_TESTS_qor_piece_settings_gui_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_piece_settings_gui_tests_ALONE SettingsWindow)

set(QOR_TESTS_qor_toolkit_gtk_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_toolkit_gtk_tests_ALONE AppFonts)
set(QOR_TESTS_qor_toolkit_gtk_gui_tests_GROUPING PROGRAM)
set(QOR_TESTS_qor_toolkit_gtk_gui_tests_ALONE
  BackendState GtkBehaviourAccessibility LeafWidgets ListRowExtentsTest MenuBar NativeListTest
  QorCellType RegisteredDialogs WidgetInspection WindowOpen WindowShell WindowSizePass)
