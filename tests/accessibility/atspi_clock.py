#!/usr/bin/python3
"""Reads the clock through AT-SPI, as a screen reader does, and checks what it hears.

usage: atspi_clock.py TIME NEXT_TIME CLICK_COMMAND KEY_COMMAND CLOCK_LOG CLOCK_COMMAND...

Listens first, as a screen reader that runs before the clock starts, then starts the clock with
CLOCK_COMMAND (its output goes to CLOCK_LOG) and checks, in this order:
- the clock is an image named "Orlune" that says TIME, then NEXT_TIME once its minute changes,
  with one event for that change and none for the seconds around it;
- after CLICK_COMMAND (a shell command that clicks the dial), the menu key opens the menu, Down
  reads its entries, Escape closes it and brings the reader back to the clock;
- the About window opened from the menu has its texts and its button named, and the button
  closes it when pressed from the reader.
KEY_COMMAND is a shell command that presses the key named by its first argument ($0).

Prints "ok ..." and "FAIL ..." lines; exits 1 when anything failed, 2 when the clock can't be
found on the accessibility bus at all.
"""

import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

failed = 0


def ok(what):
    print(f"ok   {what}", flush=True)


def not_ok(what, *details):
    global failed
    failed += 1
    print(f"FAIL {what}", flush=True)
    for line in details:
        print(f"     {line}", flush=True)


def check(condition, what, *details):
    if condition:
        ok(what)
    else:
        not_ok(what, *details)
    return condition


