// Shared pieces of the browser tests: a converted series, what it must show (read without NGL),
// beadcast-view serving it, and the browser driven by puppeteer-core: headless Chromium, or Firefox
// where BEADCAST_BROWSER is firefox.

import { execFileSync, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const BEADCAST = process.env.BEADCAST || "beadcast";
export const MAKE_SCENES = process.env.BEADCAST_MAKE_SCENES || "beadcast-make-scenes";
export const VIEW = process.env.BEADCAST_VIEW || path.join(SOURCE, "viewers", "beadcast-view");
export const CHROMIUM = process.env.BEADCAST_CHROMIUM || onPath("chromium");
export const FIREFOX = process.env.BEADCAST_FIREFOX || onPath("firefox-esr");
const XVFB = process.env.BEADCAST_XVFB || onPath("Xvfb");
export const BROWSER = process.env.BEADCAST_BROWSER || "chromium";
if (BROWSER !== "chromium" && BROWSER !== "firefox") {
  throw new Error("BEADCAST_BROWSER is " + BROWSER + ": the tests drive chromium or firefox");
}
const DEBIAN_PYTHON = "/usr/bin/python3";
// How long a browser or its X server may take to start on a machine busy with other tests.
const LAUNCH_TIMEOUT_MS = 120000;

function onPath(program) {
  for (const folder of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(folder || ".", program);
    if (existsSync(candidate)) return candidate;
  }
  return program;
}

// puppeteer-core is installed with the page's packages (npm ci in viewers/web); it drives the
// Chromium or the Firefox of the machine and never fetches a browser of its own.
const requireFromPage = createRequire(path.join(SOURCE, "viewers", "web", "package.json"));
export function puppeteer() {
  try {
    return requireFromPage("puppeteer-core");
  } catch {
    throw new Error("puppeteer-core is not installed in viewers/web: run npm ci there (./dev.sh test does)");
  }
}

export function temporaryFolder(t) {
  const folder = mkdtempSync(path.join(tmpdir(), "beadcast-web-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// A series written by the scene generator and converted under the base name given. Returns what
// the page must show: the residue number of every bead from the structure file's fixed columns,
// colors.inc's RGB for each type and every frame as MDAnalysis reads the trajectory.
export function convertedSeries(folder, base, { frames = 3, beads = 130, box = "30,30,50", seed = 4 } = {}) {
  execFileSync(MAKE_SCENES, ["--dir", folder, "--id", "13", "--first", "1", "--last", String(frames),
                             "--jump", "1", "--beads", String(beads), "--box", box, "--seed", String(seed)]);
  return converted(folder, base, ["-id", "13", "-b", "1", "-e", String(frames), "-j", "1"]);
}

// The example series of examples/, converted as ./dev.sh run converts it; returns as above.
export function convertedExample(folder, base) {
  const examples = path.join(SOURCE, "examples");
  for (const name of readdirSync(examples).filter((name) => name.endsWith(".pov"))) {
    copyFileSync(path.join(examples, name), path.join(folder, name));
  }
  return converted(folder, base, ["-id", "1001", "-b", "1", "-e", "4", "-j", "1000"]);
}

function converted(folder, base, words) {
  execFileSync(BEADCAST, ["-o", base, ...words], { cwd: folder, stdio: ["ignore", "ignore", "inherit"] });
  const gro = readFileSync(path.join(folder, base + ".gro"), "latin1").split("\n");
  const count = Number(gro[1]);
  const resnos = gro.slice(2, 2 + count).map((line) => Number(line.slice(0, 5)));
  const reference = JSON.parse(execFileSync(DEBIAN_PYTHON, [path.join(SOURCE, "tests", "web", "reference.py"),
                                                            path.join(folder, base + ".xtc")],
                                            { stdio: ["ignore", "pipe", "pipe"], maxBuffer: 1 << 28 }).toString());
  return { base: path.join(folder, base), resnos, ...reference };
}

// How the page tests reach beadcast-view: "port" (its own port on 127.0.0.1), or "socket" (a Unix
// socket, reached through a port that forwards to it, as ssh -L does).
export const THROUGH = process.env.BEADCAST_VIEW_THROUGH || "port";

const AT_PORT = / at (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([A-Za-z0-9_-]+))\n/;
const ON_SOCKET = / on the socket (.+)\n.* ssh -N -L (\d+):(\S+) .*, then open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([A-Za-z0-9_-]+)) there\n/;

// beadcast-view BASE ARGS... as a user starts it. Resolves once it has printed its start, with the
// process, everything it printed so far, the address to open (its secret included), its port and
// its secret; rejects when it ends first. Where neither --port nor --socket is given and through is
// "socket", it serves on a socket in a folder of its own, and the address is that of a port on
// 127.0.0.1 that forwards to the socket, as the ssh -L line it prints would.
export function startView(base, args = [], { program = VIEW, timeoutMs = 60000, through = THROUGH } = {}) {
  let folder = null;
  if (through === "socket" && !args.includes("--port") && !args.includes("--socket")) {
    folder = mkdtempSync(path.join(tmpdir(), "beadcast-view-"));
    args = [...args, "--socket", path.join(folder, "view.sock")];
  }
  const removeFolder = () => folder && rmSync(folder, { recursive: true, force: true });
  return new Promise((resolve, reject) => {
    const child = spawn(program, [base, ...args], { stdio: ["ignore", "pipe", "pipe"] });
    const printed = { out: "", err: "" };
    const fail = (error) => {
      removeFolder();
      reject(error);
    };
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      fail(new Error("beadcast-view printed no address in time:\n" + printed.out + printed.err));
    }, timeoutMs);
    let started = false;
    child.stdout.on("data", (data) => {
      printed.out += data;
      // The last line of the start says how to stop.
      if (started || !printed.out.includes("\nCtrl-C stops it.\n")) return;
      const atPort = printed.out.match(AT_PORT);
      const onSocket = printed.out.match(ON_SOCKET);
      if (!atPort && !onSocket) return;
      started = true;
      clearTimeout(timer);
      if (atPort) {
        resolve({ child, printed, url: atPort[1], port: Number(atPort[2]), secret: atPort[3], removeFolder });
        return;
      }
      const socketPath = onSocket[1];
      forwarder(socketPath).then(({ server, port }) => {
        resolve({ child, printed, url: "http://127.0.0.1:" + port + "/?token=" + onSocket[6], port,
                  secret: onSocket[6], socket: socketPath, forwarder: server, removeFolder });
      }, (error) => {
        child.kill("SIGKILL");
        fail(error);
      });
    });
    child.stderr.on("data", (data) => (printed.err += data));
    child.on("exit", (status) => {
      clearTimeout(timer);
      fail(Object.assign(new Error("beadcast-view ended with " + status + ":\n" + printed.out + printed.err),
                         { status, printed }));
    });
  });
}

// A port on 127.0.0.1 that hands every connection on to the Unix socket at socketPath, as
// ssh -N -L PORT:PATH does on a laptop.
function forwarder(socketPath) {
  return new Promise((resolve, reject) => {
    const server = net.createServer((client) => {
      const upstream = net.connect(socketPath);
      client.pipe(upstream);
      upstream.pipe(client);
      client.on("error", () => upstream.destroy());
      upstream.on("error", () => client.destroy());
    });
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => resolve({ server, port: server.address().port }));
  });
}

