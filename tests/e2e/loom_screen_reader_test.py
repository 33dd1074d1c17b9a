#!/usr/bin/python3
"""Qor Loom as a screen reader meets it: the real program, read over the accessibility bus.

Run as `loom_screen_reader_test.py <qor-loom>` on an X display. The test starts a session of its
own (see PrivateSession): its session bus starts the accessibility bus on demand, and Loom is
started with accessibility on (the test runs otherwise turn it off). Loom opens on Items with two
stored items, one of them done, and the test reads what a screen reader reads: each control's name
and each row's states, then again after a click on an item (its form shown, its row focused), with
the row's context menu open (Shift+F10), with the menu bar's File and Edit menus open, with the
Name field's menu open (a right click, then Shift+F10), with the Type and the Color picker's list
open, with the About window open (Help, About), with the preferences window open (Primary+comma)
and its Language list open, and on Welcome.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

pyatspi = None  # imported once the private session's variables are set: it reads them then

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


def inside_role(node, role):
    """Whether a node around `node` plays `role`."""
    parent = node.parent
    while parent is not None:
        if parent.getRoleName() == role:
            return True
        parent = parent.parent
    return False


def inside_combo_box(node):
    """Whether `node` is part of a drop-down's own button (read by the drop-down's name)."""
    return inside_role(node, "combo box")


def class_named(nodes):
    """The (role, name) of operable nodes named after a widget class or not named at all, and of
    focusable nodes named after a widget class, outside drop-downs' own parts."""
    return [(r, n) for r, n, states, node in nodes
            if ((r in CONTROL_ROLES and (not n or n.startswith(CLASS_PREFIXES)))
                or ("focusable" in states and n.startswith(CLASS_PREFIXES)))
            and not inside_combo_box(node)]


CLASS_NAME = re.compile(r"^(Gtk|Adw|Qor)[A-Z][A-Za-z]*$")
# Class names GTK 4.8 reads that the program cannot change, each with its reason. None is left:
# a widget's role is fixed once it is made, but every node GTK or libadwaita makes can be named
# or left out of the tree.
ALLOWED_CLASS_NAMES = {}


def class_named_anywhere(nodes):
    """The (role, name) of every node read by a widget class's name, whatever its role and
    wherever it stands (drop-downs' own parts too): what a user can reach carries a name,
    decoration is left out of the tree."""
    return [(r, n) for r, n, _, _ in nodes if CLASS_NAME.match(n) and n not in ALLOWED_CLASS_NAMES]


def inside_menu(node):
    """Whether `node` is an entry of an open menu (not of the menu bar itself)."""
    return inside_role(node, "menu")


def click_on(node, button=1):
    """A real click (xdotool) at the middle of `node` on the screen."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(extents.x + extents.width // 2),
                    str(extents.y + extents.height // 2), "click", str(button)], check=True)


def wait_for(read, deadline_seconds=10):
    """What `read` answers once it is not empty, polled; empty after the deadline."""
    deadline = time.monotonic() + deadline_seconds
    while time.monotonic() < deadline:
        found = read()
        if found:
            return found
        time.sleep(0.2)
    return []


def loom_on_the_bus():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP_ID:
            return app
    return None


PR_SET_CHILD_SUBREAPER = 36
# Variables that would lead the session's programs to another session's buses or folders.
FOREIGN_VARIABLES = ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_CONFIG_HOME",
                     "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME")


def processes_under(ancestor):
    """The pids of every live process below `ancestor`, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # ended while we looked
        children.setdefault(int(fields[1]), []).append(int(entry))
    found = []
    stack = list(children.get(ancestor, []))
    while stack:
        pid = stack.pop()
        found.append(pid)
        stack.extend(children.get(pid, []))
    return found


def reap_children():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True  # gone


