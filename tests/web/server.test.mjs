// beadcast-view as a server: the files it hands out and those it refuses, where it listens, how
// it starts on outputs it cannot serve, and how it stops.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { cpSync, existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { describe, it, before, after } from "node:test";

import { SOURCE, VIEW, convertedSeries, runView, startView, stopView, temporaryFolder } from "./support.mjs";

// A raw request: the path goes out exactly as written, dot segments and escapes included, with
// the secret given added to its query and the cookie given as it stands.
// port is a port on 127.0.0.1, or { socketPath } for a Unix socket.
function request(port, target, { method = "GET", host = "127.0.0.1:" + (port.socketPath ? 8765 : port), secret, cookie } = {}) {
  if (secret !== undefined) target += (target.includes("?") ? "&" : "?") + "token=" + secret;
  const headers = { Host: host };
  if (cookie !== undefined) headers.Cookie = cookie;
  const where = port.socketPath ? { socketPath: port.socketPath } : { host: "127.0.0.1", port };
  return new Promise((resolve, reject) => {
    const sent = http.request({ ...where, path: target, method, headers },
      (response) => {
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () => resolve({ status: response.statusCode, headers: response.headers,
                                           body: Buffer.concat(chunks) }));
      });
    sent.on("error", reject);
    sent.end();
  });
}

function connects(host, port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host, port });
    socket.setTimeout(3000);
    socket.on("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
    socket.on("timeout", () => {
      socket.destroy();
      resolve(false);
    });
  });
}

// The listening TCP sockets that the kernel lists: each one's local address (hex, in the kernel's
// byte order), its port and its inode.
function listeningSockets() {
  const found = [];
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    let text;
    try {
      text = readFileSync(table, "latin1");
    } catch {
      continue;
    }
    for (const line of text.split("\n").slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length < 10 || fields[3] !== "0A") continue; // 0A: listening
      const [address, hexPort] = fields[1].split(":");
      found.push({ address, port: parseInt(hexPort, 16), inode: fields[9] });
    }
  }
  return found;
}

// The local addresses of the listening TCP sockets on this port.
function listeningAddresses(port) {
  return listeningSockets().filter((socket) => socket.port === port).map((socket) => socket.address);
}

// What a describe block leaves to clean up, as temporaryFolder takes it (hooks.after(cleanup)):
// run in reverse order once the block's tests are done, whether they passed or not.
function blockHooks() {
  const cleanups = [];
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });
  return { after: (cleanup) => cleanups.push(cleanup) };
}

// Every path the server hands out.
const SERVED = ["/", "/index.html", "/beadcast-view.js", "/ngl.js", "/run.gro", "/run.xtc"];

// The secret with its first character changed: a guess of the same length.
function sameLengthOther(secret) {
  return (secret[0] === "A" ? "B" : "A") + secret.slice(1);
}

// The files a refused request must give nothing of: the page, NGL, the run's two files and one
// beside them.
function guardedFiles(folder, base) {
  const web = path.join(SOURCE, "viewers", "web");
  return [path.join(web, "index.html"), path.join(web, "beadcast-view.js"),
          path.join(web, "node_modules", "ngl", "dist", "ngl.js"), base + ".gro", base + ".xtc",
          path.join(folder, "secret.txt")].map((file) => readFileSync(file));
}

// A refusal's body is the server's own short explanation: no run of 24 bytes of it is found in
// any of the files.
function assertNothingOf(body, files, what) {
  const RUN = 24;
  assert.ok(body.length < 1024, what + ": a body of " + body.length + " bytes");
  for (let at = 0; at + RUN <= body.length; ++at) {
    const piece = body.subarray(at, at + RUN);
    for (const file of files) {
      if (file.includes(piece)) assert.fail(what + ": the body holds " + JSON.stringify(piece.toString("latin1")));
    }
  }
}

