#!/usr/bin/env python3
"""Runs a Windows test program (under Wine) with a host for its Linux fixtures.

    fixture_host.py COMMAND [ARGUMENTS...]

A Windows program under Wine cannot wait for a Linux program it starts, so the package
tests of the Windows suite ask this host instead, over loopback: to run Debian's zip
(and wait for it), and to start and stop the HTTP, TFTP and FTP servers they fetch
from. The host listens on 127.0.0.1, passes its port to COMMAND in RAVELIN_FIXTURE_HOST,
runs COMMAND, ends every server it started, and exits with COMMAND's exit code.

One request per connection, one JSON line each way:
    {"op": "run", "argv": [...], "cwd": DIR, "stdin": TEXT}  ->  {"status": N}
    {"op": "start", "argv": [...], "read_port": BOOL}         ->  {"id": N, "port": P}
    {"op": "stop", "id": N}                                    ->  {}
Paths in them are Linux paths (the tests convert theirs).
"""
import json
import os
import signal
import socket
import subprocess
import sys
import threading

servers = {}
servers_lock = threading.Lock()


def run(request):
    done = subprocess.run(request["argv"], cwd=request.get("cwd") or None,
                          input=request.get("stdin", "").encode(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return {"status": done.returncode}


def start(request):
    process = subprocess.Popen(request["argv"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               start_new_session=True)
    port = 0
    if request.get("read_port"):
        line = process.stdout.readline().decode().strip()
        port = int(line) if line.isdigit() else 0
    with servers_lock:
        servers[process.pid] = process
    return {"id": process.pid, "port": port}


def stop_process(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def stop(request):
    with servers_lock:
        process = servers.pop(request["id"], None)
    if process:
        stop_process(process)
    return {}


def serve(listener):
    handlers = {"run": run, "start": start, "stop": stop}
    while True:
        connection, _ = listener.accept()
        with connection, connection.makefile("rwb") as stream:
            try:
                request = json.loads(stream.readline())
                answer = handlers[request["op"]](request)
            except Exception as error:  # the test sees the failure in its answer
                answer = {"error": str(error)}
            stream.write((json.dumps(answer) + "\n").encode())
            stream.flush()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    threading.Thread(target=serve, args=(listener,), daemon=True).start()
    environment = dict(os.environ)
    environment["RAVELIN_FIXTURE_HOST"] = "127.0.0.1:%d" % listener.getsockname()[1]
    status = subprocess.run(sys.argv[1:], env=environment).returncode
    with servers_lock:
        for process in servers.values():
            stop_process(process)
    sys.exit(status)


if __name__ == "__main__":
    main()
