#!/usr/bin/env python3
"""A machine that leaves the network without closing its connections (no FIN, no RST),
on a LAN of two network namespaces joined by a veth pair: the Server in one, the
machine that goes in the other; "gone" is its link set down.

  dead-peer-netns-test.py participant SERVER [WINE_BUILD]
      A chat of three: two participants beside the Server, the third across the
      link. Prints the seconds from the link going down to the Server's disconnect
      line and to the LeaveNotice at a participant that stays, quiet and talking.
  dead-peer-netns-test.py server SERVER ENGINE_PARTICIPANT
  dead-peer-netns-test.py server SERVER client_win32_dialog_test.exe WINE_BUILD
      A chat of two: one participant beside the Server, the engine's (the Clients'
      and lanchat-web's connection; or Client.exe's chat dialog over it, under
      wine) across the link, whose Server goes. Prints the seconds until the chat
      ends, quiet and talking.

The limit is shortened (LANCHAT_DEAD_PEER_MS) so that the test waits little; run
without it (DEAD_PEER_MS=default) for the figures of the programs as shipped.
With WINE_BUILD the Windows program runs under a wineserver of its own started in
its namespace (a wine program's sockets are its wineserver's); wine 8 has no bound
on unacknowledged data (TCP_MAXRT), so there only the quiet chat is tried.
Needs root and iproute2; exits with 77 (skipped) where namespaces cannot be made."""
import ctypes
import os
import queue
import socket
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIMIT_MS = os.environ.get("DEAD_PEER_MS", "3000")
# The Windows backend's keepalive counts 10 probes of at least a second each.
WINDOWS_FLOOR_S = 12
PORT = 2500


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Lan:
    """Two namespaces and the veth pair between them, on a /24 of their own."""

    def __init__(self):
        ident = os.getpid()
        self.net = ident % 200 + 20
        self.server_ns = f"lanchat-dps-{ident}"
        self.far_ns = f"lanchat-dpf-{ident}"
        self.server_link = f"ldps{ident}"
        self.far_link = f"ldpf{ident}"
        self.server_address = f"10.252.{self.net}.1"
        if subprocess.run(["ip", "netns", "add", self.server_ns], stderr=subprocess.DEVNULL).returncode != 0:
            print("SKIP: network namespaces cannot be made here (root and iproute2 are needed)")
            sys.exit(77)
        run("ip", "netns", "add", self.far_ns)
        run("ip", "link", "add", self.server_link, "netns", self.server_ns, "type", "veth", "peer", "name",
            self.far_link, "netns", self.far_ns)
        run("ip", "-n", self.server_ns, "addr", "add", f"{self.server_address}/24", "dev", self.server_link)
        run("ip", "-n", self.far_ns, "addr", "add", f"10.252.{self.net}.2/24", "dev", self.far_link)
        for ns in (self.server_ns, self.far_ns):
            run("ip", "-n", ns, "link", "set", "lo", "up")
        run("ip", "-n", self.server_ns, "link", "set", self.server_link, "up")
        run("ip", "-n", self.far_ns, "link", "set", self.far_link, "up")

    def enter_server_ns(self):
        """This process's own sockets (the participants beside the Server) from now on
        in the Server's namespace; called before any thread of the case starts."""
        CLONE_NEWNET = 0x40000000
        with open(f"/run/netns/{self.server_ns}") as handle:
            if ctypes.CDLL(None, use_errno=True).setns(handle.fileno(), CLONE_NEWNET) != 0:
                raise SystemExit(f"FAIL: cannot enter {self.server_ns}: errno {ctypes.get_errno()}")

    def in_server_ns(self, *args):
        return ["ip", "netns", "exec", self.server_ns, *args]

    def in_far_ns(self, *args):
        return ["ip", "netns", "exec", self.far_ns, *args]

    def drop(self, ns, link):
        run("ip", "-n", ns, "link", "set", link, "down")

    def remove(self):
        for ns in (self.server_ns, self.far_ns):
            subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)