describe("serving a run", () => {
  const shared = {};
  const hooks = blockHooks();
  before(async () => {
    const folder = temporaryFolder(hooks);
    shared.folder = folder;
    shared.series = convertedSeries(folder, "bilayer", { frames: 2, beads: 40 });
    // Files beside the run that must stay out of reach.
    writeFileSync(path.join(folder, "secret.txt"), "not for the browser\n");
    shared.files = guardedFiles(folder, shared.series.base);
    shared.view = await startView(shared.series.base, [], { through: "port" });
    hooks.after(() => stopView(shared.view));
  });

  it("prints the address to open with its secret, the ssh -L line for another computer and how to stop", () => {
    const { out } = shared.view.printed;
    const { port, secret } = shared.view;
    assert.ok(port > 0);
    assert.match(out, new RegExp("^beadcast-view: showing .*bilayer\\.gro and .*bilayer\\.xtc at http://127\\.0\\.0\\.1:" +
                                 port + "/\\?token=" + secret + "\n"));
    assert.match(out, new RegExp("\nFrom another computer: ssh -N -L " + port + ":127\\.0\\.0\\.1:" + port + " \\S+@\\S+, " +
                                 "then open that address there\n"));
    assert.match(out, /\nCtrl-C stops it\.\n/);
    // The secret is in the address alone.
    assert.equal(out.split(secret).length, 2);
  });

  it("answers only a request that carries its secret, in the query or in the cookie it sets", async () => {
    const { port, secret } = shared.view;
    const cookieName = "beadcast-view-" + port;
    const wrong = sameLengthOther(secret);
    const refused = [
      ["no secret", {}],
      ["a wrong one of the same length", { secret: wrong }],
      ["the secret cut short", { secret: secret.slice(0, -1) }],
      ["the secret and more", { secret: secret + "A" }],
      ["an empty one", { secret: "" }],
      ["a wrong cookie of the same length", { cookie: cookieName + "=" + wrong }],
      ["the secret in another port's cookie", { cookie: "beadcast-view-" + (port + 1) + "=" + secret }],
      ["the secret under another name", { cookie: "token=" + secret }],
    ];
    for (const [what, options] of refused) {
      for (const method of ["GET", "HEAD", "POST"]) {
        for (const target of [...SERVED, "/secret.txt", "/missing"]) {
          const response = await request(port, target, { method, ...options });
          assert.equal(response.status, 403, method + " " + target + " with " + what);
          assert.equal(response.headers["set-cookie"], undefined, what);
          assertNothingOf(response.body, shared.files, method + " " + target + " with " + what);
        }
      }
    }
    // In the query, the secret is taken and a cookie set for the page's next requests.
    const byQuery = await request(port, "/?reload=1", { secret });
    assert.equal(byQuery.status, 200);
    assert.deepEqual(byQuery.headers["set-cookie"], [cookieName + "=" + secret + "; HttpOnly; SameSite=Strict; Path=/"]);
    assert.equal(byQuery.headers["referrer-policy"], "no-referrer");
    // The cookie alone, among others, opens every path.
    for (const target of SERVED) {
      const byCookie = await request(port, target, { cookie: "other=1; " + cookieName + "=" + secret + "; last=2" });
      assert.equal(byCookie.status, 200, target);
      assert.equal(byCookie.headers["set-cookie"], undefined, target);
    }
  });

  it("serves the page, NGL and the run's two files as they are", async () => {
    const { port, secret } = shared.view;
    const web = path.join(SOURCE, "viewers", "web");
    const files = [
      ["/", path.join(web, "index.html"), /^text\/html/],
      ["/index.html", path.join(web, "index.html"), /^text\/html/],
      ["/beadcast-view.js", path.join(web, "beadcast-view.js"), /^text\/javascript/],
      ["/ngl.js", path.join(web, "node_modules", "ngl", "dist", "ngl.js"), /^text\/javascript/],
      ["/run.gro", shared.series.base + ".gro", /^text\/plain/],
      ["/run.xtc", shared.series.base + ".xtc", /^application\/octet-stream$/],
      ["/run.xtc?reload=2", shared.series.base + ".xtc", /^application\/octet-stream$/],
    ];
    for (const [target, file, type] of files) {
      const response = await request(port, target, { secret });
      assert.equal(response.status, 200, target);
      assert.match(response.headers["content-type"], type, target);
      assert.ok(response.body.equals(readFileSync(file)), target + " is not " + file);
      const head = await request(port, target, { method: "HEAD", secret });
      assert.equal(head.status, 200, "HEAD " + target);
      assert.equal(head.body.length, 0);
      assert.equal(head.headers["content-length"], String(readFileSync(file).length));
    }
  });

  it("refuses every other path: folders, other files, .. and escapes", async () => {
    const { port, secret } = shared.view;
    const targets = ["/secret.txt", "/bilayer.gro", "/run.gro/", "//run.gro", "/./run.gro", "/../secret.txt",
                     "/web/../run.gro", "/%2e%2e/secret.txt", "/run%2egro", "/..%2fsecret.txt", "/web/",
                     "/node_modules/", "/node_modules/ngl/dist/ngl.js", "/viewers/", "/tmp/", "/etc/passwd",
                     "/package.json", "/favicon.ico", "/index.html/..", "/.."];
    for (const target of targets) {
      const response = await request(port, target, { secret });
      assert.equal(response.status, 404, target);
      assert.ok(!response.body.includes("not for the browser"), target);
      assert.ok(!/<title>Directory listing/i.test(response.body.toString()), target);
    }
  });

  it("only reads: methods that write are refused and change nothing", async () => {
    const { port, secret } = shared.view;
    const before = readFileSync(shared.series.base + ".gro");
    for (const method of ["POST", "PUT", "DELETE", "PATCH"]) {
      const response = await request(port, "/run.gro", { method, secret });
      assert.equal(response.status, 405, method);
    }
    assert.ok(readFileSync(shared.series.base + ".gro").equals(before));
  });

  it("answers only to its loopback names, not to a page that had its own name point here", async () => {
    const { port, secret } = shared.view;
    for (const host of ["localhost:" + port, "127.0.0.1:" + port, "localhost:8080"]) {
      assert.equal((await request(port, "/run.gro", { host, secret })).status, 200, host);
    }
    for (const host of ["attacker.example:" + port, "example.org", "127.0.0.1.example.org:" + port]) {
      assert.equal((await request(port, "/run.gro", { host, secret })).status, 403, host);
    }
  });

  it("listens on 127.0.0.1 alone", async () => {
    const { port, secret } = shared.view;
    // 0100007F is 127.0.0.1 in the kernel's byte order.
    assert.deepEqual(listeningAddresses(port), ["0100007F"]);
    assert.equal(await connects("127.0.0.1", port), true);
    // Another loopback address reaches a server bound to all addresses, but not this one.
    assert.equal(await connects("127.0.0.2", port), false);
  });
});

