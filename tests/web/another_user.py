# What another user of the machine gets from beadcast-view: server.test.mjs runs this as `nobody`,
# fed on standard input (so that it needs no path that user may read), with one JSON argument:
#   {"port": P or null, "socket": PATH or null, "pid": the server's process id,
#    "requests": [{"method": M, "target": T, "cookie": C or null}, ...]}
# and reads one JSON answer: the user's id, each request's status and body (base64) or the error
# that stopped it, and what the user reads of the server's process in /proc.

import base64
import http.client
import json
import os
import socket
import sys

# Seconds a request may take, on a machine busy with the other tests.
TIMEOUT = 60


class UnixConnection(http.client.HTTPConnection):
    def __init__(self, path):
        super().__init__("127.0.0.1", timeout=TIMEOUT)
        self.path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(TIMEOUT)
        self.sock.connect(self.path)


def attempt(plan, request):
    connection = UnixConnection(plan["socket"]) if plan["socket"] else \
        http.client.HTTPConnection("127.0.0.1", plan["port"], timeout=TIMEOUT)
    headers = {"Host": "127.0.0.1:%d" % (plan["port"] or 8765)}
    if request.get("cookie"):
        headers["Cookie"] = request["cookie"]
    try:
        connection.request(request["method"], request["target"], headers=headers)
        response = connection.getresponse()
        body = response.read()
        return {"status": response.status, "body": base64.b64encode(body).decode("ascii")}
    except OSError as error:
        return {"error": error.strerror or str(error)}
    finally:
        connection.close()


def read_proc(pid, name):
    try:
        with open("/proc/%d/%s" % (pid, name), "rb") as handle:
            return {"text": handle.read().decode("latin1")}
    except OSError as error:
        return {"error": error.strerror or str(error)}


plan = json.loads(sys.argv[1])
json.dump({"uid": os.getuid(), "answers": [attempt(plan, request) for request in plan["requests"]],
           "proc": {name: read_proc(plan["pid"], name) for name in ("cmdline", "environ")}}, sys.stdout)
