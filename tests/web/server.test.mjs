// beadcast-view as a server: the files it hands out and those it refuses, where it listens, how
// it starts on outputs it cannot serve, and how it stops.

import assert from "node:assert/strict";
import { cpSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { describe, it, before, after } from "node:test";

import { SOURCE, VIEW, convertedSeries, runView, startView, stopView, temporaryFolder } from "./support.mjs";

// A raw request: the path goes out exactly as written, dot segments and escapes included.
function request(port, target, { method = "GET", host = "127.0.0.1:" + port } = {}) {
  return new Promise((resolve, reject) => {
    const sent = http.request({ host: "127.0.0.1", port, path: target, method, headers: { Host: host } },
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

// The local addresses the kernel lists for listening TCP sockets on this port.
function listeningAddresses(port) {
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
      if (fields.length < 4 || fields[3] !== "0A") continue; // 0A: listening
      const [address, hexPort] = fields[1].split(":");
      if (parseInt(hexPort, 16) === port) found.push(address);
    }
  }
  return found;
}

describe("serving a run", () => {
  const shared = {};
  const cleanups = [];
  before(async () => {
    const folder = temporaryFolder({ after: (cleanup) => cleanups.push(cleanup) });
    shared.folder = folder;
    shared.series = convertedSeries(folder, "bilayer", { frames: 2, beads: 40 });
    // Files beside the run that must stay out of reach.
    writeFileSync(path.join(folder, "secret.txt"), "not for the browser\n");
    shared.view = await startView(shared.series.base);
    cleanups.push(() => stopView(shared.view));
  });
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });

  it("prints the address to open, the ssh -L line for another computer and how to stop", () => {
    const { out } = shared.view.printed;
    const port = shared.view.port;
    assert.ok(port > 0);
    assert.match(out, new RegExp("^beadcast-view: showing .*bilayer\\.gro and .*bilayer\\.xtc at http://127\\.0\\.0\\.1:" +
                                 port + "/\n"));
    assert.match(out, new RegExp("\nFrom another computer: ssh -N -L " + port + ":127\\.0\\.0\\.1:" + port + " \\S+@\\S+, " +
                                 "then open http://127\\.0\\.0\\.1:" + port + "/ there\n"));
    assert.match(out, /\nCtrl-C stops it\.\n/);
  });

  it("serves the page, NGL and the run's two files as they are", async () => {
    const port = shared.view.port;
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
      const response = await request(port, target);
      assert.equal(response.status, 200, target);
      assert.match(response.headers["content-type"], type, target);
      assert.ok(response.body.equals(readFileSync(file)), target + " is not " + file);
      const head = await request(port, target, { method: "HEAD" });
      assert.equal(head.status, 200, "HEAD " + target);
      assert.equal(head.body.length, 0);
      assert.equal(head.headers["content-length"], String(readFileSync(file).length));
    }
  });

  it("refuses every other path: folders, other files, .. and escapes", async () => {
    const port = shared.view.port;
    const targets = ["/secret.txt", "/bilayer.gro", "/run.gro/", "//run.gro", "/./run.gro", "/../secret.txt",
                     "/web/../run.gro", "/%2e%2e/secret.txt", "/run%2egro", "/..%2fsecret.txt", "/web/",
                     "/node_modules/", "/node_modules/ngl/dist/ngl.js", "/viewers/", "/tmp/", "/etc/passwd",
                     "/package.json", "/favicon.ico", "/index.html/..", "/.."];
    for (const target of targets) {
      const response = await request(port, target);
      assert.equal(response.status, 404, target);
      assert.ok(!response.body.includes("not for the browser"), target);
      assert.ok(!/<title>Directory listing/i.test(response.body.toString()), target);
    }
  });

  it("only reads: methods that write are refused and change nothing", async () => {
    const port = shared.view.port;
    const before = readFileSync(shared.series.base + ".gro");
    for (const method of ["POST", "PUT", "DELETE", "PATCH"]) {
      const response = await request(port, "/run.gro", { method });
      assert.equal(response.status, 405, method);
    }
    assert.ok(readFileSync(shared.series.base + ".gro").equals(before));
  });

  it("answers only to its loopback names, not to a page that had its own name point here", async () => {
    const port = shared.view.port;
    for (const host of ["localhost:" + port, "127.0.0.1:" + port, "localhost:8080"]) {
      assert.equal((await request(port, "/run.gro", { host })).status, 200, host);
    }
    for (const host of ["attacker.example:" + port, "example.org", "127.0.0.1.example.org:" + port]) {
      assert.equal((await request(port, "/run.gro", { host })).status, 403, host);
    }
  });

  it("listens on 127.0.0.1 alone", async () => {
    const port = shared.view.port;
    // 0100007F is 127.0.0.1 in the kernel's byte order.
    assert.deepEqual(listeningAddresses(port), ["0100007F"]);
    assert.equal(await connects("127.0.0.1", port), true);
    // Another loopback address reaches a server bound to all addresses, but not this one.
    assert.equal(await connects("127.0.0.2", port), false);
  });
});

describe("starting and stopping", () => {
  const cleanups = [];
  const hooks = { after: (cleanup) => cleanups.push(cleanup) };
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });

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
      assert.equal((await request(view.port, "/run.gro")).status, 200);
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
      const served = await request(view.port, "/run.xtc");
      await stopView(view);
      assert.equal(served.status, 200, name);
      assert.ok(served.body.equals(readFileSync(base + ".xtc")), name);
    }
  });

  it("gives the run's two files their own names, escaped, for the page to name what it saves", async () => {
    const folder = temporaryFolder(hooks);
    const cases = [["run7", "run7"], ['run 7; "ü"', "run%207%3B%20%22%C3%BC%22"]];
    for (const [name, escaped] of cases) {
      const { base } = convertedSeries(folder, name, { frames: 1, beads: 20 });
      const view = await startView(base + ".gro");
      const served = await Promise.all(["/run.gro", "/run.xtc", "/"].map((target) => request(view.port, target)));
      await stopView(view);
      assert.equal(served[0].headers["content-disposition"], "inline; filename*=UTF-8''" + escaped + ".gro", name);
      assert.equal(served[1].headers["content-disposition"], "inline; filename*=UTF-8''" + escaped + ".xtc", name);
      assert.equal(served[2].headers["content-disposition"], undefined, name);
    }
  });

  it("--port takes the port asked for", async () => {
    const folder = temporaryFolder(hooks);
    const { base } = convertedSeries(folder, "run", { frames: 1, beads: 20 });
    // A port that was free a moment ago.
    const free = await new Promise((resolve) => {
      const probe = net.createServer().listen(0, "127.0.0.1", () => {
        const { port } = probe.address();
        probe.close(() => resolve(port));
      });
    });
    const view = await startView(base, ["--port", String(free)]);
    cleanups.push(() => stopView(view));
    assert.equal(view.port, free);
    // A second server on the same port says so instead of starting.
    const second = await runView([base, "--port", String(free)]);
    assert.equal(second.status, 1);
    assert.match(second.err, new RegExp("^beadcast-view: cannot listen on 127\\.0\\.0\\.1 port " + free + ": "));
  });
});
