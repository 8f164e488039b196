// The page of beadcast-view in headless Chromium or in Firefox, served by beadcast-view itself, on
// a converted series that holds all 13 bead types. What NGL draws is read from the sphere buffers
// it hands to the GPU, and from a screenshot; what it must draw, from the structure file's columns,
// POV-Ray's colors.inc and MDAnalysis's reading of the trajectory.

import assert from "node:assert/strict";
import { describe, it, before, after } from "node:test";

import { convertedExample, convertedSeries, drawn, launchBrowser, openView, screenshotPixels, spheres, startView, stopView,
         temporaryFolder } from "./support.mjs";

const ANGSTROM_PER_UNIT = 10;
const BEAD_RADIUS_ANGSTROM = 3.5;
// The trajectory's own precision is 1/250 of a unit; the page must not lose more than float
// rounding on the way.
const POSITION_TOLERANCE = 1e-3;
// NGL takes colours as 8-bit channels.
const COLOUR_TOLERANCE = 0.5 / 255 + 1e-6;
// The legend of viewers/beadcast.pml and viewers/beadcast.vmd.
const COLOUR_WORDS = ["Red", "Orange", "Yellow", "Green", "Blue", "BlueViolet", "Violet", "Cyan", "Magenta",
                      "Gray05", "Gray10", "Gray15", "any other word"];

// One shared fixture for a describe block: the series, the server, the browser and the page.
function fixture(options, convert = convertedSeries) {
  const shared = {};
  const cleanups = [];
  const hooks = { after: (cleanup) => cleanups.push(cleanup) };
  before(async () => {
    const folder = temporaryFolder(hooks);
    shared.series = convert(folder, "membrane", options);
    shared.view = await startView(shared.series.base);
    hooks.after(() => stopView(shared.view));
    shared.browser = await launchBrowser(hooks);
    Object.assign(shared, await openView(shared.browser, shared.view.url));
  });
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });
  return shared;
}

// The residue numbers present and how many beads each has, in the structure file.
function typeCounts(resnos) {
  const counts = new Map();
  for (const resno of resnos) counts.set(resno, (counts.get(resno) || 0) + 1);
  return counts;
}

// Every drawn sphere's position, sorted, to compare sets of beads whatever their order.
function sortedPositions(types) {
  return types.flatMap((type) => (type.drawn ? type.positions : []))
    .map((p) => p.map((value) => value.toFixed(2)).join(" "))
    .sort();
}

function expectedPositions(series, frame, { without = null } = {}) {
  return series.frames[frame].x
    .filter((_, bead) => series.resnos[bead] !== without)
    .map((p) => p.map((value) => (ANGSTROM_PER_UNIT * value).toFixed(2)).join(" "))
    .sort();
}

// The positions drawn, in the structure file's bead order (the types in residue order, each in
// file order), against frame N of the trajectory.
function assertShowsFrame(types, series, frame) {
  const shown = [...types].sort((a, b) => a.resno - b.resno).flatMap((type) => type.positions);
  const want = series.frames[frame].x;
  assert.equal(shown.length, want.length);
  shown.forEach((position, bead) => {
    for (let axis = 0; axis < 3; ++axis) {
      const expected = ANGSTROM_PER_UNIT * want[bead][axis];
      if (Math.abs(position[axis] - expected) > POSITION_TOLERANCE) {
        assert.fail("frame " + frame + ", bead " + bead + ": drawn at " + position + ", the trajectory has " +
                    want[bead].map((v) => ANGSTROM_PER_UNIT * v));
      }
    }
  });
}

async function controls(page) {
  return page.evaluate(() => ({
    slider: { value: document.getElementById("frame").value, min: document.getElementById("frame").min,
              max: document.getElementById("frame").max },
    frameNumber: document.getElementById("frame-number").textContent,
    frameCount: document.getElementById("frame-count").textContent,
    time: document.getElementById("frame-time").textContent,
    playDisabled: document.getElementById("play").disabled,
    pauseDisabled: document.getElementById("pause").disabled,
    types: [...document.querySelectorAll("#types input[type=checkbox]")].map((box) => ({
      resno: Number(box.dataset.resno),
      checked: box.checked,
      name: box.closest("label").querySelector(".name").textContent,
      count: box.closest("label").querySelector(".count").textContent,
      swatch: getComputedStyle(box.closest("label").querySelector(".swatch")).backgroundColor,
    })),
  }));
}

