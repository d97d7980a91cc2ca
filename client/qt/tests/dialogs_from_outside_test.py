#!/usr/bin/env python3
"""The Qt dialogs as people with a screen reader or large fonts meet them.

Runs dialogs_probe on a 1280x720 virtual display of its own at 144 dots per inch
(QT_FONT_DPI=144) and checks, from outside the process:
  - every control a user can reach has a name a screen reader says (AT-SPI), and
    the chat list's lines are read one by one;
  - both windows open within the screen's available area, and the chat window's
    minimum fits it.
Run under a private D-Bus session: dbus-run-session -- dialogs_from_outside_test.py PROBE
Exits 77 (skipped) where no AT-SPI bus can be had.
"""
import os
import subprocess
import sys
import tempfile
import time

DEADLINE = 30


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("Xvfb gave no display number")
    return xvfb, ":" + number.decode()


def walk(node, depth=0, found=None):
    """Every accessible object under node: (role, name, states, object), the role an
    Atspi.Role: its printed name changes between AT-SPI releases ("push button" in
    2.46, "button" in 2.56)."""
    if found is None:
        found = []
    if node is None or depth > 30:
        return found
    states = node.get_state_set()
    found.append((node.get_role(), node.get_name() or "", states, node))
    for index in range(node.get_child_count()):
        walk(node.get_child_at_index(index), depth + 1, found)
    return found


def main():
    probe = sys.argv[1]
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError) as error:
        print(f"no AT-SPI bindings: {error}")
        return 77
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("no D-Bus session: run under dbus-run-session")
        return 77

    # The dialogs keep their settings: in a folder of this run's own.
    settings = tempfile.TemporaryDirectory(prefix="dialogs-probe-")
    xvfb, display = start_display()
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_FONT_DPI="144",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                       XDG_CONFIG_HOME=settings.name)
    # libxkbcommon hands strndup buffers that are not zero-terminated, which is
    # correct C but trips the sanitizer's strict string checks.
    if "ASAN_OPTIONS" in environment:
        environment["ASAN_OPTIONS"] += ":strict_string_checks=0"
    failures = []
    program = subprocess.Popen([probe], env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        lines = []
        while True:
            line = program.stdout.readline()
            if not line:
                return f"the probe ended before it was ready: {lines} {program.stderr.read()}"
            if line.strip() == "ready":
                break
            lines.append(line.split())

        # The sizes: "NAME frame X Y W H minimum W H room X Y W H".
        for words in lines:
            name = words[0]
            x, y, width, height = map(int, words[2:6])
            minimum = list(map(int, words[7:9]))
            room = list(map(int, words[10:14]))
            if x < room[0] or y < room[1] or x + width > room[0] + room[2] or y + height > room[1] + room[3]:
                failures.append(f"{name}: the window {width}x{height} at {x},{y} is not within the screen's room {room}")
            if minimum[0] > room[2] or minimum[1] > room[3]:
                failures.append(f"{name}: its minimum {minimum} does not fit the screen's room {room}")
        if not any(words[0] == "chat" for words in lines):
            failures.append(f"no chat window reported: {lines}")

        # What a screen reader finds, once the application is on the bus.
        application = None
        give_up = time.monotonic() + DEADLINE
        while application is None and time.monotonic() < give_up:
            desktop = Atspi.get_desktop(0)
            for index in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(index)
                if child is not None and child.get_name() == "dialogs_probe":
                    application = child
            if application is None:
                time.sleep(0.1)
        if application is None:
            return "dialogs_probe never appeared on the AT-SPI bus"
        objects = walk(application)
        names = {(role, name) for role, name, _, _ in objects}
        expected = [
            (Atspi.Role.TEXT, "Ваш ник"), (Atspi.Role.TEXT, "IP-адрес сервера, число 1"),
            (Atspi.Role.CHECK_BOX, "Сервер установлен на этом компьютере"), (Atspi.Role.PUSH_BUTTON, "Готово"),
            (Atspi.Role.TEXT, "Сообщение"), (Atspi.Role.PUSH_BUTTON, "Отправить"),
        ]
        for role, name in expected:
            if (role, name) not in names:
                failures.append(f"no {Atspi.role_get_name(role)} named {name!r}")
        list_roles = (Atspi.Role.TABLE, Atspi.Role.LIST, Atspi.Role.TREE_TABLE)
        line_roles = (Atspi.Role.TABLE_CELL, Atspi.Role.LIST_ITEM)
        lists = {name: node for role, name, _, node in objects if role in list_roles}
        for name in ("Переписка", "Информация"):
            if name not in lists:
                failures.append(f"no list named {name!r}; lists: {sorted(lists)}")
        if "Переписка" in lists:
            cells = [name for role, name, _, _ in walk(lists["Переписка"]) if role in line_roles]
            for line in ("amber: first line", "amber: вторая"):
                if line not in cells:
                    failures.append(f"the chat list's line {line!r} is not read; its cells: {cells}")
        # Whatever takes the keyboard is named.
        for role, name, states, _ in objects:
            if states.contains(Atspi.StateType.FOCUSABLE) and states.contains(Atspi.StateType.SHOWING) \
                    and role not in line_roles and not name.strip():
                failures.append(f"a {Atspi.role_get_name(role)} that takes the focus has no name")
    finally:
        program.stdin.close()
        try:
            program.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            program.kill()
        xvfb.kill()
        xvfb.wait()
        settings.cleanup()
    if failures:
        return "\n".join(failures)
    print("the dialogs are named and fit the screen")
    return 0


if __name__ == "__main__":
    sys.exit(main())