// Runs beadcast-view to its end; returns its exit status and what it printed.
export function runView(args, { program = VIEW, timeoutMs = 60000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("beadcast-view did not stop by itself:\n" + out + err));
    }, timeoutMs);
    child.stdout.on("data", (data) => (out += data));
    child.stderr.on("data", (data) => (err += data));
    child.on("exit", (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, out, err });
    });
  });
}

// Stops a running beadcast-view with a signal, as Ctrl-C does; resolves with its exit status. A
// view that has ended already gives its status again.
export async function stopView(view, signal = "SIGINT") {
  if (view.forwarder) {
    view.forwarder.close();
    view.forwarder.unref();
    view.forwarder = null;
  }
  const stopped = await new Promise((resolve) => {
    if (view.child.exitCode !== null || view.child.signalCode !== null) {
      resolve({ status: view.child.exitCode, signal: view.child.signalCode });
      return;
    }
    const timer = setTimeout(() => view.child.kill("SIGKILL"), 30000);
    view.child.removeAllListeners("exit");
    view.child.on("exit", (status, killedBy) => {
      clearTimeout(timer);
      resolve({ status, signal: killedBy });
    });
    view.child.kill(signal);
  });
  view.removeFolder();
  return stopped;
}

// The browser with software WebGL, or with WebGL switched off, and nothing that reaches out of the
// machine, in a profile of its own.
export async function launchBrowser(t, { webgl = true } = {}) {
  const profile = temporaryFolder(t);
  if (BROWSER === "firefox") return launchFirefox(t, profile, { webgl });
  const args = ["--enable-unsafe-swiftshader", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--user-data-dir=" + profile];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  if (!webgl) args.push("--disable-3d-apis");
  // Chromium saves a download whose name is not ASCII as "download" unless its locale is UTF-8,
  // and a fresh machine or container may set no locale at all.
  const env = { ...process.env, LC_ALL: "C.UTF-8" };
  const browser = await puppeteer().launch({ executablePath: CHROMIUM, headless: true, args, env,
                                             protocolTimeout: 120000, timeout: LAUNCH_TIMEOUT_MS });
  t.after(() => browser.close());
  return browser;
}

// Firefox through WebDriver BiDi. Headless, it has no software WebGL: it draws on an X display of
// its own (Xvfb), with Mesa's llvmpipe. Downloads go to a folder of their own without a question.
async function launchFirefox(t, profile, { webgl }) {
  const display = await startXvfb(t);
  const saved = temporaryFolder(t);
  const browser = await puppeteer().launch({
    browser: "firefox", executablePath: FIREFOX, headless: false, userDataDir: profile, protocolTimeout: 120000,
    timeout: LAUNCH_TIMEOUT_MS, env: { ...process.env, ...display },
    extraPrefsFirefox: {
      "webgl.disabled": !webgl,
      "browser.download.folderList": 2,
      "browser.download.dir": saved,
      "browser.download.useDownloadDir": true,
      "browser.download.always_ask_before_handling_new_types": false,
      "browser.download.alwaysOpenPanel": false,
      "browser.download.start_downloads_in_tmp_dir": false,
    },
  });
  t.after(() => browser.close());
  return browser;
}

// An X display for one browser: Xvfb's screen of 1280 × 1024 at 24 bits, reached by no TCP port,
// open only to the holder of a cookie of its own. Xvfb picks the number of a free display itself
// (-displayfd) and tells it once it takes connections, trying the next number where any of its
// sockets is taken: xvfb-run -a, which looks at the lock files alone, once left a Firefox among
// tests side by side with a display it could not open. Resolves with DISPLAY and XAUTHORITY for
// the browser; the cleanup stops the server.
async function startXvfb(t, { tries = 5 } = {}) {
  const folder = temporaryFolder(t);
  const authority = path.join(folder, "Xauthority");
  const cookie = randomBytes(16);
  // The server takes every cookie of the file whatever display it names; the client looks for
  // its display's number, known once the server has chosen it.
  writeFileSync(authority, xauthority("0", cookie), { mode: 0o600 });
  for (let attempt = 1; ; ++attempt) {
    try {
      const { server, number } = await startedXvfb(authority);
      t.after(() => stopProcess(server));
      writeFileSync(authority, xauthority(number, cookie), { mode: 0o600 });
      return { DISPLAY: ":" + number, XAUTHORITY: authority };
    } catch (error) {
      // An Xvfb that ends before it takes connections (a display taken from under it) starts
      // again, and chooses again.
      if (attempt === tries) throw error;
    }
  }
}

function startedXvfb(authority) {
  return new Promise((resolve, reject) => {
    const server = spawn(XVFB, ["-displayfd", "3", "-auth", authority, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                         { stdio: ["ignore", "ignore", "pipe", "pipe"] });
    let said = "";
    let number = "";
    server.stdio[2].on("data", (data) => (said += data));
    const timer = setTimeout(() => {
      server.kill("SIGKILL");
      reject(new Error("Xvfb gave no display in " + LAUNCH_TIMEOUT_MS / 1000 + " s:\n" + said));
    }, LAUNCH_TIMEOUT_MS);
    server.stdio[3].on("data", (data) => {
      number += data;
      if (!number.endsWith("\n")) return;
      clearTimeout(timer);
      server.removeAllListeners("exit");
      resolve({ server, number: number.trim() });
    });
    server.on("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    server.on("exit", (status, signal) => {
      clearTimeout(timer);
      reject(new Error("Xvfb ended with " + (signal || status) + " before it gave a display:\n" + said));
    });
  });
}

// An Xauthority file of one MIT-MAGIC-COOKIE-1 for display number on any host (family
// FamilyWild): each field a 16-bit big-endian length and its bytes.
function xauthority(number, cookie) {
  const field = (bytes) => {
    const length = Buffer.alloc(2);
    length.writeUInt16BE(bytes.length);
    return [length, Buffer.from(bytes)];
  };
  return Buffer.concat([Buffer.from([0xff, 0xff]), ...field(""), ...field(number), ...field("MIT-MAGIC-COOKIE-1"),
                        ...field(cookie)]);
}

// Stops a process the tests started: SIGTERM, then SIGKILL where it has not ended in 30 s;
// resolves once it has ended.
function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
    child.on("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill("SIGTERM");
  });
}

