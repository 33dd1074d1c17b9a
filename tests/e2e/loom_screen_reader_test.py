#!/usr/bin/python3
"""Qor Loom as a screen reader meets it: the real program, read over the accessibility bus.

Run as `dbus-run-session -- loom_screen_reader_test.py <qor-loom>` on an X display: the session
bus of its own starts the accessibility bus on demand, and Loom is started with accessibility on
(the test runs otherwise turn it off). Loom opens on Items with two stored items, one of them
done, and the test reads what a screen reader reads: each control's name and each row's states,
then again after a click on an item (its form shown, its row focused) and with the preferences
window open (Primary+comma).
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi

LOOM = None  # the program, from the command line
APP_ID = "dev.qor.loom.Starter"
STORE = (
    'app.items=[{"id":1,"name":"Milk","done":true,"kind":"Note","tint":"Blue"},'
    '{"id":2,"name":"Bread","done":false,"kind":"Note","tint":"Blue"}]\n'
    "qor.nav.app.section=items\n"
)
# Roles a user operates or moves through: each must carry a name a user reads, never a widget
# class's.
CONTROL_ROLES = {"push button", "toggle button", "check box", "entry", "text", "menu item",
                 "radio button", "combo box", "spin button", "slider", "list", "list item",
                 "page tab", "menu bar"}
CLASS_PREFIXES = ("Gtk", "Adw", "Qor")


def states_of(node):
    return {pyatspi.stateToString(state) for state in node.getState().getStates()}


def nodes_under(node):
    """Every accessible under `node`, depth first, as (role name, name, states, node)."""
    found = []
    stack = [node]
    while stack:
        current = stack.pop()
        if current is None:
            continue
        found.append((current.getRoleName(), current.name, states_of(current), current))
        stack.extend(current.getChildAtIndex(i) for i in range(current.childCount - 1, -1, -1))
    return found


def inside_combo_box(node):
    """Whether `node` is part of a drop-down's own button (read by the drop-down's name)."""
    parent = node.parent
    while parent is not None:
        if parent.getRoleName() == "combo box":
            return True
        parent = parent.parent
    return False


def class_named(nodes):
    """The (role, name) of operable nodes named after a widget class or not named at all, and of
    focusable nodes named after a widget class, outside drop-downs' own parts."""
    return [(r, n) for r, n, states, node in nodes
            if ((r in CONTROL_ROLES and (not n or n.startswith(CLASS_PREFIXES)))
                or ("focusable" in states and n.startswith(CLASS_PREFIXES)))
            and not inside_combo_box(node)]