describe("starting and stopping", () => {
  const hooks = blockHooks();

  it("a missing, empty or folder output is a clear error, and nothing listens", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    mkdirSync(path.join(folder, "folder.gro"));
    writeFileSync(path.join(folder, "folder.xtc"), "");
    writeFileSync(path.join(folder, "empty.gro"), "");
    writeFileSync(path.join(folder, "empty.xtc"), readFileSync(base + ".xtc"));
    writeFileSync(path.join(folder, "nogro.xtc"), readFileSync(base + ".xtc"));
    writeFileSync(path.join(folder, "noxtc.gro"), readFileSync(base + ".gro"));
    const cases = [
      ["missing", /cannot read the structure file .*missing\.gro: No such file or directory/],
      ["nogro", /cannot read the structure file .*nogro\.gro: No such file or directory/],
      ["noxtc", /cannot read the trajectory .*noxtc\.xtc: No such file or directory/],
      ["folder", /the structure file .*folder\.gro is a folder, not a file/],
      ["empty", /the structure file .*empty\.gro is empty/],
    ];
    for (const [name, message] of cases) {
      const done = await runView([path.join(folder, name)]);
      assert.equal(done.status, 1, name);
      assert.match(done.err, new RegExp("^beadcast-view: " + message.source + "\n$"), name);
      assert.doesNotMatch(done.out, /http:/, name);
    }
  });

  it("without NGL beside the page it says how to install it, and does not start", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    // A copy of the source tree's viewers/ without node_modules.
    const viewers = path.join(folder, "viewers");
    mkdirSync(path.join(viewers, "web"), { recursive: true });
    cpSync(VIEW, path.join(viewers, "beadcast-view"));
    for (const file of ["index.html", "beadcast-view.js", "package.json", "package-lock.json"]) {
      cpSync(path.join(SOURCE, "viewers", "web", file), path.join(viewers, "web", file));
    }
    const done = await runView([base], { program: path.join(viewers, "beadcast-view") });
    assert.equal(done.status, 1);
    assert.match(done.err, /^beadcast-view: NGL is not installed in .*viewers\/web: run 'npm ci --omit=dev' there/);
    assert.equal(done.out, "");
  });

  it("Ctrl-C and a kill stop it cleanly, and the port is free again", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    for (const signal of ["SIGINT", "SIGTERM"]) {
      const view = await startView(base);
      assert.equal((await request(view.port, "/run.gro", { secret: view.secret })).status, 200);
      const stopped = await stopView(view, signal);
      assert.deepEqual(stopped, { status: 0, signal: null }, signal);
      assert.match(view.printed.out, /\nbeadcast-view: stopped\n$/, signal);
      assert.equal(view.printed.err, "", signal);
      assert.equal(await connects("127.0.0.1", view.port), false, signal);
    }
  });

  it("takes the run by its base name or by the name of either file", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    for (const name of [base, base + ".gro", base + ".xtc"]) {
      const view = await startView(name);
      const served = await request(view.port, "/run.xtc", { secret: view.secret });
      await stopView(view);
      assert.equal(served.status, 200, name);
      assert.ok(served.body.equals(readFileSync(base + ".xtc")), name);
    }
  });

  it("says nothing when a browser goes away in the middle of an answer, and serves on", async () => {
    const folder = temporaryFolder(hooks);
    const base = path.join(folder, "run");
    // More than the sockets between the two ends hold: the server is still writing when the
    // reader goes away, as at a reload while the page loads.
    const gro = Buffer.alloc(64 << 20, "A");
    writeFileSync(base + ".gro", gro);
    writeFileSync(base + ".xtc", "x");
    const view = await startView(base);
    hooks.after(() => stopView(view));
    for (let attempt = 0; attempt < 3; ++attempt) {
      await new Promise((resolve, reject) => {
        const socket = net.connect({ host: "127.0.0.1", port: view.port }, () => {
          socket.write("GET /run.gro?token=" + view.secret + " HTTP/1.1\r\nHost: 127.0.0.1:" + view.port + "\r\n\r\n");
        });
        socket.once("data", () => socket.resetAndDestroy());
        socket.on("close", resolve);
        socket.on("error", reject);
      });
    }
    const whole = await request(view.port, "/run.gro", { secret: view.secret });
    assert.equal(whole.status, 200);
    assert.ok(whole.body.equals(gro));
    assert.deepEqual(await stopView(view), { status: 0, signal: null });
    assert.equal(view.printed.err, "");
  });

  it("gives the run's two files their own names, escaped, for the page to name what it saves", async () => {
    const folder = temporaryFolder(hooks);
    const cases = [["run7", "run7"], ['run 7; "ü"', "run%207%3B%20%22%C3%BC%22"]];
    for (const [name, escaped] of cases) {
      const { base } = convertedSeries(folder, name, { frames: 1, beads: 20 });
      const view = await startView(base + ".gro");
      const served = await Promise.all(["/run.gro", "/run.xtc", "/"].map((target) => request(view.port, target, { secret: view.secret })));
      await stopView(view);
      assert.equal(served[0].headers["content-disposition"], "inline; filename*=UTF-8''" + escaped + ".gro", name);
      assert.equal(served[1].headers["content-disposition"], "inline; filename*=UTF-8''" + escaped + ".xtc", name);
      assert.equal(served[2].headers["content-disposition"], undefined, name);
    }
  });

  it("--port takes the port asked for", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    // A port that was free a moment ago. Another test may take it meanwhile: then another.
    const freePort = () => new Promise((resolve) => {
      const probe = net.createServer().listen(0, "127.0.0.1", () => {
        const { port } = probe.address();
        probe.close(() => resolve(port));
      });
    });
    let free;
    let view;
    for (let attempt = 1; !view; ++attempt) {
      free = await freePort();
      try {
        view = await startView(base, ["--port", String(free)]);
      } catch (error) {
        const taken = error.status === 1 && /cannot listen on 127\.0\.0\.1 port \d+: Address already in use/.test(error.message);
        if (!taken || attempt === 5) throw error;
      }
    }
    hooks.after(() => stopView(view));
    assert.equal(view.port, free);
    // A second server on the same port says so instead of starting.
    const second = await runView([base, "--port", String(free)]);
    assert.equal(second.status, 1);
    assert.match(second.err, new RegExp("^beadcast-view: cannot listen on 127\\.0\\.0\\.1 port " + free + ": "));
  });
});

