// The widest toolkit header the target can already reach through its dependencies. A library
// without GTK (or without GLib) finds none of them, so the precompiled header never lets it use
// a layer it does not link.
#pragma once

#if __has_include(<adwaita.h>)
#include <adwaita.h>
#elif __has_include(<gtk/gtk.h>)
#include <gtk/gtk.h>
#elif __has_include(<glib-object.h>)
#include <glib-object.h>
#endif