// Opens the page and waits until it has loaded the run; page errors and failed loads are kept.
export async function openView(browser, url, { width = 800, height = 560 } = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push("page error: " + error.message));
  page.on("requestfailed", (request) => problems.push("request failed: " + request.url()));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push("HTTP " + response.status() + ": " + response.url());
  });
  // Every wait of the page's (a selector, a function, a navigation) bounded, as generously as a
  // machine busy with the other tests needs.
  page.setDefaultTimeout(90000);
  await page.setViewport({ width, height });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state, { timeout: 90000 });
  const state = await page.evaluate(() => [document.body.dataset.state, document.getElementById("status").textContent]);
  if (state[0] !== "ready") throw new Error("the page did not load the run: " + state[1]);
  return { page, problems };
}

// Lets the page draw what changed: two animation frames.
export function drawn(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// What NGL draws for each bead type, read from the sphere buffers that go to the GPU: whether
// they are drawn, and each sphere's position (Angstrom), colour and radius, in buffer order.
export function spheres(page) {
  return page.evaluate(() => {
    const view = window.beadcastView;
    return [...view.representations.entries()].map(([resno, representation]) => {
      const result = { resno, drawn: representation.visible, positions: [], colours: [], radii: [] };
      for (const buffer of representation.repr.bufferList) {
        result.drawn = result.drawn && buffer.visible && buffer.group.visible;
        const attributes = buffer.geometry.attributes;
        const vertices = attributes.position.array.length / 3;
        const perSphere = vertices / buffer.size; // an impostor is a quad: its vertices repeat the values
        for (let sphere = 0; sphere < buffer.size; ++sphere) {
          const v = sphere * perSphere;
          result.positions.push(Array.from(attributes.position.array.slice(3 * v, 3 * v + 3)));
          result.colours.push(Array.from(attributes.color.array.slice(3 * v, 3 * v + 3)));
          result.radii.push(attributes.radius.array[v]);
        }
      }
      return result;
    });
  });
}

// The pixels of a screenshot of one element as rows of [r, g, b], decoded by the browser in a
// page of its own.
export async function screenshotPixels(browser, page, selector = "#viewport") {
  const png = await (await page.$(selector)).screenshot({ encoding: "base64" });
  const { width, height, rgb } = await decodePng(browser, Buffer.from(png, "base64"));
  const rows = [];
  for (let y = 0; y < height; ++y) {
    const row = [];
    for (let x = 0; x < width; ++x) {
      const i = 3 * (y * width + x);
      row.push([rgb[i], rgb[i + 1], rgb[i + 2]]);
    }
    rows.push(row);
  }
  return rows;
}

// A PNG (its bytes) decoded by the browser in a page of its own: its size and its pixels, three
// bytes each, row by row.
export async function decodePng(browser, bytes) {
  const decoder = await browser.newPage();
  try {
    const { width, height, data } = await decoder.evaluate(async (png) => {
      const image = new Image();
      image.src = "data:image/png;base64," + png;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      const rgba = context.getImageData(0, 0, image.width, image.height).data;
      const rgb = new Uint8Array((rgba.length / 4) * 3);
      for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
      }
      // Base64 in pieces: one call with every byte as an argument would overflow the stack.
      let text = "";
      for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
      return { width: image.width, height: image.height, data: btoa(text) };
    }, Buffer.from(bytes).toString("base64"));
    return { width, height, rgb: Buffer.from(data, "base64") };
  } finally {
    await decoder.close();
  }
}