class Lines:
    """The lines a child prints, each with the time it came, read on a thread of its own."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            self.queue.put((time.monotonic(), raw.decode("latin-1").rstrip("\r\n")))
        self.queue.put((time.monotonic(), None))

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                when, line = self.queue.get(timeout=max(left, 0.01))
            except queue.Empty:
                line = None
                when = None
            if line is not None:
                self.seen.append(line)
                if text in line:
                    return when
                continue
            if when is not None or left <= 0:
                raise SystemExit(f"FAIL: waited {timeout:.0f} s for {text!r}; came:\n  " + "\n  ".join(self.seen[-15:]))


class Participant:
    """A plain TCP participant beside the Server: what it receives, with the time it came."""

    def __init__(self, nickname, address="127.0.0.1"):
        self.socket = socket.create_connection((address, PORT), timeout=20)
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.socket.sendall(nickname.encode())
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        self.socket.settimeout(None)
        rest = b""
        while True:
            try:
                data = self.socket.recv(4096)
            except OSError:
                data = b""
            if not data:
                self.lines.put((time.monotonic(), None))
                return
            rest += data
            *whole, rest = rest.split(b"\n")
            for line in whole:
                self.lines.put((time.monotonic(), line.decode("latin-1")))

    def wait_for_line(self, wanted, timeout):
        deadline = time.monotonic() + timeout
        came = []
        while True:
            try:
                when, line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                raise SystemExit(f"FAIL: waited {timeout:.0f} s for the line {wanted!r}; came: {came[-10:]}")
            if line is None:
                raise SystemExit(f"FAIL: the connection ended before the line {wanted!r}; came: {came[-10:]}")
            came.append(line)
            if line == wanted:
                return when


class Talker:
    """Sends a text every 200 ms through `send` until stopped: a chat that talks."""

    def __init__(self, send):
        self.running = True
        self.thread = threading.Thread(target=self._talk, args=(send,), daemon=True)
        self.thread.start()

    def _talk(self, send):
        count = 0
        while self.running:
            count += 1
            try:
                send(f"line {count}\n".encode())
            except OSError:
                return
            time.sleep(0.2)

    def stop(self):
        self.running = False
        self.thread.join()


def bound_s(windows):
    """How long the test waits for the end: well above the limit (and Windows' floor)."""
    limit_s = int(LIMIT_MS) / 1000 if LIMIT_MS != "default" else 20
    return max(limit_s, WINDOWS_FLOOR_S if windows else 0) * 1.5 + 10


def test_environment():
    environment = dict(os.environ)
    if LIMIT_MS != "default":
        environment["LANCHAT_DEAD_PEER_MS"] = LIMIT_MS
    environment["LANCHAT_HOLD_LIMIT_MS"] = "600000"   # only the dead-peer rule ends a participant here
    return environment


class Program:
    """A program of the test in one namespace (in_ns: the Lan's in_server_ns or
    in_far_ns), under a wineserver of its own there when wine_build is given."""

    def __init__(self, in_ns, command, wine_build, environment, stdin=subprocess.PIPE):
        self.in_ns = in_ns
        self.wine_build = wine_build
        self.environment = environment
        if wine_build:
            # One prefix per namespace: a prefix has one wineserver.
            prefix = os.path.join(wine_build, "wineprefix-deadpeer-" + in_ns()[3].split("-")[1])
            os.makedirs(prefix, exist_ok=True)
            environment.update(WINEPREFIX=prefix, WINEDEBUG="-all")
            quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(in_ns("/usr/lib/wine/wineserver", "-p"), env=environment, check=True, **quiet)
            subprocess.run(in_ns(os.path.join(ROOT, "cmake/wine-run.sh"), "wineboot"), env=environment, **quiet)
            command = [os.path.join(ROOT, "cmake/wine-run.sh"), *command]
        self.process = subprocess.Popen(in_ns(*command), env=environment, stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.lines = Lines(self.process.stdout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if self.wine_build:
            # Waited for: a wineserver still going would take the next case's programs
            # into this namespace, which is about to go.
            for option in ("-k", "-w"):
                subprocess.run(self.in_ns("/usr/lib/wine/wineserver", option), env=self.environment,
                               stderr=subprocess.DEVNULL)


class ServerProcess(Program):
    def __init__(self, lan, server, count, wine_build):
        super().__init__(lan.in_server_ns, [server, str(count)], wine_build, test_environment())
        self.lines.wait_for("Waiting users!", 60 if wine_build else 20)


def participant_case(lan, server, wine_build, talking):
    """The third participant's machine goes: the Server's line and the LeaveNotice."""
    chat = ServerProcess(lan, server, 3, wine_build)
    far = None
    talker = None
    try:
        amber = Participant("amber")
        chat.lines.wait_for("New user #1", 20)
        birch = Participant("birch")
        chat.lines.wait_for("New user #2", 20)
        # cedar sits across the link and reads whatever comes, saying nothing.
        far = subprocess.Popen(lan.in_far_ns(sys.executable, "-c", FAR_PARTICIPANT, lan.server_address),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        far_lines = Lines(far.stdout)
        chat.lines.wait_for("Chat started!", 20)
        far_lines.wait_for("joined", 20)
        if talking:
            talker = Talker(amber.socket.sendall)
            birch.wait_for_line("0:line 3", 10)
        gone = time.monotonic()
        lan.drop(lan.far_ns, lan.far_link)
        bound = bound_s(wine_build is not None)
        seen = chat.lines.wait_for("User #3 (cedar) disconnect", bound) - gone
        told = birch.wait_for_line("2", bound) - gone
        kind = "talking" if talking else "quiet"
        print(f"participant gone, {kind} chat: disconnect line after {seen:.1f} s, LeaveNotice after {told:.1f} s")
    finally:
        if talker:
            talker.stop()
        if far:
            far.kill()
            far.wait()
        chat.stop()


def server_case(lan, server, client, wine_build, talking):
    """The Server's machine goes: the engine across the link ends the chat."""
    chat = ServerProcess(lan, server, 2, None)
    far = None
    talker = None
    try:
        Participant("amber")
        chat.lines.wait_for("New user #1", 20)
        environment = test_environment()
        if wine_build:
            # Client.exe's chat dialog; it talks by itself when asked to.
            environment["CHAT_DEAD_SERVER"] = lan.server_address
            if talking:
                environment["CHAT_DEAD_SERVER_TALKING"] = "1"
            far = Program(lan.in_far_ns, [client, "--gtest_filter=DeadServer.*"], wine_build, environment,
                          stdin=subprocess.DEVNULL)
        else:
            far = Program(lan.in_far_ns, [client, "birch", lan.server_address], None, environment)
        far.lines.wait_for("joined", 60 if wine_build else 20)

        def say(text):
            far.process.stdin.write(text)
            far.process.stdin.flush()

        if talking and not wine_build:
            talker = Talker(say)
        if talking:
            chat.lines.wait_for("sended a text", 10)
        gone = time.monotonic()
        lan.drop(lan.server_ns, lan.server_link)
        ended = far.lines.wait_for("ended", bound_s(wine_build is not None)) - gone
        kind = "talking" if talking else "quiet"
        who = "Client.exe's chat dialog" if wine_build else "the engine"
        print(f"Server gone, {kind} chat: {who} ended the chat after {ended:.1f} s")
        if wine_build:
            far.process.wait(timeout=30)
            if far.process.returncode != 0:
                raise SystemExit("FAIL: the dialog test failed:\n  " + "\n  ".join(far.lines.seen[-20:]))
    finally:
        if talker:
            talker.stop()
        if far:
            far.stop()
        chat.stop()


# The participant across the link: joins as cedar, says "joined" once it has its
# roster and then only reads, as a machine about to vanish does.
FAR_PARTICIPANT = """
import socket, sys
s = socket.create_connection((sys.argv[1], 2500), timeout=20)
s.sendall(b"cedar")
s.recv(4096)
print("joined", flush=True)
s.settimeout(None)
while s.recv(4096):
    pass
"""


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("participant", "server"):
        print(__doc__)
        return 2
    kind, server = sys.argv[1], sys.argv[2]
    if kind == "server" and len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    wine_build = sys.argv[3] if kind == "participant" and len(sys.argv) > 3 else None
    if kind == "server" and len(sys.argv) > 4:
        wine_build = sys.argv[4]
    cases = (False, True)
    if wine_build:
        # wine 8 has no TCP_MAXRT: unacknowledged data is given up only after minutes.
        print("talking chat not tried under wine: it has no bound on unacknowledged data")
        cases = (False,)
    for talking in cases:
        lan = Lan()
        try:
            lan.enter_server_ns()
            if kind == "participant":
                participant_case(lan, server, wine_build, talking)
            else:
                server_case(lan, server, sys.argv[3], wine_build, talking)
        finally:
            lan.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main())
