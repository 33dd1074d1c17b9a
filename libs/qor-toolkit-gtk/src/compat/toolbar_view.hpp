#pragma once
// Kept for the toolkit's own includes; the header is public.
#include "qor_toolkit_gtk/compat/toolbar_view.hpp"
