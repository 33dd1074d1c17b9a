# All app-owned UI text. Settings and About labels come from Qor's catalog.
app_title = Qor Loom
nav_welcome = Welcome
nav_items = Items

welcome_title = Welcome to Qor
welcome_body =
    A small starting point for your next app.

    Open [**Items**](#items) to add and edit an item, or visit [**Settings**](#settings) to change the appearance and language.

    Make it your own with the guides at [qor.dev](https://qor.dev).

menu_file = File
menu_edit = Edit
cmd_add = New Item
cmd_delete = Delete
cmd_find = Find

items_empty = No items yet. Add your first item.
item_none = Select an item to edit.
item_untitled = Untitled
field_name = Name
field_name_hint = Name this item…
field_done = Done
field_kind = Type
field_tint = Color
kind_note = Note
kind_idea = Idea
kind_todo = To-do
tint_blue = Blue
tint_green = Green
tint_orange = Orange
tint_purple = Purple

search_items = Search items
search_empty = No items match the search.
show_done = Show completed items
cmd_mark_done = Mark as Done
cmd_mark_not_done = Mark as Not Done
undo_move = Move
