// What a user takes away from beadcast-view's page, in Chromium or Firefox: the density profile of
// each type and its CSV, the picture and the movie, each as the browser downloads it. The main
// series is one of known profile, written here: a slab of Red beads that moves along z from frame
// to frame and crosses the box's edge, in Blue solvent, with a few Green beads anywhere. A random
// series of all 13 types in a box of whole units puts many beads exactly on the bins' edges. The
// profile is held to MDAnalysis's reading of the trajectory, binned exactly (profile_reference.py);
// the movie to ffprobe and ffmpeg's reading of it.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it, before, after } from "node:test";

import { BEADCAST, SOURCE, convertedSeries, decodePng, downloads, drawn, launchBrowser, openView, startView, stopView,
         temporaryFolder } from "./support.mjs";

const DEBIAN_PYTHON = "/usr/bin/python3";
const FFPROBE = process.env.BEADCAST_FFPROBE || "ffprobe";
const FFMPEG = process.env.BEADCAST_FFMPEG || "ffmpeg";

// The run's name has a blank and a letter beyond ASCII, as a user's may: every saved file bears it.
const RUN = "slab ü";
const BOX = [10, 8, 25];
const FRAMES = 8;
const BINS = 100;
const SLAB_BINS = 10; // 2.5 units of z
const COUNTS = { Red: 500, Green: 40, Blue: 1200 };
const RESNO = { Red: 1, Green: 4, Blue: 5 };
// The legend's names of the 13 types, residue numbers 1 to 13.
const COLOUR_WORDS = ["Red", "Orange", "Yellow", "Green", "Blue", "BlueViolet", "Violet", "Cyan", "Magenta",
                      "Gray05", "Gray10", "Gray15", "any other word"];
// The page's background, on which the view draws its beads.
const BACKGROUND = [184, 194, 209];

// The first bin of the slab in frame f (from 0): 23 bins on each frame, through the box's edge
// from frame 4 on.
const slabStart = (frame) => 5 + 23 * frame;

// A small generator of numbers in [0, 1), the same on every machine.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Writes frame f of the series as a POV-Ray scene of the layout beadcast reads, and returns the
// bins of z the Red beads are in. Every coordinate lies well inside a bin of each axis (a fifth of
// a bin from its edges at least), so that no rounding on the way decides its bin. Red beads past
// the box's edge are written there, and a tenth of the solvent a whole box away along one axis,
// below or above, for the page to wrap into the box.
function writeScene(folder, frame) {
  const next = random(1000 + frame);
  const within = (bin, axis) => (bin + 0.2 + 0.6 * next()) * (BOX[axis] / BINS);
  const anyBin = () => Math.floor(next() * BINS);
  const slab = new Set();
  const lines = [];
  const bead = (word, position) =>
    lines.push("sphere { < " + position.map((value) => value.toFixed(4)).join(", ") + " > 0.35 texture { pigment {color " +
               word + "} } }");
  for (let i = 0; i < COUNTS.Red; ++i) {
    const bin = slabStart(frame) + Math.floor(next() * SLAB_BINS); // unwrapped: may pass 99
    slab.add(bin % BINS);
    bead("Red", [within(anyBin(), 0), within(anyBin(), 1), within(bin, 2)]);
  }
  for (let i = 0; i < COUNTS.Green; ++i) bead("Green", [within(anyBin(), 0), within(anyBin(), 1), within(anyBin(), 2)]);
  for (let i = 0; i < COUNTS.Blue; ++i) {
    let z;
    do z = anyBin(); while (slab.has(z));
    const position = [within(anyBin(), 0), within(anyBin(), 1), within(z, 2)];
    if (i % 10 === 0) position[i % 3] += (i % 20 === 0 ? -1 : 1) * BOX[i % 3];
    bead("Blue", position);
  }
  const header = Array.from({ length: 18 }, (_, line) => "// a slab in its solvent, frame " + (frame + 1) + ", line " + (line + 1));
  const box = "box { <0,0,0> , < " + BOX.map((edge) => edge.toFixed(5)).join(", ") + " > pigment { rgbt 1 } }";
  const text = [...header, box, "object { BoxEdges }", "// one sphere per bead", "// colour names the bead type",
                ...lines, "}", ""].join("\n");
  writeFileSync(path.join(folder, "tarsel.31.con." + (frame + 1) + "000.pov"), text);
  return slab;
}