// The browser's downloads, kept in a folder of their own: next() resolves with the next download
// that completes, its name as it was saved and its bytes, and rejects where a download failed or
// none completes in time. Each is read and taken away when the browser says it has ended, so that
// nothing touches the folder once the test has it.
export async function downloads(t, browser) {
  const done = [];
  const waiting = [];
  const deliver = (result) => {
    if (waiting.length) waiting.shift()(result);
    else done.push(result);
  };
  if (BROWSER === "firefox") watchFirefoxDownloads(t, browser, deliver);
  else await watchChromiumDownloads(t, browser, deliver);
  const settle = (result) => (result.error ? Promise.reject(result.error) : Promise.resolve(result));
  return {
    next({ timeoutMs = 120000 } = {}) {
      if (done.length) return settle(done.shift());
      return new Promise((resolve, reject) => {
        const take = (result) => {
          clearTimeout(timer);
          settle(result).then(resolve, reject);
        };
        const timer = setTimeout(() => {
          waiting.splice(waiting.indexOf(take), 1);
          reject(new Error("no download completed in " + timeoutMs / 1000 + " s"));
        }, timeoutMs);
        waiting.push(take);
      });
    },
  };
}

// The bytes of a completed download, taken out of the folder; or the error, for next() to give.
function takeDownload(name, file) {
  try {
    const bytes = readFileSync(file);
    rmSync(file);
    return { name, bytes };
  } catch (error) {
    return { name, error: new Error("the download of " + name + " ended, but " + error.message) };
  }
}