describe("a secret of its own at each start", () => {
  const hooks = blockHooks();

  it("two starts give two secrets of 256 bits, neither opens the other, and neither is told but in its address", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    const views = [await startView(base, [], { through: "port" }), await startView(base, [], { through: "port" })];
    for (const view of views) hooks.after(() => stopView(view));
    const [one, other] = views;
    assert.notEqual(one.secret, other.secret);
    for (const view of views) assert.equal(Buffer.from(view.secret, "base64url").length, 32);
    for (const [view, stranger] of [[one, other], [other, one]]) {
      assert.equal((await request(view.port, "/run.gro", { secret: view.secret })).status, 200);
      assert.equal((await request(view.port, "/run.gro", { secret: stranger.secret })).status, 403);
      assert.equal((await request(view.port, "/run.gro", { cookie: "beadcast-view-" + view.port + "=" + stranger.secret })).status, 403);
    }
    for (const view of views) {
      await stopView(view);
      // Refused and answered requests alike leave no line.
      assert.equal(view.printed.err, "");
      assert.equal(view.printed.out.split(view.secret).length, 2);
    }
  });
});

// The listening TCP sockets that process pid holds.
function listeningSocketsOf(pid) {
  const inodes = new Set();
  for (const fd of readdirSync("/proc/" + pid + "/fd")) {
    try {
      const link = readlinkSync("/proc/" + pid + "/fd/" + fd).match(/^socket:\[(\d+)\]$/);
      if (link) inodes.add(link[1]);
    } catch {
      // Closed meanwhile.
    }
  }
  return listeningSockets().filter((socket) => inodes.has(socket.inode));
}