// The profile of every frame of a converted run, as MDAnalysis reads it, and of each stretch
// given ("z:1.5:4.25", under frames[f].stretches).
function referenceProfiles(base, stretches = []) {
  return JSON.parse(execFileSync(DEBIAN_PYTHON, [path.join(SOURCE, "tests", "web", "profile_reference.py"),
                                                 base + ".gro", base + ".xtc", ...stretches],
                                 { stdio: ["ignore", "pipe", "pipe"], maxBuffer: 1 << 26 }).toString()).frames;
}

// The series converted, with the slab's bins and the profile MDAnalysis gives every frame.
function slabSeries(folder) {
  const slabs = Array.from({ length: FRAMES }, (_, frame) => writeScene(folder, frame));
  execFileSync(BEADCAST, ["-o", RUN, "-id", "31", "-b", "1", "-e", String(FRAMES), "-j", "1"],
               { cwd: folder, stdio: ["ignore", "ignore", "inherit"] });
  const base = path.join(folder, RUN);
  return { base, slabs, profiles: referenceProfiles(base) };
}

function fixture(makeSeries, browserOptions = {}) {
  const shared = {};
  const cleanups = [];
  const hooks = { after: (cleanup) => cleanups.push(cleanup) };
  before(async () => {
    const folder = temporaryFolder(hooks);
    shared.series = makeSeries(folder);
    shared.view = await startView(shared.series.base);
    hooks.after(() => stopView(shared.view));
    shared.browser = await launchBrowser(hooks, browserOptions);
    shared.saved = await downloads(hooks, shared.browser);
    Object.assign(shared, await openView(shared.browser, shared.view.url));
    shared.folder = folder;
  });
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });
  return shared;
}

async function showFrame(page, frame) {
  await page.evaluate((n) => {
    const slider = document.getElementById("frame");
    slider.value = String(n);
    slider.dispatchEvent(new Event("input"));
  }, frame);
  await page.waitForFunction((n) => document.getElementById("frame-number").textContent === String(n + 1), {}, frame);
}

async function setType(page, word, on) {
  const box = "#types input[data-resno='" + RESNO[word] + "']";
  if ((await page.$eval(box, (input) => input.checked)) !== on) await page.click(box);
}

async function saveProfile(shared) {
  await shared.page.click("#save-profile");
  const file = await shared.saved.next();
  const rows = file.bytes.toString("utf8").split("\n");
  assert.equal(rows.pop(), "", "the CSV ends with a line end");
  return { name: file.name, header: rows[0].split(","), rows: rows.slice(1).map((row) => row.split(",")) };
}

// The CSV against MDAnalysis's profile of that frame and axis, for the types named in order: of the
// whole box, or of the stretch [from, to] given as the page names it (decimal texts).
function assertProfile(csv, reference, axis, words, label, box = BOX, stretch = null) {
  assert.deepEqual(csv.header, [axis, ...words], label);
  assert.equal(csv.rows.length, BINS, label);
  const [from, to] = stretch ? stretch.map(Number) : [0, box["xyz".indexOf(axis)]];
  const densities = stretch ? reference.stretches[[axis, ...stretch].join(":")] : reference[axis];
  const width = (to - from) / BINS;
  csv.rows.forEach((row, bin) => {
    assert.equal(row.length, 1 + words.length, label + ", bin " + bin);
    assert.equal(row[0], (from + (bin + 0.5) * width).toFixed(4), label + ", centre of bin " + bin);
    words.forEach((word, column) => {
      assert.match(row[1 + column], /^\d+\.\d{4}$/, label);
      const want = densities[String(RESNO[word] || COLOUR_WORDS.indexOf(word) + 1)][bin];
      // 4 decimals: at most half the last digit away, and a rounding of the last.
      if (Math.abs(Number(row[1 + column]) - want) > 0.5e-4 + 1e-9) {
        assert.fail(label + ": " + word + " in bin " + bin + " is " + row[1 + column] + ", MDAnalysis gives " + want);
      }
    });
  });
}