describe("a series of all 13 types", () => {
  const shared = fixture({ frames: 3, beads: 130 });

  it("loads every bead and every frame, without an error", async () => {
    const { page, series, problems } = shared;
    const atoms = await page.evaluate(() => window.beadcastView.component.structure.atomCount);
    assert.equal(atoms, series.resnos.length);
    const shown = await controls(page);
    assert.equal(shown.frameCount, String(series.frames.length));
    assert.deepEqual([shown.slider.min, shown.slider.max], ["0", String(series.frames.length - 1)]);
    const frames = await page.evaluate(() => window.beadcastView.trajectory.trajectory.frameCount);
    assert.equal(frames, series.frames.length);
    assert.deepEqual(problems, []);
  });

  it("opens on the first frame, every type shown, not playing", async () => {
    const { page, series } = shared;
    const shown = await controls(page);
    assert.equal(shown.slider.value, "0");
    assert.equal(shown.frameNumber, "1");
    assert.equal(Number(shown.time), series.frames[0].time);
    assert.deepEqual([shown.playDisabled, shown.pauseDisabled], [false, true]);
    assert.ok(shown.types.every((type) => type.checked));
    const types = await spheres(page);
    assert.ok(types.every((type) => type.drawn));
    assertShowsFrame(types, series, 0);
  });

  it("has one switch per type present, with the type's bead count", async () => {
    const { page, series } = shared;
    const counts = typeCounts(series.resnos);
    assert.equal(counts.size, 13);
    const shown = await controls(page);
    assert.deepEqual(shown.types.map((type) => type.resno), [...counts.keys()].sort((a, b) => a - b));
    for (const type of shown.types) {
      const beads = counts.get(type.resno);
      assert.equal(type.count, beads + (beads === 1 ? " bead" : " beads"), type.name);
      assert.equal(type.name, COLOUR_WORDS[type.resno - 1]);
    }
  });

  it("draws each type as spheres of the scenes' radius in its colour word's colour from colors.inc", async () => {
    const { page, series } = shared;
    const types = await spheres(page);
    const shown = await controls(page);
    const counts = typeCounts(series.resnos);
    for (const type of types) {
      const want = series.colours[type.resno - 1];
      assert.equal(type.positions.length, counts.get(type.resno), "beads of residue " + type.resno);
      for (const colour of type.colours) {
        colour.forEach((channel, c) => assert.ok(Math.abs(channel - want[c]) <= COLOUR_TOLERANCE,
                                                 "residue " + type.resno + ": " + colour + " is not " + want));
      }
      assert.ok(type.radii.every((radius) => Math.abs(radius - BEAD_RADIUS_ANGSTROM) < 1e-6), "radius of " + type.resno);
      // The legend's swatch shows the same colour.
      const swatch = shown.types.find((entry) => entry.resno === type.resno).swatch;
      assert.equal(swatch, "rgb(" + want.map((c) => Math.round(255 * c)).join(", ") + ")");
    }
  });

  it("switching a type off hides exactly its beads, and on again shows them", async () => {
    const { page, series } = shared;
    const all = expectedPositions(series, 0);
    for (const resno of [...typeCounts(series.resnos).keys()]) {
      const box = "#types input[data-resno='" + resno + "']";
      await page.click(box);
      await drawn(page);
      assert.deepEqual(sortedPositions(await spheres(page)), expectedPositions(series, 0, { without: resno }),
                       "with residue " + resno + " off");
      await page.click(box);
      await drawn(page);
      assert.deepEqual(sortedPositions(await spheres(page)), all, "with residue " + resno + " on again");
    }
  });

  it("the frame slider shows frame N's coordinates, number and time", async () => {
    const { page, series } = shared;
    const last = series.frames.length - 1;
    // The keyboard moves the slider as a user does: End, Home, then one step right.
    for (const [key, frame] of [["End", last], ["Home", 0], ["ArrowRight", 1]]) {
      await page.focus("#frame");
      await page.keyboard.press(key);
      await page.waitForFunction((n) => document.getElementById("frame-number").textContent === String(n + 1), {}, frame);
      await drawn(page);
      assertShowsFrame(await spheres(page), series, frame);
      const shown = await controls(page);
      assert.equal(shown.slider.value, String(frame));
      assert.equal(Number(shown.time), series.frames[frame].time);
    }
  });

  it("plays the frames in turn and pauses", async () => {
    const { page, series } = shared;
    await page.focus("#frame");
    await page.keyboard.press("Home");
    // Every frame number the page shows from the click on, seen by the page itself as it changes.
    await page.evaluate(() => {
      const number = document.getElementById("frame-number");
      const seen = (window.framesSeen = new Set());
      new MutationObserver(() => seen.add(number.textContent))
        .observe(number, { childList: true, characterData: true, subtree: true });
    });
    await page.click("#play");
    await page.waitForFunction((count) => window.framesSeen.size >= count, { timeout: 60000 }, series.frames.length)
      .catch(() => {});
    const seen = await page.evaluate(() => [...window.framesSeen]);
    assert.equal(seen.length, series.frames.length, "frames shown while playing: " + seen);
    assert.deepEqual(Object.values(await page.evaluate(() => ({
      play: document.getElementById("play").disabled, pause: document.getElementById("pause").disabled }))),
                     [true, false]);
    await page.click("#pause");
    const paused = (await controls(page)).frameNumber;
    await new Promise((done) => setTimeout(done, 800));
    const shown = await controls(page);
    assert.equal(shown.frameNumber, paused);
    assert.equal(shown.slider.value, String(Number(paused) - 1));
    assert.deepEqual([shown.playDisabled, shown.pauseDisabled], [false, true]);
    await drawn(page);
    assertShowsFrame(await spheres(page), series, Number(paused) - 1);
  });

  it("draws the box edges and brings the whole box back into view", async () => {
    const { page, series } = shared;
    const box = series.frames[0].box.map((row) => row.map((value) => ANGSTROM_PER_UNIT * value));
    // Turned and moved aside, the box is out of the picture; the button brings all of it back.
    await page.evaluate((edges) => {
      const controls = window.beadcastView.stage.viewerControls;
      controls.spin([1, 1, 0], 2);
      controls.center([3 * edges[0][0], -2 * edges[1][1], 0]);
    }, box);
    const corners = () => page.evaluate((edges) => {
      const stage = window.beadcastView.stage;
      const inside = [];
      for (let corner = 0; corner < 8; ++corner) {
        const w = [corner & 1, (corner >> 1) & 1, (corner >> 2) & 1];
        const point = [0, 1, 2].map((axis) => w[0] * edges[0][axis] + w[1] * edges[1][axis] + w[2] * edges[2][axis]);
        const onCanvas = stage.viewerControls.getPositionOnCanvas(new NGL.Vector3(...point));
        inside.push(onCanvas.x >= 0 && onCanvas.x <= stage.viewer.width && onCanvas.y >= 0 &&
                    onCanvas.y <= stage.viewer.height);
      }
      return inside;
    }, box);
    assert.ok((await corners()).some((inside) => !inside), "the box was not out of the picture");
    await page.click("#whole-box");
    await drawn(page);
    assert.deepEqual(await corners(), Array(8).fill(true));
    // The twelve edges run between the box's corners.
    const ends = await page.evaluate(() => {
      const buffer = window.beadcastView.boxComponent.reprList[0].repr.bufferList[0];
      const attributes = buffer.geometry.attributes;
      const perCylinder = attributes.position1.array.length / 3 / buffer.size;
      const edges = [];
      for (let c = 0; c < buffer.size; ++c) {
        const v = 3 * c * perCylinder;
        edges.push([Array.from(attributes.position1.array.slice(v, v + 3)),
                    Array.from(attributes.position2.array.slice(v, v + 3))]);
      }
      return edges;
    });
    assert.equal(ends.length, 12);
    const isCorner = (p) => [0, 1, 2].every((axis) => Math.abs(p[axis]) < 1e-3 || Math.abs(p[axis] - box[axis][axis]) < 1e-2);
    for (const [from, to] of ends) {
      assert.ok(isCorner(from) && isCorner(to), "edge " + from + " to " + to);
      const differing = [0, 1, 2].filter((axis) => Math.abs(from[axis] - to[axis]) > 1e-3);
      assert.equal(differing.length, 1, "edge " + from + " to " + to + " runs along one axis");
    }
  });

  it("shows the scene colours on the screen, and none of a type switched off", async () => {
    const { page, browser } = shared;
    await page.click("#whole-box");
    await drawn(page);
    const saturated = {
      Red: [1, 0, 0], Yellow: [1, 1, 0], Green: [0, 1, 0], Cyan: [0, 1, 1], Blue: [0, 0, 1], Magenta: [1, 0, 1],
    };
    // A pixel of a lit sphere in that colour: bright in the colour's channels, dark in the others
    // (shading scales all three alike, so orange's green stays half its red).
    const count = (pixels, rgb) => pixels.flat().filter((pixel) => {
      const bright = Math.min(...pixel.filter((_, c) => rgb[c]));
      return bright > 120 && pixel.every((value, c) => rgb[c] || value < 0.2 * bright);
    }).length;
    const pixels = await screenshotPixels(browser, page);
    for (const [word, rgb] of Object.entries(saturated)) {
      assert.ok(count(pixels, rgb) >= 10, "too few " + word + " pixels on the screen: " + count(pixels, rgb));
    }
    const dark = pixels.flat().filter((pixel) => Math.max(...pixel) < 90).length;
    assert.ok(dark >= 200, "the box edges and the three greys should show dark pixels: " + dark);
    await page.click("#types input[data-resno='1']");
    await drawn(page);
    const withoutRed = await screenshotPixels(browser, page);
    await page.click("#types input[data-resno='1']");
    assert.equal(count(withoutRed, saturated.Red), 0, "red pixels with the Red type switched off");
    assert.ok(count(withoutRed, saturated.Green) >= 10);
  });
});

