#!/usr/bin/python3
# A GTK window with a one-line entry and a text view for desktop tests, driven
# over standard input like TargetWindow.h; answers start with "@@":
#   "focus line" | "focus area"   focus a field (and present the window)
#   "type TEXT"                    insert TEXT at the caret of the focused field,
#                                  in place of its selection
#   "newline"                      insert a line feed at the caret
#   "fill COUNT TEXT"              replace the area's text with COUNT lines of
#                                  TEXT, caret at the end
#   "text"                         answer "@@text TEXT-BASE64", the focused
#                                  field's text
#   "clear"                        empty the focused field
#   "quit"
# GTK counts offsets in code points, unlike Qt's UTF-16 units.
import base64
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402


def answer(text):
    print("@@" + text, flush=True)


# A focused entry keeps its caret where it was, as after a click at the end of
# its text, rather than selecting the whole text.
Gtk.Settings.get_default().set_property("gtk-entry-select-on-focus", False)
window = Gtk.Window(title="GTK insertion target")
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
entry = Gtk.Entry()
area = Gtk.TextView()
scroller = Gtk.ScrolledWindow()
scroller.set_vexpand(True)
scroller.add(area)
box.pack_start(entry, False, False, 0)
box.pack_start(scroller, True, True, 0)
window.add(box)
window.set_default_size(480, 320)
window.connect("destroy", Gtk.main_quit)
window.show_all()
focused = entry


def insert(text):
    if focused is entry:
        entry.delete_selection()
        position = entry.get_position()
        entry.insert_text(text, position)
        entry.set_position(position + len(text))
    else:
        buffer = area.get_buffer()
        buffer.delete_selection(True, True)
        buffer.insert_at_cursor(text)


def focused_text():
    if focused is entry:
        return entry.get_text()
    buffer = area.get_buffer()
    return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)


def on_input(source, condition):
    global focused
    line = source.readline()
    if not line:
        Gtk.main_quit()
        return False
    command = line.rstrip("\n")
    if command == "quit":
        Gtk.main_quit()
        return False
    if command.startswith("focus"):
        focused = area if command.endswith("area") else entry
        # With no window manager GTK asks the X server for the focus as of the
        # last key or click it saw, which the server refuses once another
        # window has taken the focus since: ask as of now.
        window.present_with_time(GdkX11.x11_get_server_time(window.get_window()))
        focused.grab_focus()
        answer("focused")
    elif command.startswith("type "):
        insert(command[5:])
        answer("typed")
    elif command == "newline":
        insert("\n")
        answer("typed")
    elif command == "text":
        answer("text " + base64.b64encode(focused_text().encode()).decode())
    elif command == "clear":
        if focused is entry:
            entry.set_text("")
        else:
            area.get_buffer().set_text("")
        answer("cleared")
    elif command.startswith("fill "):
        count, _, text = command[5:].partition(" ")
        buffer = area.get_buffer()
        buffer.set_text((text + "\n") * int(count))
        buffer.place_cursor(buffer.get_end_iter())
        answer("filled")
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
answer("ready")
Gtk.main()