async function watchChromiumDownloads(t, browser, deliver) {
  const folder = temporaryFolder(t);
  const session = await browser.target().createCDPSession();
  const started = new Map(); // guid -> the name the page gave
  session.on("Browser.downloadWillBegin", (event) => started.set(event.guid, event.suggestedFilename));
  session.on("Browser.downloadProgress", (event) => {
    if (event.state !== "completed" && event.state !== "canceled") return;
    const name = started.get(event.guid);
    started.delete(event.guid);
    deliver(event.state === "completed" ? takeDownload(name, path.join(folder, event.guid))
                                        : { name, error: new Error("the download of " + name + " was canceled") });
  });
  // Each download is saved under its guid, so that two of one name never meet.
  await session.send("Browser.setDownloadBehavior", { behavior: "allowAndName", downloadPath: folder,
                                                      eventsEnabled: true });
  // Detached first, so that no event comes in while the folder is removed.
  t.after(() => session.detach().catch(() => {}));
}

// Firefox says through WebDriver BiDi when a download has ended (browsingContext.downloadEnd, which
// puppeteer subscribes to with the rest of the module): once its file stands renamed into place
// under the name it has on disk. Firefox adds " (1)" to a name already there, so each file is taken
// away once read, for the next download of that name to bear it as the page gave it.
function watchFirefoxDownloads(t, browser, deliver) {
  const connection = browser.connection;
  const ended = (event) => {
    if (event.status !== "complete") {
      deliver({ error: new Error("a download of " + event.url + " was canceled") });
      return;
    }
    deliver(takeDownload(path.basename(event.filepath), event.filepath));
  };
  connection.on("browsingContext.downloadEnd", ended);
  t.after(() => connection.off("browsingContext.downloadEnd", ended));
}
