#!/usr/bin/python3
"""Starts a Qor program as a user's start does, waits until its window has drawn a frame, then
ends it as a session does (SIGTERM) and checks that it exited cleanly.

Usage: first_frame.py <program> [<seconds>]

The program runs on the display in DISPLAY, in a home of its own (nothing of the user's is read or
written), with its automation server on a free loopback port: a screenshot step answers once a
frame was painted after the request. The program must then exit with status 0 and end its log
with its "Clean exit" line, with no ERROR line before it.
"""

import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

TOKEN = "run-command-check"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Automation:
    def __init__(self, port, deadline, program):
        self.buffer = b""
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                return
            except OSError:
                if program.poll() is not None:
                    raise RuntimeError(f"the program ended before its automation answered "
                                       f"(status {program.returncode})")
                if time.monotonic() > deadline:
                    raise RuntimeError("the program's automation server never answered")
                time.sleep(0.1)

    def step(self, step, deadline):
        self.sock.sendall(json.dumps({"token": TOKEN, "step": step}).encode() + b"\n")
        while b"\n" not in self.buffer:
            self.sock.settimeout(max(0.1, deadline - time.monotonic()))
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError(f"the program closed the connection during {step['op']}")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        reply = json.loads(line)
        if reply.get("ok") is not True:
            raise RuntimeError(f"{step['op']} failed: {line.decode(errors='replace')}")
        return reply


def main():
    program_path = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 120
    deadline = time.monotonic() + seconds
    if not os.environ.get("DISPLAY"):
        print("first_frame.py: DISPLAY is not set", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="qor-first-frame-") as home:
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("QOR_", "QORSCRIPT_"))}
        for name, folder in (("HOME", ""), ("XDG_CONFIG_HOME", "config"),
                             ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                             ("XDG_STATE_HOME", "state")):
            os.makedirs(os.path.join(home, folder), exist_ok=True)
            env[name] = os.path.join(home, folder)
        port = free_port()
        env.update(QORSCRIPT_PORT=str(port), QORSCRIPT_TOKEN=TOKEN)
        log_path = os.path.join(home, "program.log")
        with open(log_path, "wb") as log:
            program = subprocess.Popen([program_path], env=env, stdout=log, stderr=log,
                                       stdin=subprocess.DEVNULL)
        try:
            automation = Automation(port, deadline, program)
            timeout = max(1, int(deadline - time.monotonic()))
            automation.step({"op": "wait_for", "id": "nav", "timeout_secs": timeout}, deadline)
            automation.step({"op": "screenshot", "name": "first_frame"}, deadline)
            drawn = time.monotonic()
            program.send_signal(signal.SIGTERM)
            status = program.wait(timeout=max(1, deadline - time.monotonic()))
        except (RuntimeError, OSError, subprocess.TimeoutExpired, ValueError) as error:
            program.kill()
            program.wait()
            print(f"first_frame.py: {error}", file=sys.stderr)
            print(open(log_path, errors="replace").read(), file=sys.stderr)
            return 1
        text = open(log_path, errors="replace").read()
        lines = text.splitlines()
        clean = bool(lines) and re.match(r"^INFO  qor_core::lifecycle: Clean exit for ", lines[-1])
        if status != 0 or not clean or "ERROR" in text:
            print(f"first_frame.py: the program did not exit cleanly (status {status})",
                  file=sys.stderr)
            print(text, file=sys.stderr)
            return 1
        print(f"first frame drawn {drawn - (deadline - seconds):.1f} s after the start; "
              f"clean exit")
        return 0


if __name__ == "__main__":
    sys.exit(main())