class PrivateSession:
    """A session of the test's own: a session bus under a HOME and XDG_RUNTIME_DIR of its own.

    The accessibility bus launcher puts its socket under XDG_RUNTIME_DIR (or HOME's cache), so a
    launcher of another session of the same user (another test run, one left from an earlier run,
    the user's desktop) would otherwise share it, or remove it when it ends. Everything the
    session starts (the bus, the programs it activates and theirs, Loom) descends from this
    process, which takes in the orphans among them as their subreaper, and ends with it.
    """

    def __init__(self):
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "cannot take in the session's orphans")
        self.folder = tempfile.mkdtemp(prefix="qor-screen-reader-")
        self.home = os.path.join(self.folder, "home")
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.home, 0o700)
        os.mkdir(runtime, 0o700)
        for name in FOREIGN_VARIABLES:
            os.environ.pop(name, None)
        os.environ.update(HOME=self.home, XDG_RUNTIME_DIR=runtime)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        try:
            address = self.bus.stdout.readline().decode().strip()
            if not address:
                raise RuntimeError("the private session bus did not start")
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
            # Loom and this process reach the accessibility bus of this session's launcher alone,
            # never one named by a display property that another launcher set.
            os.environ["AT_SPI_BUS_ADDRESS"] = self.accessibility_bus()
        except BaseException:
            self.end()
            raise

    @staticmethod
    def accessibility_bus():
        from gi.repository import Gio, GLib
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 20000,
                                  None)
        return reply.unpack()[0]

    def end(self):
        """Ends every process below this one: politely, then at once after five seconds."""
        for sig, patience in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            left = processes_under(os.getpid())
            for pid in left:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + patience
            while left and time.monotonic() < deadline:
                reap_children()
                time.sleep(0.05)
                left = [pid for pid in processes_under(os.getpid()) if not zombie(pid)]
            if not left:
                break
        reap_children()
        self.bus.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class LoomOnTheAccessibilityBus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        home = os.environ["HOME"]
        prefs = os.path.join(home, "prefs")
        os.makedirs(prefs)
        with open(os.path.join(prefs, APP_ID + ".store"), "w", encoding="utf-8") as store:
            store.write(STORE)
        env = dict(os.environ, QOR_PREFS_DIR=prefs)
        for name in ("GTK_A11Y", "NO_AT_BRIDGE", "QOR_SCRIPT", "QOR_WINDOW", "QOR_LOCALE"):
            env.pop(name, None)
        cls.err = open(os.path.join(home, "loom.err"), "w+", encoding="utf-8")
        cls.loom = subprocess.Popen([LOOM], env=env, stdout=subprocess.DEVNULL, stderr=cls.err)
        cls.nodes = cls.read_when_shown()
        cls.chosen = cls.read_after_choosing("Bread") if cls.nodes else []
        # The focus is on the chosen row: its context menu first, then the menu bar's menus.
        cls.menus = {}
        if cls.chosen:
            cls.menus["the row's context menu"] = cls.read_with_open_menu(cls.open_row_menu)
            for title in ("File", "Edit"):
                cls.menus["the " + title + " menu"] = cls.read_with_open_menu(
                    lambda title=title: cls.click_named("menu item", title))
            # The Name field's own menu, by the pointer and by the keyboard.
            cls.field_menus = {
                "right-click": cls.read_with_open_menu(
                    lambda: cls.click_named("text", "Name", button=3), focused=True),
                "Shift+F10": cls.read_with_open_menu(cls.open_field_menu_by_keys, focused=True),
            }
        else:
            cls.field_menus = {}
        cls.pickers_open = {name: cls.read_with_open_picker(name) if cls.chosen else []
                            for name in ("Type", "Color")}
        cls.about = cls.read_about() if cls.nodes else []
        cls.preferences = cls.read_preferences() if cls.nodes else []
        cls.language_open = cls.read_with_open_language_list() if cls.preferences else []
        cls.welcome = cls.read_welcome() if cls.nodes else []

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
    def read_with_open_picker(cls, name):
        """The window's tree with the picker's list open (a click on it), then closed (Escape)."""
        button = next((node for r, n, _, node in cls.chosen
                       if r == "push button" and n == name), None)
        if button is None:
            return []
        click_on(button)
        nodes = wait_for(lambda: [found for found in [nodes_under(loom_on_the_bus())]
                                  if any(r == "list" and n == name for r, n, _, _ in found)
                                  and any("focused" in st and r == "list item"
                                          for r, _, st, _ in found)])
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        return nodes[0] if nodes else []

    @classmethod
    def open_row_menu(cls):
        """Shift+F10 once the chosen row holds the focus."""
        wait_for(lambda: [n for r, n, st, _ in nodes_under(loom_on_the_bus())
                          if r == "list item" and "focused" in st])
        subprocess.run(["xdotool", "key", "shift+F10"], check=True)

    @classmethod
    def click_named(cls, role, name, button=1):
        """A click on the node of the window's tree read as `name` in `role`, once it is there."""
        found = wait_for(lambda: [node for r, n, _, node in nodes_under(loom_on_the_bus())
                                  if r == role and n == name])
        if found:
            click_on(found[0], button)

    @classmethod
    def open_field_menu_by_keys(cls):
        """Shift+F10 once a click has put the focus in the Name field."""
        cls.click_named("text", "Name")
        wait_for(lambda: [n for r, n, st, _ in nodes_under(loom_on_the_bus())
                          if r == "text" and n == "Name" and "focused" in st])
        subprocess.run(["xdotool", "key", "shift+F10"], check=True)

    @classmethod
    def read_with_open_menu(cls, open_menu, focused=False):
        """The window's tree with a menu open (`open_menu` opens it) and the names of the open
        menu's entries, read while it is open (with `focused`, once one of them has the focus);
        then the menu is closed (Escape)."""
        def read():
            nodes = nodes_under(loom_on_the_bus())
            entries = [n for r, n, _, node in nodes if r == "menu item" and inside_menu(node)]
            if focused and not any("focused" in st and inside_menu(node)
                                   for _, _, st, node in nodes):
                return []
            return [(nodes, entries)] if entries else []
        # A click that a busy machine's window took while the menu before was still closing
        # opens nothing: then whatever is open is closed and the menu opened once more.
        found = []
        for _ in range(2):
            open_menu()
            found = wait_for(read)
            if found:
                break
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        # Closed before anything else is clicked: a click that reaches a menu still closing is
        # taken by it, and what it was meant for never opens.
        wait_for(lambda: [] if read() else [True])
        return found[0] if found else ([], [])

    @staticmethod
    def window_named(title):
        app = loom_on_the_bus()
        windows = [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []
        return next((window for window in windows if window is not None and window.name == title),
                    None)

    @classmethod
    def read_about(cls):
        """The About window's tree, opened from the Help menu, once the focus is in it (or as it
        reads without one after the deadline); then the window is closed (Escape)."""
        cls.click_named("menu item", "Help")
        wait_for(lambda: [node for r, n, _, node in nodes_under(loom_on_the_bus())
                          if r == "menu item" and n == "About" and inside_menu(node)])
        cls.click_named("menu item", "About")

        def read():
            window = cls.window_named("About")
            nodes = nodes_under(window) if window is not None else []
            return [nodes] if any("focused" in st for _, _, st, _ in nodes) else []
        found = wait_for(read)
        window = cls.window_named("About")
        nodes = found[0] if found else (nodes_under(window) if window is not None else [])
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        wait_for(lambda: [True] if cls.window_named("About") is None else [])
        # The main window takes the input focus back with a click on the chosen row.
        cls.click_named("label", "Bread")
        wait_for(lambda: [n for r, n, st, _ in nodes_under(loom_on_the_bus())
                          if r == "list item" and "focused" in st])
        return nodes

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
    def read_with_open_language_list(cls):
        """The preferences window's tree with its Language list open (a click on it), then
        closed (Escape)."""
        button = next((node for r, n, _, node in cls.preferences
                       if r == "push button" and n == "Language"), None)
        if button is None:
            return []
        click_on(button)

        def read():
            window = cls.window_named("Preferences")
            nodes = nodes_under(window) if window is not None else []
            return [nodes] if any(r == "list" and n == "Language" for r, n, _, _ in nodes) and \
                any("focused" in st and r == "list item" for r, _, st, _ in nodes) else []
        found = wait_for(read)
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        return found[0] if found else []

    @classmethod
    def read_welcome(cls):
        """The main window's tree on Welcome, chosen in the sidebar once the preferences window
        has closed (Escape)."""
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        wait_for(lambda: [True] if cls.window_named("Preferences") is None else [])
        cls.click_named("list item", "Welcome")
        found = wait_for(lambda: [nodes for nodes in [nodes_under(loom_on_the_bus())]
                                  if any(n == "Welcome to Qor" for _, n, _, _ in nodes)])
        return found[0] if found else []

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

    def test_nothing_is_read_by_a_class_name(self):
        views = [("items", self.nodes), ("an item chosen", self.chosen), ("welcome", self.welcome),
                 ("preferences", self.preferences),
                 ("preferences, Language list open", self.language_open)]
        views += [(name + " list open", nodes) for name, nodes in self.pickers_open.items()]
        views += [(view, nodes) for view, (nodes, _) in self.menus.items()]
        views += [("the Name field's menu by " + way, nodes)
                  for way, (nodes, _) in self.field_menus.items()]
        for view, nodes in views:
            with self.subTest(view=view):
                self.assertTrue(nodes, view + " was never read")
                self.assertEqual(class_named_anywhere(nodes), [])

    def test_an_open_pickers_list_reads_its_options(self):
        for name, options in (("Type", ("Note", "Idea", "To-do")),
                              ("Color", ("Blue", "Green", "Orange", "Purple"))):
            with self.subTest(picker=name):
                nodes = self.pickers_open[name]
                self.assertTrue(nodes, "the " + name + " list was never read")
                names = {(r, n) for r, n, _, _ in nodes}
                self.assertIn(("list", name), names)
                for option in options:
                    self.assertIn(("list item", option), names)
                # The option chosen holds the focus, read by its name.
                focused = [(r, n) for r, n, st, _ in nodes if "focused" in st]
                self.assertEqual(focused, [("list item", options[0])])
                # The option the closed picker shows is read, and is not a place the focus stops.
                shown = [st for r, n, st, node in self.chosen
                         if n == options[0] and inside_combo_box(node)]
                self.assertTrue(shown, "the picker's shown option is not read")
                self.assertTrue(all("focusable" not in st for st in shown), shown)

    def test_an_open_menu_reads_its_entries(self):
        expected = {"the row's context menu": (), "the File menu": (),
                    "the Edit menu": ("Undo", "Redo", "Delete", "Cut", "Copy", "Paste")}
        for view, entries in expected.items():
            with self.subTest(menu=view):
                nodes, read = self.menus.get(view, ([], []))
                self.assertTrue(nodes, view + " was never read")
                self.assertIn(("menu", "Menu" if view == "the row's context menu" else view[4:-5]),
                              {(r, n) for r, n, _, _ in nodes})
                self.assertTrue(all(read), read)
                for entry in entries:
                    self.assertIn(entry, read)

    def test_a_text_fields_menu_is_read_under_the_field_with_its_focused_entry(self):
        for way in ("right-click", "Shift+F10"):
            with self.subTest(opened_by=way):
                nodes, read = self.field_menus.get(way, ([], []))
                self.assertTrue(nodes, "the Name field's menu by " + way + " was never read")
                # The menu hangs under the field: it comes right after it, depth first.
                named = [(r, n) for r, n, _, _ in nodes]
                menus = [i for i, entry in enumerate(named) if entry == ("menu", "Menu")]
                self.assertEqual(len(menus), 1, [entry for entry in named if entry[0] == "menu"])
                self.assertEqual(named[menus[0] - 1], ("text", "Name"))
                self.assertEqual(
                    read, ["Cut", "Copy", "Paste", "Delete", "Select All", "Insert Emoji"])
                # One node has the focus: an entry of the menu.
                focused = [(r, n) for r, n, st, _ in nodes if "focused" in st]
                self.assertEqual(len(focused), 1, focused)
                self.assertEqual(focused[0][0], "menu item")
                self.assertIn(focused[0][1], read)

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

    def test_the_about_window_reads_in_words(self):
        # Its pages not shown (details, credits, legal, troubleshooting and its debugging
        # information) are in the tree as well, and read the same way.
        self.assertTrue(self.about, "the About window was never read")
        self.assertEqual(class_named(self.about), [])
        self.assertEqual(class_named_anywhere(self.about), [])
        names = {(r, n) for r, n, _, _ in self.about}
        for control in (("push button", "Back"), ("push button", "Close"),
                        ("list", "Links"), ("list item", "Website"),
                        ("text", "Debugging Information"),
                        ("push button", "Copy Text"), ("push button", "Save as…")):
            with self.subTest(control=control):
                self.assertIn(control, names)
        # A button is read by its text once, without the mnemonic's underscore.
        buttons = [n for r, n, _, _ in self.about if r == "push button"]
        self.assertEqual([n for n in buttons if "_" in n], [])
        self.assertEqual([n for n in buttons if n and n == " ".join([n[:len(n) // 2]] * 2)], [])

    def test_the_about_window_opens_on_its_version(self):
        focused = [(r, n.replace("\u2068", "").replace("\u2069", ""))
                   for r, n, st, _ in self.about if "focused" in st]
        self.assertEqual(focused, [("push button", "Version 0.5.0 (8)")])

    def test_the_preferences_tabs_are_a_named_tab_list(self):
        # One list of the tabs is read, the one shown; the narrow window's others are left out.
        self.assertEqual([n for r, n, _, _ in self.preferences if r == "page tab list"],
                         ["Sections"])
        self.assertEqual([n for r, n, _, _ in self.preferences if r == "page tab"],
                         ["General", "Items"])

    def test_the_welcome_picture_is_left_out_as_decoration(self):
        self.assertTrue(self.welcome, "Welcome was never read")
        names = {(r, n) for r, n, _, _ in self.welcome}
        self.assertIn(("label", "Welcome to Qor"), names)
        self.assertEqual([(r, n) for r, n in names if r == "image"], [])

    def test_the_item_list_is_not_read_on_welcome(self):
        # The list's column is kept behind Welcome, out of sight: its rows are read with Items only.
        self.assertTrue(self.welcome, "Welcome was never read")
        self.assertIn(("list item", "Bread, Note"), {(r, n) for r, n, _, _ in self.nodes})
        self.assertEqual([(r, n) for r, n, _, _ in self.welcome
                          if (r, n) in (("list item", "Bread, Note"), ("list item", "Milk, Note"),
                                        ("list", "List"))], [])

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
    # A run stopped from outside still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    session = PrivateSession()
    try:
        import pyatspi
        result = unittest.main(verbosity=2, exit=False).result
    finally:
        session.end()
    sys.exit(0 if result.wasSuccessful() else 1)
