# Les textes de l'interface en français. Les libellés des Réglages et d'À propos viennent du catalogue de Qor.
app_title = Qor Loom
nav_welcome = Bienvenue
nav_items = Éléments

welcome_title = Bienvenue dans Qor
welcome_body =
    Un point de départ pour votre prochaine app.

    Ouvrez [**Éléments**](#items) pour ajouter et modifier un élément, ou les [**Réglages**](#settings) pour changer l'apparence et la langue.

    Faites-en la vôtre grâce aux guides de [qor.dev](https://qor.dev).

menu_file = Fichier
menu_edit = Édition
cmd_add = Nouvel élément
cmd_delete = Supprimer
cmd_find = Rechercher

items_empty = Aucun élément pour le moment. Ajoutez votre premier élément.
item_none = Sélectionnez un élément à modifier.
item_untitled = Sans titre
field_name = Nom
field_name_hint = Nommez cet élément…
field_done = Terminé
field_kind = Type
field_tint = Couleur
kind_note = Note
kind_idea = Idée
kind_todo = À faire
tint_blue = Bleu
tint_green = Vert
tint_orange = Orange
tint_purple = Violet

search_items = Rechercher des éléments
search_empty = Aucun élément ne correspond à la recherche.
show_done = Afficher les éléments terminés
cmd_mark_done = Marquer comme terminé
cmd_mark_not_done = Marquer comme non terminé
undo_move = Déplacement