def wait_until(seconds, condition):
    """Runs the event loop until condition() holds or the seconds run out."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        result = condition()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.02)


def children(node):
    """The children still there: one may go while they are counted (a closing window's)."""
    try:
        found = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []
    return [child for child in found if child is not None]


def describe(node):
    try:
        return f"{node.get_role_name()} {node.get_name()!r}"
    except GLib.Error as error:
        return f"(gone: {error.message})"


def find_application():
    for app in children(Atspi.get_desktop(0)):
        try:
            if app.get_name() == "orlune":
                return app
        except GLib.Error:
            pass
    return None


def find(node, role, name=None):
    """The first object under node (node included) with this role, and name if given."""
    try:
        if node.get_role() == role and (name is None or node.get_name() == name):
            return node
    except GLib.Error:
        return None
    for child in children(node):
        found = find(child, role, name)
        if found:
            return found
    return None


def clock_of(app):
    for window in children(app):
        try:
            if window.get_name() == "Orlune":
                return window
        except GLib.Error:
            pass
    return None


class Events:
    """The events of some kinds from the clock's process, as they arrive: when, which, the role
    and a description of their source, and their first detail. A source may be gone by the time
    its event arrives (a menu's hiding): that one is kept with no role."""

    def __init__(self, *kinds):
        self.seen = []
        self.listener = Atspi.EventListener.new(self._arrived)
        for kind in kinds:
            self.listener.register(kind)

    def _arrived(self, event):
        try:
            if event.source.get_application().get_name() != "orlune":
                return
            role = event.source.get_role()
        except GLib.Error:
            role = None
        self.seen.append((time.monotonic(), event.type, role, describe(event.source),
                          event.detail1))

    def since(self, moment, kind=None, role=None, detail=None):
        return [(event_type, source, event_detail)
                for when, event_type, source_role, source, event_detail in self.seen
                if when >= moment and (kind is None or event_type == kind)
                and (role is None or source_role == role)
                and (detail is None or event_detail == detail)]


def find_clock():
    app = wait_until(30, find_application)
    if not app:
        print("FAIL the clock is on the accessibility bus", file=sys.stderr)
        sys.exit(2)
    clock = wait_until(10, lambda: clock_of(app))
    if not clock:
        print("FAIL the clock window is on the accessibility bus: "
              + ", ".join(describe(child) for child in children(app)), file=sys.stderr)
        sys.exit(2)
    return app, clock


def read_clock(changes, time_text, next_time_text):
    _, clock = find_clock()
    role = clock.get_role()
    check(role == Atspi.Role.IMAGE,
          "the clock is an image, which a screen reader names",
          f"role {clock.get_role_name()}")
    check(clock.get_name() == "Orlune", "the clock's name is the program's",
          f"name {clock.get_name()!r}")
    shown = clock.get_description()
    if not check(shown == time_text, f"the clock says the time it shows, {time_text}",
                 f"description {shown!r}"):
        return

    start = time.monotonic()

    def told():
        return clock.get_description() == next_time_text and changes.since(start)

    if not check(wait_until(75, told),
                 f"at the next minute it says {next_time_text}, and says that it changed",
                 f"description {clock.get_description()!r}, "
                 f"{len(changes.since(start))} change events"):
        return
    changed_at = changes.seen[-1][0]
    # Several ticks go by: not one of them is told.
    wait_until(3.5, lambda: False)
    events = changes.since(0)
    check(len(events) == 1,
          "one change event for the minute, none for the seconds before and after it",
          f"{len(events)} events, the change {changed_at - start:.1f} s after the first reading")


def press(key_command, key):
    subprocess.run(["bash", "-c", key_command, key], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def focused_names(events, moment):
    """What got the focus since moment, in order."""
    return [source for _, source, _ in
            events.since(moment, "object:state-changed:focused", detail=1)]


def active(node):
    # Fresh from the clock: the state kept from an earlier question may be out of date.
    node.clear_cache()
    return node.get_state_set().contains(Atspi.StateType.ACTIVE)


def use_menu(events, key_command):
    app, clock = find_clock()
    # The click gave the clock the keyboard. Qt tells the reader so on X11; Qt 5 as a layer
    # surface on sway doesn't: no more than a wait, then.
    if not wait_until(10, lambda: active(clock)):
        print("     (the reader saw no activation of the clock)", flush=True)
    showing = "object:state-changed:showing"

    moment = time.monotonic()
    press(key_command, "Menu")
    if not check(wait_until(10, lambda: events.since(moment, showing, Atspi.Role.POPUP_MENU, 1)),
                 "the menu key opens a popup menu, and the reader hears of it",
                 f"events: {events.since(moment)}"):
        return

    for entry in ("Gold clock", "Square clock"):
        moment = time.monotonic()
        press(key_command, "Down")
        check(wait_until(5, lambda: f"menu item {entry!r}" in focused_names(events, moment)),
              f"Down reads the entry {entry!r}",
              f"focus went to {focused_names(events, moment)}")

    moment = time.monotonic()
    press(key_command, "Escape")
    # The menu is gone by the time its hiding arrives: the event's source has no role then.
    check(wait_until(10, lambda: [hidden for hidden in events.since(moment, showing, detail=0)
                                  if hidden[1] != "image 'Orlune'"]),
          "Escape closes the menu, and the reader hears of it",
          f"events: {events.since(moment)}")
    check(wait_until(5, lambda: "image 'Orlune'" in focused_names(events, moment)),
          "the reader is back on the clock once the menu has closed",
          f"focus went to {focused_names(events, moment)}")
    check(clock.get_state_set().contains(Atspi.StateType.FOCUSED),
          "the clock holds the focus again")


def read_about(events, key_command):
    app, _ = find_clock()
    moment = time.monotonic()
    press(key_command, "Menu")
    if not wait_until(10, lambda: events.since(moment, "object:state-changed:showing",
                                               Atspi.Role.POPUP_MENU, 1)):
        not_ok("the menu opens for the About window", f"events: {events.since(moment)}")
        return
    # From the menu's end: Exit, then About.
    for entry in ("Exit", "About"):
        moment = time.monotonic()
        press(key_command, "Up")
        wait_until(5, lambda: f"menu item {entry!r}" in focused_names(events, moment))
    press(key_command, "Return")
    dialog = wait_until(10, lambda: find(app, Atspi.Role.DIALOG, "О программе"))
    if not check(dialog, "the About window is a dialog named by its title",
                 ", ".join(describe(child) for child in children(app))):
        return

    def texts():
        found = []
        for child in children(dialog):
            if child.get_role() == Atspi.Role.LABEL and child.get_name():
                found.append(child.get_name())
        return found

    lines = "Orlune\nVersion: 1.17\nAuthor: Tessaly, 2024."
    check(wait_until(5, lambda: lines in texts()), "its three lines are read as they show",
          f"labels {texts()!r}")
    button = find(dialog, Atspi.Role.PUSH_BUTTON)
    if not check(button and button.get_name() == "Close", "its button is named Close",
                 f"button {describe(button) if button else None}"):
        return
    # Deprecated for get_localized_name, which Qt 6's bridge doesn't answer.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        actions = [button.get_action_name(i) for i in range(button.get_n_actions())]
    if check("Press" in actions, "the button can be pressed from the reader", f"{actions}"):
        button.do_action(actions.index("Press"))
        check(wait_until(10, lambda: not find(app, Atspi.Role.DIALOG, "О программе")),
              "pressing it closes the About window")
    check(clock_of(app) is not None, "the clock is still there")


def main():
    if len(sys.argv) < 7:
        print(__doc__, file=sys.stderr)
        return 2
    time_text, next_time_text, click_command, key_command, clock_log = sys.argv[1:6]
    Atspi.init()
    description_changes = Events("object:property-change:accessible-description")
    menu_events = Events("object:state-changed:focused", "object:state-changed:showing",
                         "window:activate", "window:deactivate")
    # A call that the registry answers only after it has taken the listeners above.
    Atspi.get_desktop(0).get_child_count()
    with open(clock_log, "w") as log:
        clock = subprocess.Popen(sys.argv[6:], stdout=log, stderr=subprocess.STDOUT)
    try:
        read_clock(description_changes, time_text, next_time_text)
        subprocess.run(["bash", "-c", click_command], check=False)
        use_menu(menu_events, key_command)
        subprocess.run(["bash", "-c", click_command], check=False)
        read_about(menu_events, key_command)
        check(clock.poll() is None, "the clock still runs")
    finally:
        clock.terminate()
        clock.wait()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