describe("a box of 150 units", () => {
  const shared = fixture({ frames: 2, beads: 60, box: "150,150,150", seed: 9 });

  it("shows every coordinate right, those of 100 and more too", async () => {
    const { page, series } = shared;
    // The reader of NGL's own .gro would misplace these: the series must have them.
    assert.ok(series.frames[0].x.some((p) => p[2] >= 100), "no z of 100 or more in the series");
    assertShowsFrame(await spheres(page), series, 0);
    await page.focus("#frame");
    await page.keyboard.press("End");
    await page.waitForFunction(() => document.getElementById("frame-number").textContent === "2");
    await drawn(page);
    assertShowsFrame(await spheres(page), series, 1);
  });
});

describe("the example of ./dev.sh run", () => {
  const shared = fixture({}, convertedExample);

  it("shows the bilayer's four types, and without the solvent the chains alone", async () => {
    const { page, series, problems } = shared;
    const shown = await controls(page);
    assert.deepEqual(shown.types.map((type) => [type.name, type.count]),
                     [["Red", "128 beads"], ["Orange", "128 beads"], ["Yellow", "512 beads"], ["Blue", "1536 beads"]]);
    assert.equal(shown.frameCount, "4");
    assertShowsFrame(await spheres(page), series, 0);
    await page.click("#types input[data-resno='5']");
    await drawn(page);
    assert.deepEqual(sortedPositions(await spheres(page)), expectedPositions(series, 0, { without: 5 }));
    assert.deepEqual(problems, []);
  });
});

