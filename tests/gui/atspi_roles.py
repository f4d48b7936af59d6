"""What a screen reader is told about Ruvalo's windows, asked over AT-SPI.

Starts the program (its About window comes first), then reads the role and
name of each window as the accessibility bus reports them: the About window,
the wait strip, the main window, "Чей номер?" (whose controls must all have
names) and the help window. Then walks the program as a screen reader user
would, checking the events the reader speaks: a reload, searches, a lookup and
its copy, tab switches by key (focus once, nothing on the way) and the help
text's links and caret. Keys go through xdotool, as there is no window manager. Exits 0 when each is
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


# Keys pressed on the keyboard (X keysyms), and what a reader must then be
# sent: (keys, where the focus starts, the event, the name of its source,
# names that must get no focus on the way).
TAB_SWITCHES = [
    (["ctrl+Tab"], "Поиск по коду или городу", "focus:", "Поиск по номеру оператора или городу",
     ["Заново загрузить и вывести на экран все записи", "Коды операторов мобильной связи"]),
    (["alt+4"], "Поиск по номеру оператора или городу", "focus:", "Поиск по имени или телефону",
     ["Заново загрузить и вывести на экран все записи", "Телефоны знакомых", "Справочники"]),
    (["alt+1"], "Поиск по имени или телефону", "focus:", "Поиск по коду или городу",
     ["Заново загрузить и вывести на экран все записи", "Коды городов"]),
]
HELP_KEYS = [
    (["Tab"], "object:text-selection-changed", "Текст справки"),
    (["Tab"], "object:text-selection-changed", "Текст справки"),
    (["shift+Tab"], "object:text-selection-changed", "Текст справки"),
    (["Down"], "object:text-caret-moved", "Текст справки"),
]
WAIT_TEXTS = {"Загрузка кодов операторов мобильной связи", "Загрузка телефонов городов",
              "Загрузка телефонов знакомых", "Обновление деревьев"}
def press_keys(combo):
    """Presses keys ("ctrl+Tab") on the X keyboard, to the window with the focus."""
    subprocess.run(["xdotool", "key", combo], check=True, timeout=TIMEOUT)


def focus_window(title):
    """Gives the X keyboard focus to the window (there is no window manager to do it)."""
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$", "windowfocus", "--sync"],
                   check=True, timeout=TIMEOUT)


def event_seen(kind, name):
    return lambda: next((e for e in heard if e[0].startswith(kind) and e[2] == name), None)


def focused_names():
    return [e[2] for e in heard if e[0].startswith("focus:")]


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
        pyatspi.Registry.registerEventListener(listen, "object:state-changed:showing", "focus:",
                                               "object:text-selection-changed", "object:text-caret-moved")
        proc = subprocess.Popen([program], env=env)
        try:
            app = wait_for("the program on the accessibility bus", application)
            about = expect_role(app, "О программе", "dialog")

            press(about, 'Закрыть окно "О программе"')
            main_window = expect_role(app, "Ruvalo 2.1", "frame")

            # A reload shows the wait strip while the files load (at start-up
            # they were loaded before the window appeared); it is announced
            # as a notice that names the step in progress.
            heard.clear()
            press(main_window, "Заново загрузить и вывести на экран все записи")
            wait_for("the reload heard done", notification_shown("Записи загружены заново"))
            shown = [e for e in heard if e[0] == "object:state-changed:showing" and e[1] == "notification"
                     and e[3] == 1 and e[2] != "Записи загружены заново"]
            # The name is asked for after the event: the step in progress by then.
            if len(shown) != 1 or shown[0][2] not in WAIT_TEXTS:
                raise AssertionError(f"the wait strip came {len(shown)} times in one reload: {shown}")
            print("ok: a reload: the wait strip heard once, then 'Записи загружены заново'")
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
            press(lookup, "Закрыть")
            wait_for("'Чей номер?' to close", lambda: None if window(app, "Чей номер?") else True)

            # Tab switching by keyboard: the focus goes once, straight to the box.
            focus_window("Ruvalo 2.1")
            # A box with text is spoken by its text: empty, by its name.
            showing(main_window, pyatspi.ROLE_TEXT, "Поиск по коду или городу").queryEditableText().setTextContents("")
            for keys, start, kind, name, passed in TAB_SWITCHES:
                box = wait_for(f"the box {start!r}", lambda: showing(main_window, pyatspi.ROLE_TEXT, start))
                box.queryComponent().grabFocus()
                wait_for(f"the focus in {start!r}", lambda: box.getState().contains(pyatspi.STATE_FOCUSED) or None)
                heard.clear()
                for combo in keys:
                    press_keys(combo)
                wait_for(f"{name!r} after {keys}", event_seen(kind, name))
                time.sleep(0.3)
                while GLib.MainContext.default().iteration(False):
                    pass
                on_the_way = [n for n in focused_names() if n in passed]
                if on_the_way:
                    raise AssertionError(f"{keys}: the focus passed {on_the_way}; heard {focused_names()}")
                print(f"ok: {'+'.join(keys)}: focus once, on {name!r}")

            press(main_window, "Справка по программе")
            help_window = expect_role(app, "Справка Ruvalo", "frame")
            text = wait_for("the help text", lambda: showing(help_window, pyatspi.ROLE_TEXT, "Текст справки")
                            or pyatspi.findDescendant(help_window, lambda a: a is not None
                                                      and a.name == "Текст справки"))
            focus_window("Справка Ruvalo")
            focus_window("Справка Ruvalo")
            text.queryComponent().grabFocus()
            wait_for("the focus in the help text", lambda: text.getState().contains(pyatspi.STATE_FOCUSED) or None)
            for keys, kind, name in HELP_KEYS:
                heard.clear()
                for combo in keys:
                    press_keys(combo)
                wait_for(f"{kind} from {name!r} after {keys}", event_seen(kind, name))
                print(f"ok: help, {'+'.join(keys)}: {kind} from {name!r}")
            # Enter on a link: a new page, and no focus reported on the contents.
            heard.clear()
            press_keys("Tab")
            wait_for("a link selected", event_seen("object:text-selection-changed", "Текст справки"))
            heard.clear()
            press_keys("Return")
            time.sleep(0.5)
            while GLib.MainContext.default().iteration(False):
                pass
            elsewhere = [n for n in focused_names() if n != "Текст справки"]
            if elsewhere or not text.getState().contains(pyatspi.STATE_FOCUSED):
                raise AssertionError(f"after Enter on a link the focus was reported on {elsewhere}")
            print("ok: help, Enter on a link: the focus stays in the text")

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