describe("on a Unix socket", () => {
  const hooks = blockHooks();

  it("serves on a socket only its user may connect to, says how to reach it, and removes it when stopped", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    writeFileSync(path.join(folder, "secret.txt"), "not for the browser\n");
    const files = guardedFiles(folder, base);
    const socketPath = path.join(folder, "view.sock");
    for (const signal of ["SIGINT", "SIGTERM"]) {
      const view = await startView(base, ["--socket", socketPath]);
      hooks.after(() => stopView(view));
      const { out } = view.printed;
      const escaped = socketPath.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
      assert.match(out, new RegExp("^beadcast-view: showing .*run\\.gro and .*run\\.xtc on the socket " + escaped + "\n" +
                                   "From this computer or another: ssh -N -L 8765:" + escaped + " \\S+@\\S+ " +
                                   "\\(any free port for 8765\\), then open http://127\\.0\\.0\\.1:8765/\\?token=" + view.secret +
                                   " there\nCtrl-C stops it\\.\n"));
      assert.equal(out.split(view.secret).length, 2);
      const made = lstatSync(socketPath);
      assert.ok(made.isSocket());
      assert.equal(made.mode & 0o777, 0o600);
      assert.equal(made.uid, process.getuid());
      assert.deepEqual(listeningSocketsOf(view.child.pid), [], "it listens on a port too");
      const on = { socketPath };
      for (const [target, file] of SERVED.map((target, i) => [target, files[Math.max(0, i - 1)]])) {
        const served = await request(on, target, { secret: view.secret });
        assert.equal(served.status, 200, target);
        assert.ok(served.body.equals(file), target);
        const refused = await request(on, target, { secret: sameLengthOther(view.secret) });
        assert.equal(refused.status, 403, target);
        assertNothingOf(refused.body, files, target);
      }
      assert.equal((await request(on, "/secret.txt", { secret: view.secret })).status, 404);
      assert.equal((await request(on, "/run.gro", { secret: view.secret, host: "attacker.example" })).status, 403);
      assert.deepEqual(await stopView(view, signal), { status: 0, signal: null }, signal);
      assert.equal(view.printed.err, "", signal);
      assert.equal(existsSync(socketPath), false, signal);
    }
  });

  it("refuses a path that is taken, and takes over the socket of a server that was killed", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    const socketPath = path.join(folder, "view.sock");
    writeFileSync(socketPath, "a file of the user's\n");
    let done = await runView([base, "--socket", socketPath]);
    assert.equal(done.status, 1);
    assert.equal(done.err, "beadcast-view: cannot listen on the socket " + socketPath + ": it exists; name a path that does not\n");
    assert.equal(readFileSync(socketPath, "utf8"), "a file of the user's\n");
    done = await runView([base, "--socket", path.join(folder, "no", "view.sock")]);
    assert.equal(done.status, 1);
    assert.match(done.err, /: No such file or directory\n$/);
    const otherPath = path.join(folder, "other.sock");
    const running = await startView(base, ["--socket", otherPath]);
    hooks.after(() => stopView(running));
    done = await runView([base, "--socket", otherPath]);
    assert.equal(done.status, 1);
    assert.equal(done.err, "beadcast-view: cannot listen on the socket " + otherPath + ": another server listens on it\n");
    // Killed, it leaves its socket behind; the next start takes the path again.
    running.child.kill("SIGKILL");
    await stopView(running);
    assert.ok(lstatSync(otherPath).isSocket());
    const again = await startView(base, ["--socket", otherPath]);
    hooks.after(() => stopView(again));
    assert.equal((await request({ socketPath: otherPath }, "/run.gro", { secret: again.secret })).status, 200);
    await stopView(again);
    assert.equal(existsSync(otherPath), false);
    done = await runView([base, "--socket", socketPath, "--port", "8765"]);
    assert.equal(done.status, 2);
    assert.match(done.err, /argument --port: not allowed with argument --socket/);
  });
});

