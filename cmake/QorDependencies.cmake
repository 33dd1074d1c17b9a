# Third-party dependencies, found once for the whole tree. Packages a build does not have yet
# (a GUI library on a headless fuzz build, say) are looked up quietly; a component that needs one
# names it in its DEPS and fails clearly at configure time when it is missing.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(ICU_I18N REQUIRED IMPORTED_TARGET icu-i18n)
pkg_check_modules(GLIB QUIET IMPORTED_TARGET glib-2.0)
pkg_check_modules(GOBJECT QUIET IMPORTED_TARGET gobject-2.0)
pkg_check_modules(GIO QUIET IMPORTED_TARGET gio-2.0)
pkg_check_modules(GTK4 QUIET IMPORTED_TARGET gtk4)
pkg_check_modules(ADWAITA QUIET IMPORTED_TARGET libadwaita-1)
pkg_check_modules(CAIRO QUIET IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO QUIET IMPORTED_TARGET pangocairo)
pkg_check_modules(GDK_PIXBUF QUIET IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(RSVG QUIET IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(SYSTEMD QUIET IMPORTED_TARGET libsystemd)
pkg_check_modules(FONTCONFIG QUIET IMPORTED_TARGET fontconfig)
pkg_check_modules(GRAPHENE QUIET IMPORTED_TARGET graphene-1.0)

if(NOT QOR_FUZZ)
  find_package(yaml-cpp QUIET)
  find_package(GTest QUIET)
  find_package(benchmark QUIET)
endif()
