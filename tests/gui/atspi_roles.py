"""What a screen reader is told about Ruvalo's windows, asked over AT-SPI.

Starts the program (its About window comes first), then reads the role and
name of each window as the accessibility bus reports them: the About window,
the wait strip, the main window, "Чей номер?" (whose controls must all have
names) and the help window. Then walks the program as a screen reader user
would, checking the events the reader speaks. Exits 0 when each is
announced as what it is, 1 with what it saw otherwise.
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 30.0


# What a screen reader is sent: (event type, role, name) of each event.
heard = []


def listen(event):
    try:
        heard.append((event.type, event.source.getRoleName(), event.source.name, event.detail1))
    except Exception:  # the source may be gone already
        pass


def wait_for(what, find):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        # Events arrive through the main loop.
        while GLib.MainContext.default().iteration(False):
            pass
        found = find()
        if found is not None:
            return found
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}; heard: {heard[-20:]}")


def showing(root, role, name):
    return pyatspi.findDescendant(
        root, lambda a: a is not None and a.getRole() == role and a.name == name
        and a.getState().contains(pyatspi.STATE_SHOWING))


def notification_shown(text):
    """The event Orca speaks: a notification that comes to show, with text as its name."""
    return lambda: next((e for e in heard if e == ("object:state-changed:showing", "notification", text, 1)),
                        None)


# The searches a user runs on the town tab: what goes into the box, and what
# the reader then says while the focus stays in the box.
SEARCHES = [
    ("подольск", "Найдено записей: 1"),
    ("Йцукенг", "Ничего не найдено"),
]


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "ruvalo":
            return app
    return None


def windows(app):
    return [(w.getRoleName(), w.name, w) for w in app if w is not None]


def window(app, name):
    for role, title, w in windows(app):
        if title == name and w.getState().contains(pyatspi.STATE_SHOWING):
            return w
    return None


def button(root, name):
    return pyatspi.findDescendant(
        root, lambda a: a is not None and a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == name)


def press(root, name):
    found = wait_for(f"the button {name!r}", lambda: button(root, name))
    found.queryAction().doAction(0)


def expect_role(app, name, role):
    w = wait_for(f"the window {name!r}", lambda: window(app, name))
    if w.getRoleName() != role:
        raise AssertionError(f"{name!r} is announced as {w.getRoleName()!r}, expected {role!r}; "
                             f"windows: {[(r, t) for r, t, _ in windows(app)]}")
    print(f"ok: {name!r} is a {role!r}")
    return w


def expect_named_controls(root):
    """The roles of the focusable controls on show that have no name."""
    def unnamed(a):
        if a is None:
            return False
        states = a.getState()
        return (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING)
                and not a.name)
    return [a.getRoleName() for a in pyatspi.findAllDescendants(root, unnamed)]


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=home,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        pyatspi.Registry.registerEventListener(listen, "object:state-changed:showing", "focus:")
        proc = subprocess.Popen([program], env=env)
        try:
            app = wait_for("the program on the accessibility bus", application)
            about = expect_role(app, "О программе", "dialog")

            press(about, 'Закрыть окно "О программе"')
            main_window = expect_role(app, "Ruvalo 2.1", "frame")

            # A reload shows the wait strip while the files load (at start-up
            # they were loaded before the window appeared); it is announced
            # as a notice that names the step in progress.
            press(main_window, "Заново загрузить и вывести на экран все записи")
            strips = wait_for("the wait strip", lambda: [(r, t) for r, t, w in windows(app)
                                                         if r == "notification"] or None)
            if len(strips) != 1 or not strips[0][1]:
                raise AssertionError(f"expected one named notification (the wait strip), "
                                     f"windows: {[(r, t) for r, t, _ in windows(app)]}")
            print(f"ok: the wait strip is a 'notification' named {strips[0][1]!r}")

            # "Чей номер?": a dialog whose every control that can take the
            # focus and shows has a name to speak.
            press(main_window, "Чей номер?")
            lookup = expect_role(app, "Чей номер?", "dialog")
            unnamed = expect_named_controls(lookup)
            if unnamed:
                raise AssertionError(f"controls of 'Чей номер?' without a name: {unnamed}")
            print("ok: every focusable control of 'Чей номер?' has a name")
            press(lookup, "Закрыть")
            wait_for("'Чей номер?' to close", lambda: None if window(app, "Чей номер?") else True)
            for query, spoken in SEARCHES:
                box = wait_for("the town search box",
                               lambda: showing(main_window, pyatspi.ROLE_TEXT, "Поиск по коду или городу"))
                box.queryEditableText().setTextContents(query)
                heard.clear()
                press(main_window, "Искать")
                wait_for(f"{spoken!r} after {query!r}", notification_shown(spoken))
                print(f"ok: {query!r}, search: heard {spoken!r}")

            # "Чей номер?": the number typed, the answer's first line heard
            # while the focus stays in the box; the copy confirmed.
            press(main_window, "Чей номер?")
            lookup = wait_for("the window 'Чей номер?'", lambda: window(app, "Чей номер?"))
            number = wait_for("the number box", lambda: showing(lookup, pyatspi.ROLE_TEXT, "Номер телефона"))
            heard.clear()
            number.queryEditableText().setTextContents("+49 30 1234567")
            answer = wait_for("the answer heard", lambda: next(
                (e[2] for e in heard if e[0] == "object:state-changed:showing" and e[1] == "notification"
                 and e[3] == 1 and e[2].startswith("+49")), None))
            print(f"ok: a number typed: heard {answer!r}")
            press(lookup, "Копировать ответ")
            wait_for("the copy confirmed", notification_shown("Ответ скопирован"))
            print("ok: 'Копировать': heard 'Ответ скопирован'")

            press(main_window, "Справка по программе")
            expect_role(app, "Справка Ruvalo", "frame")

            press(main_window, "Выход из программы")
            proc.wait(timeout=TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
