"""Reads and drives the demo's windows as a screen reader does, through
AT-SPI: the main window's objects by role and name, the file list's items,
About pressed by its action, a focus event on Tab, a text-changed event on
typing, and a table view's cell typed into through its editable text
(read-only in Browse, typed and posted in Edit), read back from the table.

Usage: screen_reader_walk.py ZORBEL_PID DEMO_FOLDER"""
import sqlite3
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

PID = int(sys.argv[1])
DEMO = sys.argv[2]
events = []


def fail(what):
    print("FAILED: " + what, file=sys.stderr)
    sys.exit(1)


def pump(seconds=0.0):
    end = time.time() + seconds
    ctx = GLib.MainContext.default()
    while True:
        while ctx.iteration(False):
            pass
        if time.time() >= end:
            return
        time.sleep(0.02)


def wait_for(what, cond, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        pump()
        try:
            value = cond()
        except Exception:  # the object may not be there yet
            value = None
        if value:
            return value
        time.sleep(0.05)
    fail(what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == PID:
            return app
    return None


def window(title):
    app = application()
    if app is None:
        return None
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == title:
            return w
    return None


def find_all(root, role, name=None, depth=6):
    """Objects below root with this role (and name); rows of tables are not walked."""
    out = []
    if depth == 0:
        return out
    for i in range(root.childCount):
        c = root.getChildAtIndex(i)
        if c is None:
            continue
        if c.getRole() == role and (name is None or c.name == name):
            out.append(c)
        if c.getRole() not in (pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST):
            out.extend(find_all(c, role, name, depth - 1))
    return out


def find(root, role, name):
    found = find_all(root, role, name)
    if not found:
        fail("no %s named %r in %r" % (role, name, root.name))
    return found[0]


def act(obj, action_name):
    action = obj.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if action_name not in names:
        fail("%r has no action %r (it has %r)" % (obj.name, action_name, names))
    action.doAction(names.index(action_name))


def text_of(obj):
    return obj.queryText().getText(0, -1)


def has_state(obj, state):
    return obj.getState().contains(state)


def xwindow(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def keys(title, *names):
    wid = wait_for("an X window titled %r" % title, lambda: xwindow(title))
    subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "--delay", "30"] + list(names), check=True)


def typed(title, text):
    wid = wait_for("an X window titled %r" % title, lambda: xwindow(title))
    subprocess.run(["xdotool", "windowfocus", "--sync", wid, "type", "--delay", "30", text], check=True)


def on_event(e):
    try:
        events.append((e.type, e.source.name, e.source.getRole(), e.detail1))
    except Exception:
        events.append((e.type, None, None, e.detail1))


# ---------------------------------------------------------------- the main window
main = wait_for("the main window Zorbel", lambda: window("Zorbel"), 30)
buttons = {b.name for b in find_all(main, pyatspi.ROLE_PUSH_BUTTON)}
for name in ("Open", "Enter Name", "Delete", "Options", "About", "Exit"):
    if name not in buttons:
        fail("the main window has no button %r (it has %r)" % (name, sorted(buttons)))
chooser = find(main, pyatspi.ROLE_COMBO_BOX, "Path")
if not text_of(chooser).startswith("Form"):
    fail("the chooser shows %r" % text_of(chooser))
files = find(main, pyatspi.ROLE_LIST, "Files")
before = [i for i in range(files.childCount) if has_state(files.getChildAtIndex(i), pyatspi.STATE_SELECTED)]
items = [files.getChildAtIndex(i).name for i in range(files.childCount)]
if items != ["customers.fsl", "orders.fsl"]:
    fail("the file list reads %r" % items)
after = [i for i in range(files.childCount) if has_state(files.getChildAtIndex(i), pyatspi.STATE_SELECTED)]
if before != [0] or after != before:
    fail("reading the list moved its current row: %r then %r" % (before, after))

# ---------------------------------------------------------------- About, by its action
about_button = find(main, pyatspi.ROLE_PUSH_BUTTON, "About")
act(about_button, "Press")
about = wait_for("the About window", lambda: window("About Zorbel"))
ok = find(about, pyatspi.ROLE_PUSH_BUTTON, "That's OK !")
if not has_state(ok, pyatspi.STATE_FOCUSABLE):
    fail("the About window's button is not focusable")
act(ok, "Press")
wait_for("the About window to close", lambda: window("About Zorbel") is None)
try:
    gone = ok.name == "" or not ok.getState().contains(pyatspi.STATE_VISIBLE)
except Exception:
    gone = True
if not gone:
    fail("a closed window's button still answers as %r" % ok.name)

# ---------------------------------------------------------------- focus and typing events
pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused", "focus:",
                                       "object:text-changed")
pump(0.5)
keys("Zorbel", "Tab")
wait_for("a focus event on Tab", lambda: [e for e in events if "focus" in e[0] and e[1]])

find(main, pyatspi.ROLE_PUSH_BUTTON, "Enter Name").queryAction().doAction(0)
dialog = wait_for("the Enter Name dialog", lambda: window("Zorbel Input"))
name_field = find(dialog, pyatspi.ROLE_TEXT, "Filename")
events.clear()
typed("Zorbel Input", ":db:customers.db")
wait_for("a text-changed event from the Filename field",
         lambda: [e for e in events if e[0].startswith("object:text-changed") and e[1] == "Filename"])
wait_for("the typed name in the field", lambda: text_of(name_field) == ":db:customers.db")
keys("Zorbel Input", "Return")

# ---------------------------------------------------------------- a table view's cells
view = wait_for("the table view", lambda: window(":db:customers.db"))
tables = find_all(view, pyatspi.ROLE_TABLE)
if not tables:
    fail("the table view shows no table")
table = tables[0]
grid = table.queryTable()
columns = [grid.getColumnDescription(c) for c in range(grid.nColumns)]
if "Name" not in columns or grid.nRows < 3:
    fail("the table reads %d rows of %r" % (grid.nRows, columns))
name_col = columns.index("Name")
cell = grid.getAccessibleAt(0, name_col)
if text_of(cell) != "Ada Lovelace":
    fail("the first name reads %r" % text_of(cell))
if has_state(cell, pyatspi.STATE_EDITABLE):
    fail("a cell is editable in Browse")
cell.queryEditableText().setTextContents("Ada Byron")
pump(0.5)
if text_of(cell) != "Ada Lovelace":
    fail("typing through the interface changed a cell in Browse: %r" % text_of(cell))

keys(":db:customers.db", "F9")
wait_for("the cell editable in Edit mode", lambda: has_state(grid.getAccessibleAt(0, name_col), pyatspi.STATE_EDITABLE))
cell = grid.getAccessibleAt(0, name_col)
cell.queryEditableText().setTextContents("Ada Byron")
wait_for("the typed text in the cell", lambda: text_of(grid.getAccessibleAt(0, name_col)) == "Ada Byron")


def stored():
    with sqlite3.connect("file:%s/db/customers.db?mode=ro" % DEMO, uri=True) as db:
        return db.execute("select c1 from records where c0 = 1").fetchone()[0]


if stored() != "Ada Lovelace":
    fail("the typed text was stored before the record was left: %r" % stored())
act(grid.getAccessibleAt(1, name_col), "Press")  # leaves the record, which posts it
wait_for("the second row current", lambda: has_state(grid.getAccessibleAt(1, name_col), pyatspi.STATE_SELECTED))
wait_for("the typed name stored in the table", lambda: stored() == "Ada Byron")
if text_of(grid.getAccessibleAt(0, name_col)) != "Ada Byron":
    fail("the posted cell reads %r" % text_of(grid.getAccessibleAt(0, name_col)))
print("ok")
