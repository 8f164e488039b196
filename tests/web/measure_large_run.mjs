// How long beadcast-view's page takes on a large run in headless Chromium, as docs/viewing.md quotes it:
// a bilayer of 100,000 beads over 20 frames is written, converted and opened; the time from the
// page's request to the run shown with its profile drawn, then the time to save the picture and
// to record the movie, and their sizes. The example of examples/ is opened in the same run, so
// that the times can be read against each other on a busy machine. It measures; it checks nothing.
//
//   node tests/web/measure_large_run.mjs [BEADS [FRAMES]]
// with BEADCAST and BEADCAST_MAKE_SCENES naming the programs, as for the tests.

import { execFileSync } from "node:child_process";
import { copyFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { BEADCAST, MAKE_SCENES, SOURCE, downloads, launchBrowser, startView, stopView,
         temporaryFolder } from "./support.mjs";

// A program named by a path runs in the run's folder: the path is taken from here.
const program = (name) => (name.includes("/") ? path.resolve(name) : name);
const beads = Number(process.argv[2] || 100000);
const frames = Number(process.argv[3] || 20);
const cleanups = [];
const hooks = { after: (cleanup) => cleanups.push(cleanup) };

// The time from the page's request to the run shown and its profile drawn.
async function open(browser, base) {
  const view = await startView(base);
  hooks.after(() => stopView(view));
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 720 });
  const start = Date.now();
  await page.goto(view.url);
  await page.waitForFunction(() => document.body.dataset.state &&
                             document.querySelectorAll("#profile-plot polyline").length > 0, { timeout: 120000 });
  return { page, seconds: (Date.now() - start) / 1000 };
}

try {
  const folder = temporaryFolder(hooks);
  // The bilayer at DPD's density of 3 beads per unit volume.
  const edge = Math.cbrt(beads / 3);
  const box = [edge, edge, edge].map((value) => value.toFixed(2)).join(",");
  execFileSync(program(MAKE_SCENES), ["--dir", folder, "--id", "5", "--first", "1", "--last", String(frames), "--jump", "1",
                             "--beads", String(beads), "--box", box, "--system", "bilayer", "--seed", "3"]);
  execFileSync(program(BEADCAST), ["-o", "large", "-id", "5", "-b", "1", "-e", String(frames), "-j", "1"],
               { cwd: folder, stdio: "ignore" });
  const examples = path.join(SOURCE, "examples");
  for (const name of readdirSync(examples).filter((name) => name.endsWith(".pov"))) {
    copyFileSync(path.join(examples, name), path.join(folder, name));
  }
  execFileSync(program(BEADCAST), ["-o", "example", "-id", "1001", "-b", "1", "-e", "4", "-j", "1000"],
               { cwd: folder, stdio: "ignore" });

  const browser = await launchBrowser(hooks);
  const saved = await downloads(hooks, browser);
  const example = await open(browser, path.join(folder, "example"));
  await example.page.close();
  const large = await open(browser, path.join(folder, "large"));
  const status = await large.page.$eval("#status", (element) => element.textContent);

  let start = Date.now();
  await large.page.click("#save-picture");
  const picture = await saved.next();
  const pictureSeconds = (Date.now() - start) / 1000;

  start = Date.now();
  await large.page.click("#record-movie");
  const movie = await saved.next({ timeoutMs: 600000 });
  const movieSeconds = (Date.now() - start) / 1000;

  // The time between the movie's frames, as ffprobe reads them.
  writeFileSync(path.join(folder, "large.webm"), movie.bytes);
  const times = JSON.parse(execFileSync(process.env.BEADCAST_FFPROBE || "ffprobe",
                                        ["-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time:stream=codec_name,width,height",
                                         "-of", "json", path.join(folder, "large.webm")]));
  const steps = times.frames.slice(1).map((frame, i) => Number(frame.pts_time) - Number(times.frames[i].pts_time));
  const stream = times.streams[0];

  console.log("large run: " + status + " (box " + box + ")");
  console.log("open, profile drawn: " + large.seconds.toFixed(1) + " s; the example of examples/: " +
              example.seconds.toFixed(1) + " s, " + (large.seconds / example.seconds).toFixed(1) + " times as long");
  console.log("picture " + picture.name + ": " + pictureSeconds.toFixed(1) + " s, " + (picture.bytes.length / 1e6).toFixed(1) + " MB");
  console.log("movie " + movie.name + ": " + movieSeconds.toFixed(1) + " s to record " + frames + " frames (" +
              (frames / 10).toFixed(1) + " s of movie), " + (movie.bytes.length / 1e6).toFixed(2) + " MB");
  console.log("  " + stream.codec_name + ", " + stream.width + " × " + stream.height + ", " + times.frames.length +
              " video frames, " + Math.min(...steps).toFixed(3) + " to " + Math.max(...steps).toFixed(3) + " s apart");
} finally {
  for (const cleanup of cleanups.reverse()) await cleanup();
}