// Drags the mouse across the profile's plot, halfway up, from one fraction of its width to another
// (beyond 0 and 1: past its edges); resolves with the stretch the plot then shows, its two ends as
// the page names them.
async function dragAcross(page, start, end) {
  const area = await (await page.$("#profile-plot .plot-area")).boundingBox();
  const y = area.y + area.height / 2;
  await page.mouse.move(area.x + start * area.width, y);
  await page.mouse.down();
  // Within the window: WebDriver BiDi (Firefox) moves no pointer out of it.
  await page.mouse.move(Math.min(area.x + end * area.width, page.viewport().width - 1), y, { steps: 8 });
  await page.mouse.up();
  return shownStretch(page);
}

const shownStretch = (page) => page.$eval("#profile-plot", (plot) => [plot.dataset.from, plot.dataset.to]);

// The texts of the ticks under the plot, left to right.
const xTicks = (page) => page.$$eval("#profile-plot text", (texts) =>
  texts.filter((text) => text.getAttribute("text-anchor") === "middle" && !text.classList.contains("axis-label"))
    .map((text) => text.textContent));

describe("a slab that moves through its solvent", () => {
  const shared = fixture(slabSeries);

  it("profiles frames and axes as MDAnalysis reads the trajectory, the slab where it was put", async () => {
    const { page, series } = shared;
    const last = FRAMES - 1;
    // z first, as the page opens; the slab of the last frame straddles the box's edge.
    const cases = [[0, "z"], [last, "z"], [4, "z"], [0, "x"], [last, "y"]];
    for (const [frame, axis] of cases) {
      const label = "frame " + (frame + 1) + " along " + axis;
      await showFrame(page, frame);
      await page.click("#profile-axes button[data-axis='" + axis + "']");
      const pressed = await page.$$eval("#profile-axes button", (buttons) =>
        buttons.filter((button) => button.getAttribute("aria-pressed") === "true").map((button) => button.dataset.axis));
      assert.deepEqual(pressed, [axis], label);
      const csv = await saveProfile(shared);
      assert.equal(csv.name, RUN + "-frame" + (frame + 1) + "-density-" + axis + ".csv", label);
      assertProfile(csv, series.profiles[frame], axis, ["Red", "Green", "Blue"], label);
      if (axis === "z") {
        const red = new Set(csv.rows.flatMap((row, bin) => (Number(row[1]) > 0 ? [bin] : [])));
        assert.deepEqual([...red].sort((a, b) => a - b), [...series.slabs[frame]].sort((a, b) => a - b),
                         label + ": the Red beads' bins");
      }
      // Every bead is in a bin, those written outside the box included.
      const edge = BOX["xyz".indexOf(axis)];
      const binVolume = (edge / BINS) * (BOX[0] * BOX[1] * BOX[2]) / edge;
      ["Red", "Green", "Blue"].forEach((word, column) => {
        const beads = csv.rows.reduce((sum, row) => sum + Number(row[1 + column]) * binVolume, 0);
        assert.ok(Math.abs(beads - COUNTS[word]) < 0.5, label + ": " + beads + " " + word + " beads counted");
      });
    }
    await page.click("#profile-axes button[data-axis='z']");
  });

  it("draws one line per type shown in its colour, and a type switched off leaves the plot and the CSV", async () => {
    const { page, series } = shared;
    await showFrame(page, 1);
    const lines = () => page.$$eval("#profile-plot polyline", (found) =>
      found.map((line) => [line.dataset.resno, getComputedStyle(line).stroke, line.getAttribute("points").split(" ").length]));
    assert.deepEqual(await lines(), [["1", "rgb(255, 0, 0)", BINS], ["4", "rgb(0, 255, 0)", BINS], ["5", "rgb(0, 0, 255)", BINS]]);
    const labels = await page.$$eval("#profile-plot text.axis-label", (found) => found.map((text) => text.textContent));
    assert.deepEqual(labels, ["z (scene units)", "beads per unit³"]);
    const cases = [[["Green"], ["Red", "Blue"]], [["Red", "Green"], ["Blue"]], [["Red", "Green", "Blue"], []]];
    for (const [off, left] of cases) {
      const label = "with " + off.join(" and ") + " off";
      for (const word of off) await setType(page, word, false);
      assert.deepEqual((await lines()).map((line) => line[0]), left.map((word) => String(RESNO[word])), label);
      assertProfile(await saveProfile(shared), series.profiles[1], "z", left, label);
      for (const word of off) await setType(page, word, true);
    }
    assert.equal((await lines()).length, 3);
  });

  it("a drag across the plot shows that stretch in 100 bins of its own, saved as shown; a double-click, the whole box", async () => {
    const { page, series } = shared;
    await showFrame(page, 0);
    await page.click("#profile-axes button[data-axis='z']");
    const words = ["Red", "Green", "Blue"];
    const saved = []; // [csv, frame, stretch, label], held to MDAnalysis at the end
    const points = () => page.$$eval("#profile-plot polyline", (lines) => lines.map((line) => line.getAttribute("points").split(" ").length));
    // Around the slab of frame 1 (z from 1.25 to 3.75): the ends rounded to tenths of a unit.
    let stretch = await dragAcross(page, 0.02, 0.2);
    assert.match(stretch[0], /^\d+\.\d$/);
    assert.ok(Math.abs(Number(stretch[0]) - 0.5) <= 0.2 && Math.abs(Number(stretch[1]) - 5) <= 0.2, String(stretch));
    assert.deepEqual(await xTicks(page), [String(Number(stretch[0])), String(Number(((Number(stretch[0]) + Number(stretch[1])) / 2).toPrecision(3))),
                                          String(Number(stretch[1]))]);
    assert.deepEqual(await points(), [BINS, BINS, BINS]);
    let csv = await saveProfile(shared);
    assert.equal(csv.name, RUN + "-frame1-density-z-" + stretch[0] + "to" + stretch[1] + ".csv");
    saved.push([csv, 0, stretch, "frame 1, " + stretch]);
    // The stretch stays from frame to frame; the slab has left it by frame 2.
    await showFrame(page, 1);
    assert.deepEqual(await shownStretch(page), stretch);
    csv = await saveProfile(shared);
    assert.equal(csv.name, RUN + "-frame2-density-z-" + stretch[0] + "to" + stretch[1] + ".csv");
    saved.push([csv, 1, stretch, "frame 2, " + stretch]);
    // Closer still, from right to left: the ends in hundredths, within the stretch shown.
    await showFrame(page, 0);
    const outer = stretch.map(Number);
    stretch = await dragAcross(page, 0.75, 0.3);
    assert.match(stretch[0], /^\d+\.\d\d$/);
    const width = outer[1] - outer[0];
    assert.ok(Math.abs(Number(stretch[0]) - (outer[0] + 0.3 * width)) <= 0.05 &&
              Math.abs(Number(stretch[1]) - (outer[0] + 0.75 * width)) <= 0.05, String(stretch));
    csv = await saveProfile(shared);
    saved.push([csv, 0, stretch, "frame 1, " + stretch]);
    // A click is no drag: the stretch stays.
    const area = await (await page.$("#profile-plot .plot-area")).boundingBox();
    await page.mouse.click(area.x + area.width / 2, area.y + area.height / 2);
    assert.deepEqual(await shownStretch(page), stretch);
    // A double-click shows the whole box again, and the CSV is the whole box's.
    await page.mouse.click(area.x + area.width / 2, area.y + area.height / 2, { count: 2 });
    assert.deepEqual(await shownStretch(page), ["0", "25"]);
    assert.deepEqual(await xTicks(page), ["0", "12.5", "25"]);
    csv = await saveProfile(shared);
    assert.equal(csv.name, RUN + "-frame1-density-z.csv");
    assertProfile(csv, series.profiles[0], "z", words, "the whole box again");
    // A drag out past the plot's edge ends at the box's.
    stretch = await dragAcross(page, 0.6, 1.4);
    assert.equal(stretch[1], "25.0");
    saved.push([await saveProfile(shared), 0, stretch, "to the edge, " + stretch]);
    // Another axis starts on its whole box.
    await page.click("#profile-axes button[data-axis='x']");
    assert.deepEqual(await shownStretch(page), ["0", "10"]);
    await page.click("#profile-axes button[data-axis='z']");
    const reference = referenceProfiles(series.base, saved.map(([, , [from, to]]) => "z:" + from + ":" + to));
    for (const [file, frame, [from, to], label] of saved) {
      assertProfile(file, reference[frame], "z", words, label, BOX, [from, to]);
    }
    // Every Red bead of frame 1 is in the first stretch.
    const binVolume = ((Number(saved[0][2][1]) - Number(saved[0][2][0])) / BINS) * BOX[0] * BOX[1];
    const red = saved[0][0].rows.reduce((sum, row) => sum + Number(row[1]) * binVolume, 0);
    assert.ok(Math.abs(red - COUNTS.Red) < 0.5, red + " Red beads in the stretch");
    assert.deepEqual(shared.problems, []);
  });

  it("follows the player: paused, the profile is the frame's it stopped on", async () => {
    const { page, series } = shared;
    await showFrame(page, 0);
    await page.click("#play");
    await page.waitForFunction(() => Number(document.getElementById("frame-number").textContent) >= 3, { timeout: 60000 });
    await page.click("#pause");
    const frame = Number(await page.$eval("#frame-number", (output) => output.textContent)) - 1;
    assert.equal(await page.$eval("#profile-frame", (output) => output.textContent), String(frame + 1));
    assertProfile(await saveProfile(shared), series.profiles[frame], "z", ["Red", "Green", "Blue"], "paused on " + (frame + 1));
  });

  it("saves the picture of the view as it stands, named after the run and the frame", async () => {
    const { page, browser, saved } = shared;
    const view = await page.$eval("#viewport", (element) => {
      const box = element.getBoundingClientRect();
      return { width: box.width * devicePixelRatio, height: box.height * devicePixelRatio };
    });
    // Bright in the colour's channels, dark in the others: a lit bead of that colour.
    const colours = { Red: [1, 0, 0], Green: [0, 1, 0], Blue: [0, 0, 1] };
    const cases = [{ frame: 2, off: [] }, { frame: 5, off: ["Blue", "Green"] }];
    for (const { frame, off } of cases) {
      const label = "frame " + (frame + 1) + (off.length ? ", " + off.join(" and ") + " off" : "");
      await showFrame(page, frame);
      for (const word of off) await setType(page, word, false);
      await drawn(page);
      await page.click("#save-picture");
      const file = await saved.next();
      for (const word of off) await setType(page, word, true);
      assert.equal(file.name, RUN + "-frame" + (frame + 1) + ".png", label);
      assert.ok(file.bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])), label + ": not a PNG");
      const picture = await decodePng(browser, file.bytes);
      assert.ok(picture.width >= view.width && picture.height >= view.height,
                label + ": " + picture.width + " × " + picture.height + " is smaller than the view's " +
                view.width + " × " + view.height);
      const found = Object.fromEntries(Object.keys(colours).map((word) => [word, 0]));
      let background = 0;
      for (let i = 0; i < picture.rgb.length; i += 3) {
        const pixel = [picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]];
        if (pixel.every((value, c) => Math.abs(value - BACKGROUND[c]) <= 2)) ++background;
        for (const [word, rgb] of Object.entries(colours)) {
          const bright = Math.min(...pixel.filter((_, c) => rgb[c]));
          if (bright > 120 && pixel.every((value, c) => rgb[c] || value < 0.2 * bright)) ++found[word];
        }
      }
      for (const word of Object.keys(colours)) {
        if (off.includes(word)) assert.equal(found[word], 0, label + ": " + word + " pixels");
        else assert.ok(found[word] >= 50, label + ": too few " + word + " pixels: " + found[word]);
      }
      // The beads lie on the page's background, as on the screen.
      assert.ok(background > picture.rgb.length / 3 / 4, label + ": " + background + " pixels of the background");
    }
  });

  it("records the run once, a video frame per trajectory frame at 10 a second, then shows the frame it showed", async () => {
    const { page, saved, folder } = shared;
    await showFrame(page, 3);
    await page.click("#record-movie");
    const during = await page.waitForFunction(() => {
      const said = document.getElementById("recording").textContent;
      return /^Recording frame \d+ of \d+$/.test(said) && [said, document.getElementById("record-movie").textContent,
                                                          document.getElementById("frame").disabled];
    }, { polling: 10 });
    const [said, button, sliderDisabled] = await during.jsonValue();
    assert.match(said, new RegExp("of " + FRAMES + "$"));
    assert.deepEqual([button, sliderDisabled], ["Stop recording", true]);
    const file = await saved.next();
    assert.equal(file.name, RUN + ".webm");
    const movie = path.join(folder, "movie.webm");
    writeFileSync(movie, file.bytes);
    const probe = readMovie(movie);
    assert.ok(["vp8", "vp9", "av1"].includes(probe.codec), "codec " + probe.codec);
    assert.ok(probe.frames.length >= FRAMES, probe.frames.length + " video frames for " + FRAMES);
    // A steady rate: a tenth of a second between frames. A busy machine may hold one frame up,
    // but none comes early, and most come on time.
    const steps = probe.times.slice(1).map((time, i) => time - probe.times[i]);
    steps.forEach((step, i) => assert.ok(step > 0.06 && step < 1, "video frame " + (i + 2) + " comes " + step +
                                         " s after the one before"));
    const median = [...steps].sort((a, b) => a - b)[Math.floor(steps.length / 2)];
    assert.ok(median < 0.12, "video frames " + median + " s apart");
    // Each frame is the next trajectory frame (the solvent moves everywhere), on the page's background.
    probe.frames.slice(1).forEach((frame, i) => {
      assert.ok(meanDifference(frame, probe.frames[i]) > 1, "video frames " + (i + 1) + " and " + (i + 2) + " are alike");
    });
    assert.ok(probe.frames[0].subarray(0, 3).every((value, c) => Math.abs(value - BACKGROUND[c]) <= 8),
              "the corner of the first video frame is " + [...probe.frames[0].subarray(0, 3)]);
    const after = await page.evaluate(() => [document.getElementById("record-movie").textContent,
                                             document.getElementById("recording").textContent,
                                             document.getElementById("frame-number").textContent,
                                             document.getElementById("frame").disabled]);
    assert.equal(after[0], "Record movie");
    assert.match(after[1], new RegExp("^Saved " + RUN + "\\.webm, " + FRAMES + " frames at 10 a second, \\d+\\.\\d MB$"));
    assert.deepEqual(after.slice(2), ["4", false]);
  });

  it("stops a recording under way and saves the frames recorded", async () => {
    const { page, saved, folder } = shared;
    await page.click("#record-movie");
    // Pressed again from within the page as soon as it records frame 2: a busy machine could
    // otherwise see the whole run recorded before a click from here arrives.
    await page.evaluate(() => new Promise((pressed) => {
      const look = () => {
        if (!document.getElementById("recording").textContent.startsWith("Recording frame 2 ")) {
          setTimeout(look, 2);
          return;
        }
        document.getElementById("record-movie").click();
        pressed();
      };
      look();
    }));
    const file = await saved.next();
    assert.equal(file.name, RUN + ".webm");
    const movie = path.join(folder, "stopped.webm");
    writeFileSync(movie, file.bytes);
    const frames = readMovie(movie).frames.length;
    const said = await page.$eval("#recording", (element) => element.textContent);
    const stopped = new RegExp("^Stopped after frame (\\d+) of " + FRAMES + ": saved " + RUN + "\\.webm, (\\d+) frames").exec(said);
    assert.ok(stopped, said);
    assert.ok(frames >= 2 && frames < FRAMES, frames + " video frames");
    assert.equal(Number(stopped[1]), frames);
    assert.equal(await page.$eval("#record-movie", (element) => element.textContent), "Record movie");
    assert.deepEqual(shared.problems, []);
  });
});