def click_on(node):
    """A real click (xdotool) at the middle of `node` on the screen."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(extents.x + extents.width // 2),
                    str(extents.y + extents.height // 2), "click", "1"], check=True)


def loom_on_the_bus():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP_ID:
            return app
    return None


class LoomOnTheAccessibilityBus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.TemporaryDirectory()
        prefs = os.path.join(cls.home.name, "prefs")
        os.makedirs(prefs)
        with open(os.path.join(prefs, APP_ID + ".store"), "w", encoding="utf-8") as store:
            store.write(STORE)
        env = dict(os.environ, QOR_PREFS_DIR=prefs, HOME=cls.home.name)
        for name in ("GTK_A11Y", "NO_AT_BRIDGE", "QOR_SCRIPT", "QOR_WINDOW", "QOR_LOCALE"):
            env.pop(name, None)
        cls.err = open(os.path.join(cls.home.name, "loom.err"), "w+", encoding="utf-8")
        cls.loom = subprocess.Popen([LOOM], env=env, stdout=subprocess.DEVNULL, stderr=cls.err)
        cls.nodes = cls.read_when_shown()
        cls.chosen = cls.read_after_choosing("Bread") if cls.nodes else []
        cls.preferences = cls.read_preferences() if cls.nodes else []

    @classmethod
    def read_when_shown(cls):
        """The whole tree, once the window shows both items (or empty after 30 s)."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and cls.loom.poll() is None:
            app = loom_on_the_bus()
            if app is not None:
                nodes = nodes_under(app)
                names = {name for _, name, _, _ in nodes}
                if {"Milk", "Bread"} <= names:
                    return nodes
            time.sleep(0.2)
        return []

    @classmethod
    def read_after_choosing(cls, title):
        """The window's tree once a click on the row titled `title` shows the item's form."""
        label = next((node for r, n, _, node in cls.nodes if r == "label" and n == title), None)
        if label is None:
            return []
        click_on(label)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            nodes = nodes_under(loom_on_the_bus())
            if any(r == "text" and n == "Name" for r, n, _, _ in nodes):
                return nodes
            time.sleep(0.2)
        return []

    @classmethod
    def read_preferences(cls):
        """The preferences window's tree, opened as a user does, with Primary+comma."""
        subprocess.run(["xdotool", "key", "ctrl+comma"], check=True)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            app = loom_on_the_bus()
            windows = [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []
            for window in windows:
                if window is not None and window.name == "Preferences":
                    nodes = nodes_under(window)
                    if any(n == "Show completed items" for _, n, _, _ in nodes):
                        return nodes
            time.sleep(0.2)
        return []

    @classmethod
    def tearDownClass(cls):
        if cls.loom.poll() is None:
            cls.loom.send_signal(signal.SIGTERM)
            try:
                cls.loom.wait(10)
            except subprocess.TimeoutExpired:
                cls.loom.kill()
                cls.loom.wait()
        cls.err.close()
        cls.home.cleanup()

    def setUp(self):
        if not self.nodes:
            self.err.seek(0)
            self.fail("Loom's items never reached the accessibility bus:\n" + self.err.read())

    def named(self, role, name):
        return [states for r, n, states, _ in self.nodes if r == role and n == name]

    def test_the_application_and_its_window_carry_its_name_and_id(self):
        self.assertIsNotNone(loom_on_the_bus())
        self.assertEqual(len(self.named("frame", "Qor Loom")), 1)

    def test_a_done_item_is_checked_and_not_selected(self):
        # A row is named after its texts; the done one alone is checked.
        rows = {n: states for r, n, states, _ in self.nodes if n in ("Milk, Note", "Bread, Note")}
        self.assertEqual(set(rows), {"Milk, Note", "Bread, Note"}, rows)
        self.assertIn("checked", rows["Milk, Note"])
        self.assertNotIn("selected", rows["Milk, Note"])
        self.assertNotIn("checked", rows["Bread, Note"])

    def test_header_controls_carry_the_names_a_user_reads(self):
        for role, name in (("entry", "Search items"), ("push button", "New Item"),
                           ("push button", "Toggle Sidebar")):
            with self.subTest(control=name):
                self.assertEqual(len(self.named(role, name)), 1, (role, name))

    def test_no_control_is_named_after_its_widget_class(self):
        for view, nodes in (("items", self.nodes), ("an item chosen", self.chosen),
                            ("preferences", self.preferences)):
            with self.subTest(view=view):
                self.assertTrue(nodes, view + " was never read")
                self.assertEqual(class_named(nodes), [])

    def test_the_split_pane_and_the_lists_read_in_words(self):
        for role, name in (("filler", "Split view"), ("list", "Sidebar"), ("list", "List"),
                           ("list item", "Welcome"), ("menu bar", "Menu bar")):
            with self.subTest(control=name):
                self.assertTrue(self.named(role, name), (role, name))

    def test_the_focused_row_carries_the_items_name_and_done_state(self):
        focused = [(r, n, states) for r, n, states, _ in self.chosen if "focused" in states]
        self.assertEqual([(r, n) for r, n, _ in focused], [("list item", "Bread, Note")])
        self.assertNotIn("checked", focused[0][2])
        rows = {n: states for r, n, states, _ in self.chosen if r == "list item"}
        self.assertIn("checked", rows["Milk, Note"], rows)

    def test_the_forms_controls_are_read_by_their_labels(self):
        names = {(r, n) for r, n, _, _ in self.chosen}
        for control in (("text", "Name"), ("check box", "Done"), ("combo box", "Type"),
                        ("push button", "Type"), ("combo box", "Color"),
                        ("push button", "Color")):
            with self.subTest(control=control):
                self.assertIn(control, names)

    def test_the_preferences_controls_are_read_by_their_rows(self):
        names = {(r, n) for r, n, _, _ in self.preferences}
        for control in (("check box", "Show completed items"), ("push button", "Language"),
                        ("push button", "Light"), ("push button", "Dark"),
                        ("list", "General"), ("entry", "Search")):
            with self.subTest(control=control):
                self.assertIn(control, names)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: loom_screen_reader_test.py <qor-loom>")
    LOOM = sys.argv.pop(1)
    # Clicks and keys need the input focus: on the display kept for such tests when the run has
    # one, where no other test's window takes it.
    if os.environ.get("QOR_FOCUS_DISPLAY"):
        os.environ["DISPLAY"] = os.environ["QOR_FOCUS_DISPLAY"]
    unittest.main(verbosity=2)
