#!/usr/bin/python3
"""What a screen reader finds of a program, read through the desktop's
accessibility bus (AT-SPI), as Orca reads it.

  atspi-tree.py tree APPLICATION WINDOW
      One line per object of the window that is showing, depth first:
      depth, role, name, description, value, states, and the names of the
      labels that label it (tab-separated; tabs and line ends inside a text
      are shown as blanks).
  atspi-tree.py descriptions APPLICATION SECONDS
      Prints "listening", then for SECONDS each change of an object's
      description that the application announces: role, name, new text.

Exit 2 when the application or the window does not appear within 20 s."""
import sys
import time

import pyatspi
from gi.repository import GLib


def clean(text):
    return " ".join((text or "").replace("\t", " ").splitlines())


def application(name, deadline):
    while True:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def window(app_name, window_name, deadline):
    while True:
        app = application(app_name, deadline)
        if app is None:
            return None
        for child in app:
            if (child is not None and child.name == window_name
                    and child.getState().contains(pyatspi.STATE_SHOWING)):
                return child
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


STATES = (("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
          ("enabled", pyatspi.STATE_ENABLED), ("selected", pyatspi.STATE_SELECTED))


def walk(obj, depth, out):
    states = obj.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return
    value = ""
    try:
        value = "%g" % obj.queryValue().currentValue
    except NotImplementedError:
        pass
    flags = ",".join(name for name, state in STATES if states.contains(state))
    labels = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [clean(relation.getTarget(i).name) for i in range(relation.getNTargets())]
    out.append("\t".join([str(depth), obj.getRoleName(), clean(obj.name), clean(obj.description), value, flags,
                          "|".join(labels)]))
    for child in obj:
        if child is not None:
            walk(child, depth + 1, out)


def tree(app_name, window_name):
    found = window(app_name, window_name, time.monotonic() + 20)
    if found is None:
        print("no window %r of %r" % (window_name, app_name), file=sys.stderr)
        return 2
    lines = []
    walk(found, 0, lines)
    print("\n".join(lines), flush=True)
    return 0


def descriptions(app_name, seconds):
    if application(app_name, time.monotonic() + 20) is None:
        print("no application %r" % app_name, file=sys.stderr)
        return 2

    def changed(event):
        source = event.source
        try:
            if source.getApplication().name != app_name:
                return
            print("\t".join([source.getRoleName(), clean(source.name), clean(source.description)]), flush=True)
        except Exception:  # an object that went away meanwhile
            pass

    pyatspi.Registry.registerEventListener(changed, "object:property-change:accessible-description")
    GLib.timeout_add(100, lambda: print("listening", flush=True) and False)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "tree":
        sys.exit(tree(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 4 and sys.argv[1] == "descriptions":
        sys.exit(descriptions(sys.argv[2], float(sys.argv[3])))
    print(__doc__, file=sys.stderr)
    sys.exit(1)