// A remote desktop, a virtual machine or a browser without a graphics driver: the page says so where
// the view would be, and all that needs no view works as with it.
describe("a browser without WebGL", () => {
  const shared = fixture(slabSeries, { webgl: false });

  it("says what is missing and what to do, without an error; the legend, the frames, the profile and its CSV work", async () => {
    const { page, series } = shared;
    const shown = await page.evaluate(() => ({
      line: document.querySelector("#viewport #no-webgl")?.textContent,
      role: document.querySelector("#viewport #no-webgl")?.getAttribute("role"),
      canvases: document.querySelectorAll("#viewport canvas").length,
      status: document.getElementById("status").textContent,
      failed: document.getElementById("status").classList.contains("failed"),
      viewButtons: ["whole-box", "save-picture", "record-movie"].map((id) => document.getElementById(id).disabled),
      legend: [...document.querySelectorAll("#types label")].map((label) =>
        [label.querySelector(".name").textContent, label.querySelector(".count").textContent]),
    }));
    assert.match(shown.line || "", /^No 3-D view: this browser cannot draw WebGL/);
    assert.match(shown.line, /Turn on hardware acceleration .* or open this page in another browser\./);
    assert.equal(shown.role, "alert");
    assert.equal(shown.canvases, 0);
    assert.deepEqual([shown.status, shown.failed], [COUNTS.Red + COUNTS.Green + COUNTS.Blue + " beads in 3 types, " + FRAMES +
                                                    " frames", false]);
    assert.deepEqual(shown.viewButtons, [true, true, true]);
    assert.deepEqual(shown.legend, Object.entries(COUNTS).map(([word, count]) => [word, count + " beads"]));
    // The slider from the keyboard, as a user moves it, then the profile of that frame.
    await page.focus("#frame");
    await page.keyboard.press("End");
    await page.waitForFunction((n) => document.getElementById("frame-number").textContent === n, {}, String(FRAMES));
    assert.equal(await page.$eval("#profile-frame", (output) => output.textContent), String(FRAMES));
    const last = series.profiles[FRAMES - 1];
    let csv = await saveProfile(shared);
    assert.equal(csv.name, RUN + "-frame" + FRAMES + "-density-z.csv");
    assertProfile(csv, last, "z", ["Red", "Green", "Blue"], "the last frame along z");
    // A type switched off leaves the plot and the CSV; another axis is profiled.
    await setType(page, "Green", false);
    assert.deepEqual(await page.$$eval("#profile-plot polyline", (found) => found.map((line) => line.dataset.resno)),
                     ["1", "5"]);
    await page.click("#profile-axes button[data-axis='x']");
    csv = await saveProfile(shared);
    assert.equal(csv.name, RUN + "-frame" + FRAMES + "-density-x.csv");
    assertProfile(csv, last, "x", ["Red", "Blue"], "the last frame along x, Green off");
    await setType(page, "Green", true);
    // The player steps on from the last frame to the first, and pauses.
    await page.click("#play");
    await page.waitForFunction(() => document.getElementById("frame-number").textContent === "2", { timeout: 60000 });
    await page.click("#pause");
    const paused = await page.$eval("#frame-number", (output) => output.textContent);
    assert.deepEqual(await page.evaluate(() => [document.getElementById("frame").value,
                                                document.getElementById("profile-frame").textContent,
                                                document.getElementById("play").disabled,
                                                document.getElementById("pause").disabled]),
                     [String(Number(paused) - 1), paused, false, true]);
    assertProfile(await saveProfile(shared), series.profiles[Number(paused) - 1], "x", ["Red", "Green", "Blue"],
                  "paused on " + paused);
    assert.deepEqual(shared.problems, []);
  });
});