describe("the secret in the address", () => {
  const shared = fixture({ frames: 2, beads: 60, seed: 11 });

  it("a reload and a second tab without it load the run; a browser without it gets nothing", async () => {
    const { browser, page, view, series, problems } = shared;
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === "ready", { timeout: 90000 });
    assertShowsFrame(await spheres(page), series, 0);
    // The page's cookie carries the secret for a tab opened at the bare address.
    const bare = view.url.split("?")[0];
    const second = await openView(browser, bare);
    assertShowsFrame(await spheres(second.page), series, 0);
    assert.deepEqual([...problems, ...second.problems], []);
    await second.page.close();
    // A browser profile of its own has no cookie: the page, NGL and the run are refused.
    const context = await browser.createBrowserContext();
    try {
      const stranger = await context.newPage();
      const answer = await stranger.goto(bare);
      assert.equal(answer.status(), 403);
      assert.equal(await stranger.evaluate(() => document.getElementById("viewport")), null);
      const statuses = await stranger.evaluate(async (names) => Promise.all(names.map(async (name) =>
        (await fetch(name, { cache: "no-store" })).status)), ["run.gro", "run.xtc", "ngl.js", "beadcast-view.js"]);
      assert.deepEqual(statuses, [403, 403, 403, 403]);
    } finally {
      await context.close();
    }
  });
});