// Runs another_user.py as the user nobody with the plan given; returns its answer, or null where
// this process cannot take another user's id (it is not root, or setpriv is refused).
const NOBODY = ["--reuid=nobody", "--regid=nogroup", "--clear-groups"];
function asAnotherUser(plan) {
  const run = spawnSync("setpriv", [...NOBODY, "/usr/bin/python3", "-", JSON.stringify(plan)],
                        { input: readFileSync(path.join(SOURCE, "tests", "web", "another_user.py")), cwd: "/",
                          maxBuffer: 1 << 26 });
  if (run.status !== 0) throw new Error("the client as nobody failed: " + run.stderr);
  return JSON.parse(run.stdout.toString());
}
function anotherUserReason() {
  if (!process.getuid || process.getuid() !== 0) return "running a client as another user needs root";
  const probe = spawnSync("setpriv", [...NOBODY, "/usr/bin/python3", "-c", "import os; print(os.getuid())"]);
  if (probe.error || probe.status !== 0) return "setpriv cannot run a client as nobody here";
  return null;
}

describe("another user of the machine", () => {
  const skip = anotherUserReason() ?? false;
  const shared = {};
  const hooks = blockHooks();
  before(async () => {
    if (skip) return;
    const folder = temporaryFolder(hooks);
    // The folder of the run is open to everyone, as a shared project folder is.
    spawnSync("chmod", ["755", folder]);
    const { base } = convertedSeries(folder, "run", { frames: 2, beads: 40 });
    writeFileSync(path.join(folder, "secret.txt"), "not for the browser\n");
    shared.files = guardedFiles(folder, base);
    shared.atPort = await startView(base, [], { through: "port" });
    hooks.after(() => stopView(shared.atPort));
    shared.socketPath = path.join(folder, "view.sock");
    shared.onSocket = await startView(base, ["--socket", shared.socketPath]);
    hooks.after(() => stopView(shared.onSocket));
  });

  // Every path, served or not, by GET and HEAD (and one POST), without the secret, with a wrong one of
  // its length in the query, and in the cookie the server would set.
  function attempts(port, secret) {
    const wrong = sameLengthOther(secret);
    const requests = [];
    for (const target of [...SERVED, "/run.xtc?reload=2", "/secret.txt", "/missing", "/../run.gro"]) {
      for (const method of ["GET", "HEAD"]) {
        const joined = target + (target.includes("?") ? "&" : "?") + "token=" + wrong;
        requests.push({ method, target }, { method, target: joined },
                      { method, target, cookie: "beadcast-view-" + port + "=" + wrong });
      }
    }
    requests.push({ method: "POST", target: "/run.gro" });
    return requests;
  }

  it("gets no byte of the page, the .gro or the .xtc from the port, on any path, with no secret or a wrong one",
     { skip }, () => {
    const { port, secret, child } = shared.atPort;
    const requests = attempts(port, secret);
    const { uid, answers } = asAnotherUser({ port, socket: null, pid: child.pid, requests });
    assert.notEqual(uid, process.getuid());
    answers.forEach((answer, i) => {
      const what = requests[i].method + " " + requests[i].target + (requests[i].cookie ? " with a cookie" : "");
      assert.equal(answer.status, 403, what);
      assertNothingOf(Buffer.from(answer.body, "base64"), shared.files, what);
    });
  });

  it("cannot connect to the socket, with the secret or without", { skip }, () => {
    const { secret, child } = shared.onSocket;
    const requests = [...attempts(8765, secret), { method: "GET", target: "/run.xtc?token=" + secret }];
    const { answers } = asAnotherUser({ port: null, socket: shared.socketPath, pid: child.pid, requests });
    answers.forEach((answer, i) => assert.deepEqual(answer, { error: "Permission denied" }, requests[i].target));
  });

  it("finds no secret in the servers' processes", { skip }, () => {
    for (const view of [shared.atPort, shared.onSocket]) {
      const { proc } = asAnotherUser({ port: null, socket: null, pid: view.child.pid, requests: [] });
      assert.ok(!proc.cmdline.text.includes(view.secret));
      assert.ok(proc.environ.error || !proc.environ.text.includes(view.secret));
    }
  });
});