describe("a random series in a box of whole units", () => {
  const GRID_BOX = [30, 30, 50];
  const shared = fixture((folder) => {
    const series = convertedSeries(folder, "grid", { frames: 3, beads: 4000, box: GRID_BOX.join(","), seed: 6 });
    return { ...series, profiles: referenceProfiles(series.base) };
  });

  it("puts the beads on a bin's edge in the bin above it, as the trajectory stores them", async () => {
    const { page, series } = shared;
    // At precision 250 a bin of 0.3 or 0.5 units is a whole number of steps: the series must
    // have beads exactly on edges, for the profile to place.
    const onEdges = series.frames[0].x.filter((bead) => bead.some((value, axis) =>
      Math.round(value * 250) % Math.round((GRID_BOX[axis] / BINS) * 250) === 0)).length;
    assert.ok(onEdges >= 50, onEdges + " beads on a bin's edge");
    const words = COLOUR_WORDS.filter((_, type) => series.resnos.includes(type + 1));
    assert.equal(words.length, 13);
    for (const frame of [0, series.frames.length - 1]) {
      await showFrame(page, frame);
      for (const axis of ["x", "y", "z"]) {
        await page.click("#profile-axes button[data-axis='" + axis + "']");
        assertProfile(await saveProfile(shared), series.profiles[frame], axis, words,
                      "frame " + (frame + 1) + " along " + axis, GRID_BOX);
      }
    }
    // Closer and closer along x, to a stretch in hundredths whose bins' edges fall on the
    // trajectory's steps of 1/250 every other bin: 3.0 to 21.0, 9.0 to 11.0, then 9.52 to 10.52.
    await showFrame(page, 0);
    await page.click("#profile-axes button[data-axis='x']");
    const saved = [];
    for (const [start, end] of [[0.1, 0.7], [6 / 18, 8 / 18], [0.26, 0.76]]) {
      const stretch = await dragAcross(page, start, end);
      saved.push([stretch, await saveProfile(shared)]);
    }
    assert.deepEqual(saved.map(([stretch]) => stretch), [["3.0", "21.0"], ["9.0", "11.0"], ["9.52", "10.52"]]);
    const reference = referenceProfiles(series.base, saved.map(([stretch]) => "x:" + stretch.join(":")))[0];
    for (const [stretch, csv] of saved) {
      // Ends F and T in units of 10^-d; bead q/250 is on edge j where q·10^d·100/250 = 100·F + j·(T − F).
      const decimals = stretch[0].split(".")[1].length;
      const [from, to] = stretch.map((end) => Math.round(Number(end) * 10 ** decimals));
      const onEdges = series.frames[0].x.filter(([x]) => {
        const offset = (Math.round(x * 250) * 10 ** decimals * 2) / 5 - 100 * from;
        return offset >= 0 && offset <= 100 * (to - from) && offset % (to - from) === 0;
      }).length;
      assert.ok(onEdges >= 15, onEdges + " beads on the edge of a bin of " + stretch);
      assertProfile(csv, reference, "x", words, "frame 1 along x, " + stretch, GRID_BOX, stretch);
    }
    assert.deepEqual(shared.problems, []);
  });
});

// A movie as ffprobe and ffmpeg read it: its codec, each frame's time, and each frame's pixels.
function readMovie(file) {
  assert.ok(existsSync(file));
  const probe = JSON.parse(execFileSync(FFPROBE, ["-v", "error", "-select_streams", "v:0", "-show_entries",
                                                  "stream=codec_name,width,height:frame=pts_time", "-of", "json", file]));
  const { codec_name: codec, width, height } = probe.streams[0];
  const times = probe.frames.map((frame) => Number(frame.pts_time));
  const raw = execFileSync(FFMPEG, ["-v", "error", "-i", file, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                           { maxBuffer: 1 << 30 });
  const size = width * height * 3;
  const frames = [];
  for (let offset = 0; offset + size <= raw.length; offset += size) frames.push(raw.subarray(offset, offset + size));
  assert.equal(frames.length, times.length, "ffmpeg and ffprobe count the frames alike");
  return { codec, times, frames };
}

function meanDifference(one, other) {
  let sum = 0;
  for (let i = 0; i < one.length; ++i) sum += Math.abs(one[i] - other[i]);
  return sum / one.length;
}
