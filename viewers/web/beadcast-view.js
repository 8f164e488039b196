// A beadcast run in the browser: run.gro names the beads, run.xtc holds every frame. Each bead type
// is one sphere representation of NGL in the colour its scenes drew it in, switched on and off from
// the legend; the frame slider and the player step through the trajectory. Beside the legend, the
// number density of every type shown across the box; the view saves as a picture or a movie, the
// profile as CSV, each named after the run.
//
// Coordinates come from the trajectory alone, the first frame included (it is the structure file's
// frame). NGL's .gro reader takes its field widths from the last number of the first atom line,
// which with beadcast's velocity columns misreads z >= 100 and z <= -10, as DPD boxes of more than
// 100 units have. The structure file gives the names and residue numbers only.

const NGL = window.NGL;

// One scene unit shows as one nanometre; NGL works in Angstrom, as both of its readers convert.
const ANGSTROM_PER_UNIT = 10;
// The radius every scene draws its beads with, in scene units, as viewers/beadcast.pml sets it.
const BEAD_RADIUS = 0.35;
// Time a frame stays on screen while playing.
const PLAY_INTERVAL_MS = 250;
// A movie shows every trajectory frame for as long, whatever the time the view took to draw it.
const MOVIE_FRAME_MS = 100;
// The longest wait for a frame's capture before the movie goes on without seeing it.
const CAPTURE_TIMEOUT_MS = 1000;
// Enough for thousands of small spheres to stay sharp at 10 frames a second.
const MOVIE_BITS_PER_SECOND = 8e6;
// The codecs a movie is written in, the first the browser records taken.
const MOVIE_TYPES = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm;codecs=av1", "video/webm"];
// The saved picture is this many times the view's size on the screen, each of its pixels the mean
// of four, for a slide.
const PICTURE_FACTOR = 2;
// The profile's bins along the box's edge.
const PROFILE_BINS = 100;
const AXES = ["x", "y", "z"];

// Residue number N is the N-th colour word of the scenes, in the RGB that POV-Ray's colors.inc
// declares for it, as in viewers/beadcast.pml and viewers/beadcast.vmd. Residue 13 stands for
// every other word and is white, which none of the twelve is.
// The table below is made from src/frame/BeadTypes.h by tools/viewer_colours.cpp: change it there.
export const BEAD_TYPES = [
  { resno: 1, word: "Red", rgb: [1.0, 0.0, 0.0] },
  { resno: 2, word: "Orange", rgb: [1.0, 0.5, 0.0] },
  { resno: 3, word: "Yellow", rgb: [1.0, 1.0, 0.0] },
  { resno: 4, word: "Green", rgb: [0.0, 1.0, 0.0] },
  { resno: 5, word: "Blue", rgb: [0.0, 0.0, 1.0] },
  { resno: 6, word: "BlueViolet", rgb: [0.62352, 0.372549, 0.623529] },
  { resno: 7, word: "Violet", rgb: [0.309804, 0.184314, 0.309804] },
  { resno: 8, word: "Cyan", rgb: [0.0, 1.0, 1.0] },
  { resno: 9, word: "Magenta", rgb: [1.0, 0.0, 1.0] },
  { resno: 10, word: "Gray05", rgb: [0.05, 0.05, 0.05] },
  { resno: 11, word: "Gray10", rgb: [0.1, 0.1, 0.1] },
  { resno: 12, word: "Gray15", rgb: [0.15, 0.15, 0.15] },
  { resno: 13, word: "any other word", rgb: [1.0, 1.0, 1.0] },
];
// End of the table made from src/frame/BeadTypes.h.

// The box edges in the dark grey of the scenes, as thick as the scenes draw them.
const BOX_RGB = [0.25, 0.25, 0.25];
const BOX_EDGE_RADIUS = 0.0015;
// The scenes' background, on which the three greys show.
const BACKGROUND = "rgb(184, 194, 209)";

const element = (id) => document.getElementById(id);

// The colour as the 24-bit number NGL takes, channel by channel as CSS has it (sRGB): NGL.Color
// would take the values for linear light and brighten them on the way to the screen.
function hexColour(rgb) {
  return rgb.reduce((hex, c) => hex * 256 + Math.round(255 * c), 0);
}

function cssColour(rgb) {
  return "rgb(" + rgb.map((c) => Math.round(255 * c)).join(", ") + ")";
}

function say(text, failed = false) {
  element("status").textContent = text;
  element("status").classList.toggle("failed", failed);
}

async function fetchFile(name) {
  const response = await fetch(name, { cache: "no-store" });
  if (!response.ok) {
    throw new Error("cannot load " + name + ": " + response.status + " " + response.statusText);
  }
  return { blob: await response.blob(), name: servedName(response.headers.get("Content-Disposition")) };
}

// The file's own name, as beadcast-view gives it beside the path it serves it under
// (filename*=UTF-8''escaped); null when it gives none.
function servedName(disposition) {
  const escaped = /filename\*\s*=\s*UTF-8''([^;\s]+)/i.exec(disposition || "");
  try {
    return escaped ? decodeURIComponent(escaped[1]) : null;
  } catch {
    return null;
  }
}

// Hands a file to the browser's downloads under the name given.
function download(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
  // The download reads the blob after the click returns; a minute is ample for it to start.
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

const wait = (ms) => new Promise((done) => setTimeout(done, ms));

// The twelve edges of the box whose three edge vectors (Angstrom) are the rows of box, from the
// origin, as the scenes draw them.
function boxShape(box) {
  const a = [box[0], box[1], box[2]];
  const b = [box[3], box[4], box[5]];
  const c = [box[6], box[7], box[8]];
  const corner = (i, j, k) => [0, 1, 2].map((axis) => i * a[axis] + j * b[axis] + k * c[axis]);
  const diagonal = Math.hypot(...corner(1, 1, 1));
  const shape = new NGL.Shape("box", { disableImpostor: false });
  for (let i = 0; i < 2; ++i) {
    for (let j = 0; j < 2; ++j) {
      shape.addCylinder(corner(0, i, j), corner(1, i, j), BOX_RGB, BOX_EDGE_RADIUS * diagonal, "box edge");
      shape.addCylinder(corner(i, 0, j), corner(i, 1, j), BOX_RGB, BOX_EDGE_RADIUS * diagonal, "box edge");
      shape.addCylinder(corner(i, j, 0), corner(i, j, 1), BOX_RGB, BOX_EDGE_RADIUS * diagonal, "box edge");
    }
  }
  return shape;
}

// Waits, frame by frame, for the frames a canvas's capture track delivers, where the browser lets a
// page see them (MediaStreamTrackProcessor); elsewhere next() resolves at once.
function frameCaptures(track) {
  if (typeof MediaStreamTrackProcessor === "undefined") return { next: async () => {}, stop() {} };
  const copy = track.clone();
  const frames = new MediaStreamTrackProcessor({ track: copy }).readable.getReader();
  return {
    async next() {
      const { value } = await frames.read();
      if (value) value.close();
    },
    stop() {
      frames.cancel().catch(() => {});
      copy.stop();
    },
  };
}

// The view draws its beads on a clear canvas over the page's background (NGL would give its own
// background colour a linear-light darkening); a picture or a movie frame lays them on the same.
function onBackground(context, beads) {
  context.fillStyle = BACKGROUND;
  context.fillRect(0, 0, context.canvas.width, context.canvas.height);
  context.drawImage(beads, 0, 0);
}

function sameBox(one, other) {
  return one.length === other.length && Array.prototype.every.call(one, (value, i) => value === other[i]);
}

// The number density of every bead type along one axis, for one frame: PROFILE_BINS bins from 0 to
// the box's edge along the axis (or across the stretch given, see below), each coordinate wrapped
// into the box first, in beads per cubic scene unit. A bin holds the beads from its lower edge up
// to, and without, its upper one. Coordinates and box are NGL's (Angstrom, in float32); typeOf[bead]
// is the bead's index in BEAD_TYPES, -1 for none. The trajectory holds each coordinate as a whole
// number of 1/precision units (precision 0: as a float) and the box in float32 scene units; both
// are taken back to those numbers, and the bins are counted on them exactly: with precision 250
// and a box of 30, one bead in 75 lies on a bin's edge, which float arithmetic would put on either
// side. beadcast's boxes are rectangular (the scenes give three edge lengths): the edges are the
// box's diagonal. Returns null for a box without volume.
//
// A stretch { first, last, power } shows the part of the axis from first·10^power to
// last·10^power scene units (first < last, whole numbers) in PROFILE_BINS bins of its own, the
// beads outside it left out. Its ends are decimals so that, multiplied by 10^-power, they and the
// coordinates are whole numbers again, and a bead on the edge of one of its bins is placed as
// exactly as on the box's.
export function densityProfile(coordinates, box, typeOf, axis, precision, stretch = null) {
  const edges = [0, 1, 2].map((a) => Math.fround(box[4 * a] / ANGSTROM_PER_UNIT));
  const length = edges[axis];
  const across = edges[(axis + 1) % 3] * edges[(axis + 2) % 3];
  if (!(length > 0 && across > 0 && Number.isFinite(length * across))) return null;
  // In units of 1/precision the coordinates are whole numbers and the box a float32 times a whole
  // number: wrapping them and comparing them with the edges is exact in doubles.
  const scale = precision > 0 ? precision : 1;
  const onGrid = precision > 0 ? Math.round : (value) => value;
  const span = length * scale;
  // With a whole-number precision, the coordinates times shift and the stretch's ends are whole
  // numbers of one unit (1/(precision·shift) scene units); otherwise the ends are floats in the
  // coordinates' units.
  const exact = Number.isInteger(precision) && precision > 0;
  const shift = stretch && exact && stretch.power < 0 ? 10 ** -stretch.power : 1;
  const end = (k) => (exact ? k * (stretch.power > 0 ? 10 ** stretch.power : 1) * precision
                            : decimal(k, stretch.power) * scale);
  const low = stretch ? end(stretch.first) : 0;
  const high = stretch ? end(stretch.last) : span;
  const counts = BEAD_TYPES.map(() => new Uint32Array(PROFILE_BINS));
  for (let bead = 0, beads = typeOf.length; bead < beads; ++bead) {
    const type = typeOf[bead];
    if (type < 0) continue;
    let position = onGrid((coordinates[3 * bead + axis] / ANGSTROM_PER_UNIT) * scale);
    position -= span * Math.floor(position / span);
    if (stretch) {
      position *= shift;
      if (position < low || position >= high) continue;
    }
    const bin = Math.floor(((position - low) * PROFILE_BINS) / (high - low));
    // Off the grid, a float a rounding short of a whole box below 0 wraps onto the far edge itself.
    if (bin >= PROFILE_BINS) ++counts[type][PROFILE_BINS - 1];
    else if (bin >= 0) ++counts[type][bin];
  }
  const from = stretch ? decimal(stretch.first, stretch.power) : 0;
  const to = stretch ? decimal(stretch.last, stretch.power) : length;
  const width = (to - from) / PROFILE_BINS;
  const perBead = 1 / (width * across);
  return {
    axis,
    length,
    from,
    to,
    stretch,
    centres: Array.from({ length: PROFILE_BINS }, (_, bin) => from + (bin + 0.5) * width),
    densities: counts.map((bins) => Float64Array.from(bins, (count) => count * perBead)),
  };
}

// k·10^power as the double nearest to it (k / 10 gives 0.3 where k * 0.1 gives 0.30000000000000004).
function decimal(k, power) {
  return power < 0 ? k / 10 ** -power : k * 10 ** power;
}

// k·10^power as text, with as many decimals as the power gives ("12.30" for 1230, -2).
function decimalText(k, power) {
  return decimal(k, power).toFixed(Math.max(0, -power));
}

// The stretch of the axis that positions low and high (scene units, in either order) mark on a plot
// that shows from to to: its ends rounded to the power of ten between a thousandth and a hundredth
// of what the plot shows, and kept within the box (0 to length). Null where the two marks round to
// the same end.
function stretchBetween(low, high, { from, to, length }) {
  const power = Math.floor(Math.log10(to - from)) - 2;
  const step = decimal(1, power);
  // The box's edge, as a whole number of steps, with room for the rounding of the division.
  const lastStep = Math.floor(length / step + 1e-9);
  const first = Math.min(Math.max(Math.round(Math.min(low, high) / step), 0), lastStep);
  const last = Math.min(Math.max(Math.round(Math.max(low, high) / step), 0), lastStep);
  return last > first ? { first, last, power } : null;
}

// The precision of the trajectory's first frame (its coordinates are whole numbers of 1/precision
// units), read from the frame's header; 0 where the frame holds its coordinates as floats, as an
// .xtc frame of 9 atoms or fewer does.
async function xtcPrecision(blob) {
  const header = new DataView(await blob.slice(0, 60).arrayBuffer());
  if (header.byteLength < 60 || header.getInt32(52) <= 9) return 0;
  const precision = header.getFloat32(56);
  return Number.isFinite(precision) && precision > 0 ? precision : 0;
}

// The profile as CSV for the types given (BEAD_TYPES entries, in the legend's order): the axis and
// the colour words, then one row per bin, its centre and each density, to 4 decimals.
export function profileCsv(profile, types) {
  const rows = [[AXES[profile.axis], ...types.map((type) => type.word)].join(",")];
  profile.centres.forEach((centre, bin) => {
    rows.push([centre, ...types.map((type) => profile.densities[type.resno - 1][bin])]
      .map((value) => value.toFixed(4)).join(","));
  });
  return rows.join("\n") + "\n";
}

// The stretch a profile shows, its two ends joined by between: as decimals of the stretch's own
// precision, or 0 and the box's edge.
function stretchName(profile, between) {
  if (!profile.stretch) return "0" + between + tickText(profile.length);
  const { first, last, power } = profile.stretch;
  return decimalText(first, power) + between + decimalText(last, power);
}

// A round number at or above value, for the top of the plot: 1, 2, 2.5 or 5 times a power of ten.
function roundUp(value) {
  if (!(value > 0)) return 1;
  const power = Math.pow(10, Math.floor(Math.log10(value)));
  for (const step of [1, 2, 2.5, 5, 10]) {
    if (step * power >= value * (1 - 1e-9)) return step * power;
  }
  return 10 * power;
}

// Numbers on the plot's axes, as short as they can be.
const tickText = (value) => String(Number(value.toPrecision(3)));

const SVG = "http://www.w3.org/2000/svg";
function svgElement(name, attributes = {}, text = null) {
  const node = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
  if (text !== null) node.textContent = text;
  return node;
}

// The plot's frame in its own units (the SVG's viewBox): the curves fill the inner rectangle.
const PLOT = { width: 260, height: 176, left: 38, right: 14, top: 8, bottom: 34 };
const PLOT_INNER = { x: PLOT.left, y: PLOT.top, width: PLOT.width - PLOT.left - PLOT.right,
                     height: PLOT.height - PLOT.top - PLOT.bottom };
// A press that moves less than this across the plot is a click, not a stretch.
const DRAG_PIXELS = 4;

// Draws one line per type given, in its scene colour, on the axes of the profile, into svg.
function drawProfile(svg, profile, types) {
  svg.replaceChildren();
  const inner = PLOT_INNER;
  svg.append(svgElement("rect", { class: "plot-area", x: inner.x, y: inner.y, width: inner.width, height: inner.height }));
  if (!profile) {
    svg.append(svgElement("text", { x: inner.x + inner.width / 2, y: inner.y + inner.height / 2, "text-anchor": "middle" },
                          "The box has no volume"));
    return;
  }
  let highest = 0;
  for (const type of types) {
    for (const density of profile.densities[type.resno - 1]) highest = Math.max(highest, density);
  }
  const top = roundUp(highest);
  const x = (position) => inner.x + (inner.width * (position - profile.from)) / (profile.to - profile.from);
  const y = (density) => inner.y + inner.height * (1 - density / top);
  const axisName = AXES[profile.axis];
  for (const fraction of [0, 0.5, 1]) {
    const position = profile.from + fraction * (profile.to - profile.from);
    const at = x(position);
    svg.append(svgElement("line", { class: "tick", x1: at, x2: at, y1: inner.y + inner.height, y2: inner.y + inner.height + 4 }));
    svg.append(svgElement("text", { x: at, y: inner.y + inner.height + 14, "text-anchor": "middle" },
                          tickText(position)));
    const level = y(fraction * top);
    svg.append(svgElement("line", { class: "tick", x1: inner.x - 4, x2: inner.x, y1: level, y2: level }));
    svg.append(svgElement("text", { x: inner.x - 6, y: level + 3.5, "text-anchor": "end" }, tickText(fraction * top)));
  }
  svg.append(svgElement("text", { class: "axis-label", x: inner.x + inner.width / 2, y: PLOT.height - 4, "text-anchor": "middle" },
                        axisName + " (scene units)"));
  svg.append(svgElement("text", { class: "axis-label", transform: "rotate(-90)", x: -(inner.y + inner.height / 2), y: 10,
                                  "text-anchor": "middle" }, "beads per unit³"));
  for (const type of types) {
    const points = profile.centres.map((centre, bin) =>
      x(centre).toFixed(2) + "," + y(profile.densities[type.resno - 1][bin]).toFixed(2)).join(" ");
    svg.append(svgElement("polyline", { class: "curve", points, stroke: cssColour(type.rgb), "data-resno": type.resno }));
  }
  svg.setAttribute("aria-label", "Number density of " + (types.map((type) => type.word).join(", ") || "no type") +
                   " along " + axisName + ", " + stretchName(profile, " to ") + " scene units, up to " +
                   tickText(top) + " beads per cubic unit");
}

// The run on the page. Where the browser draws no WebGL there is no stage and no component: the
// legend, the frames and the profile then work on the structure and the frames alone.
class View {
  constructor(structure, frames, { stage = null, component = null, runName, precision }) {
    this.structure = structure;
    this.stage = stage;
    this.component = component;
    this.frames = frames;
    this.runName = runName;
    this.precision = precision;
    this.frameCount = frames.coordinates.length;
    this.representations = new Map(); // residue number -> NGL representation
    this.counts = new Map(); // residue number -> beads
    this.types = []; // the BEAD_TYPES entries in the legend
    this.switchedOn = new Set(); // the residue numbers whose switch in the legend is on
    this.trajectory = null; // NGL's trajectory of the component, which shows the frames in the view
    this.frame = 0; // the frame shown where there is no trajectory
    this.boxComponent = null;
    this.boxShown = null;
    this.timer = null;
    this.typeOf = null; // bead -> index in BEAD_TYPES, -1 for none
    this.axis = 2; // the profile's axis, z first: across a membrane that lies in x and y
    this.profile = null; // the profile of the frame shown along this.axis
    this.stretch = null; // the stretch of this.axis the profile shows (see densityProfile), null for the whole box
    this.recording = null; // the movie under way
  }

  show() {
    const structure = this.structure;
    this.typeOf = new Int8Array(structure.atomCount).fill(-1);
    structure.eachAtom((atom) => {
      this.counts.set(atom.resno, (this.counts.get(atom.resno) || 0) + 1);
      if (atom.resno >= 1 && atom.resno <= BEAD_TYPES.length) this.typeOf[atom.index] = atom.resno - 1;
    });
    // The structure's own coordinates give way to the trajectory's first frame before anything is drawn.
    structure.updatePosition(this.frames.coordinates[0]);
    const legend = element("types");
    for (const type of BEAD_TYPES) {
      const count = this.counts.get(type.resno);
      if (!count) continue;
      this.types.push(type);
      this.switchedOn.add(type.resno);
      if (this.component) {
        this.representations.set(type.resno, this.component.addRepresentation("spacefill", {
          name: type.word,
          sele: String(type.resno),
          color: hexColour(type.rgb),
          radiusType: "size",
          radiusSize: BEAD_RADIUS * ANGSTROM_PER_UNIT,
          radiusScale: 1,
        }));
      }
      legend.append(this.legendEntry(type, count));
    }
    const known = new Set(BEAD_TYPES.map((type) => type.resno));
    const strays = [...this.counts.keys()].filter((resno) => !known.has(resno));
    if (strays.length) {
      say("run.gro has residue numbers that name no bead type: " + strays.join(", "), true);
    }
    if (this.component) {
      this.trajectory = this.component.addTrajectory(this.frames, {
        initialFrame: 0,
        superpose: false,
        centerPbc: false,
        removePbc: false,
        removePeriodicity: false,
      });
      this.trajectory.signals.frameChanged.add((frame) => this.frameShown(frame));
    }
    this.wireControls();
    this.frameShown(0);
    if (this.trajectory) {
      this.trajectory.setFrame(0);
      this.wholeBox();
    }
  }

  legendEntry(type, count) {
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = true;
    box.dataset.resno = String(type.resno);
    box.addEventListener("change", () => {
      if (box.checked) this.switchedOn.add(type.resno);
      else this.switchedOn.delete(type.resno);
      this.representations.get(type.resno)?.setVisibility(box.checked);
      this.showProfile();
    });
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = cssColour(type.rgb);
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = type.word;
    name.title = "residue number " + type.resno;
    const beads = document.createElement("span");
    beads.className = "count";
    beads.textContent = count + (count === 1 ? " bead" : " beads");
    // The blanks between the parts are for screen readers and copied text; the layout spaces them.
    label.append(box, swatch, name, " ", beads);
    return label;
  }

  wireControls() {
    const slider = element("frame");
    slider.max = String(this.frameCount - 1);
    slider.disabled = false;
    slider.addEventListener("input", () => {
      this.pause();
      this.setFrame(Number(slider.value));
    });
    element("frame-count").textContent = String(this.frameCount);
    element("play").addEventListener("click", () => this.play());
    element("pause").addEventListener("click", () => this.pause());
    for (const button of document.querySelectorAll("#profile-axes button")) {
      button.addEventListener("click", () => this.chooseAxis(AXES.indexOf(button.dataset.axis)));
      button.disabled = false;
    }
    this.wireProfilePlot();
    element("save-profile").addEventListener("click", () => this.saveProfile());
    element("save-profile").disabled = false;
    this.playing(false);
    // Without a stage the view's buttons stay as the page has them, switched off.
    if (!this.stage) return;
    element("whole-box").addEventListener("click", () => this.wholeBox());
    element("whole-box").disabled = false;
    element("save-picture").addEventListener("click", () => this.savePicture());
    element("save-picture").disabled = false;
    this.movieType = typeof MediaRecorder === "undefined" || !HTMLCanvasElement.prototype.captureStream ? undefined
      : MOVIE_TYPES.find((type) => MediaRecorder.isTypeSupported(type));
    element("record-movie").addEventListener("click", () => this.recordOrStop());
    element("record-movie").disabled = !this.movieType;
    if (!this.movieType) element("recording").textContent = "This browser cannot record a WebM video.";
  }

  playing(on) {
    const recording = this.recording !== null;
    element("play").disabled = on || recording || this.frameCount < 2;
    element("pause").disabled = !on;
  }

  play() {
    if (this.timer !== null || this.recording !== null || this.frameCount < 2) return;
    this.playing(true);
    this.timer = setInterval(() => this.setFrame((this.currentFrame() + 1) % this.frameCount), PLAY_INTERVAL_MS);
  }

  pause() {
    if (this.timer === null) return;
    clearInterval(this.timer);
    this.timer = null;
    this.playing(false);
  }

  // Shows frame N: the trajectory puts it in the view and then calls frameShown; without a view,
  // frameShown shows it at once.
  setFrame(frame) {
    if (this.trajectory) {
      this.trajectory.setFrame(frame);
    } else {
      this.frame = frame;
      this.frameShown(frame);
    }
  }

  frameShown(frame) {
    if (frame < 0) return;
    element("frame").value = String(frame);
    element("frame-number").textContent = String(frame + 1);
    const time = this.frames.times[frame];
    element("frame-time").textContent = time === undefined ? "–" : String(Number(time.toPrecision(6)));
    if (this.stage) this.drawBox(this.frames.boxes[frame]);
    this.profile = null;
    this.showProfile();
  }

  currentFrame() {
    return this.trajectory ? Math.max(0, this.trajectory.trajectory.currentFrame) : this.frame;
  }

  // The types switched on, in the legend's order.
  shownTypes() {
    return this.types.filter((type) => this.switchedOn.has(type.resno));
  }

  showProfile() {
    const frame = this.currentFrame();
    if (this.profile === null) {
      this.profile = densityProfile(this.frames.coordinates[frame], this.frames.boxes[frame], this.typeOf, this.axis,
                                    this.precision, this.stretch) ||
        { axis: this.axis, empty: true };
    }
    const plot = element("profile-plot");
    drawProfile(plot, this.profile.empty ? null : this.profile, this.shownTypes());
    // The stretch shown, as the saved file's name gives it.
    const [from, to] = this.profile.empty ? ["", ""] : stretchName(this.profile, " ").split(" ");
    plot.dataset.from = from;
    plot.dataset.to = to;
    element("profile-frame").textContent = String(frame + 1);
    element("save-profile").disabled = Boolean(this.profile.empty);
  }

  // A drag across the plot shows the stretch it covers in bins of its own; a double-click, the whole box.
  wireProfilePlot() {
    const plot = element("profile-plot");
    let drag = null;
    plot.addEventListener("pointerdown", (event) => {
      if (event.button !== 0 || !this.profile || this.profile.empty) return;
      drag = { pointer: event.pointerId, startX: event.clientX, start: this.plotPosition(event) };
      plot.setPointerCapture(event.pointerId);
    });
    plot.addEventListener("pointermove", (event) => {
      if (drag && event.pointerId === drag.pointer) this.markStretch(drag.start, this.plotPosition(event));
    });
    const release = (event, take) => {
      if (!drag || event.pointerId !== drag.pointer) return;
      const { start, startX } = drag;
      drag = null;
      this.markStretch(null);
      if (!take || Math.abs(event.clientX - startX) < DRAG_PIXELS) return;
      const stretch = stretchBetween(start, this.plotPosition(event), this.profile);
      if (stretch) this.showStretch(stretch);
    };
    plot.addEventListener("pointerup", (event) => release(event, true));
    plot.addEventListener("pointercancel", (event) => release(event, false));
    plot.addEventListener("dblclick", () => this.showStretch(null));
  }

  // Where on the profile's axis (scene units) the pointer of event stands, held within the plot.
  plotPosition(event) {
    const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(element("profile-plot").getScreenCTM().inverse());
    const fraction = Math.min(Math.max((point.x - PLOT_INNER.x) / PLOT_INNER.width, 0), 1);
    return this.profile.from + fraction * (this.profile.to - this.profile.from);
  }

  // Shades the stretch from start to end on the plot while it is dragged; null takes the shade away.
  markStretch(start, end) {
    const plot = element("profile-plot");
    let shade = plot.querySelector(".selection");
    if (start === null) {
      if (shade) shade.remove();
      return;
    }
    if (!shade) {
      shade = svgElement("rect", { class: "selection", y: PLOT_INNER.y, height: PLOT_INNER.height });
      plot.append(shade);
    }
    const x = (position) => PLOT_INNER.x + (PLOT_INNER.width * (position - this.profile.from)) /
                            (this.profile.to - this.profile.from);
    shade.setAttribute("x", String(Math.min(x(start), x(end))));
    shade.setAttribute("width", String(Math.abs(x(end) - x(start))));
  }

  showStretch(stretch) {
    if (stretch === null && this.stretch === null) return;
    this.stretch = stretch;
    this.profile = null;
    this.showProfile();
  }

  chooseAxis(axis) {
    if (axis < 0) return;
    this.axis = axis;
    this.stretch = null;
    for (const button of document.querySelectorAll("#profile-axes button")) {
      button.setAttribute("aria-pressed", String(button.dataset.axis === AXES[axis]));
    }
    this.profile = null;
    this.showProfile();
  }

  saveProfile() {
    if (!this.profile || this.profile.empty) return;
    const stretch = this.profile.stretch ? "-" + stretchName(this.profile, "to") : "";
    download(new Blob([profileCsv(this.profile, this.shownTypes())], { type: "text/csv" }),
             this.runName + "-frame" + (this.currentFrame() + 1) + "-density-" + AXES[this.axis] + stretch + ".csv");
  }

  // The view as it stands, at PICTURE_FACTOR times its size on the screen, as a PNG.
  async savePicture() {
    this.pause();
    const button = element("save-picture");
    button.disabled = true;
    const name = this.runName + "-frame" + (this.currentFrame() + 1) + ".png";
    try {
      const drawn = await this.stage.makeImage({ factor: PICTURE_FACTOR, antialias: true, trim: false,
                                                 transparent: true });
      const beads = await createImageBitmap(drawn);
      const canvas = document.createElement("canvas");
      canvas.width = beads.width;
      canvas.height = beads.height;
      onBackground(canvas.getContext("2d"), beads);
      beads.close();
      const picture = await new Promise((done) => canvas.toBlob(done, "image/png"));
      if (!picture) throw new Error("the browser made no PNG of " + canvas.width + " × " + canvas.height);
      download(picture, name);
    } catch (error) {
      say("The picture could not be made: " + (error.message || error), true);
    } finally {
      button.disabled = this.recording !== null;
    }
  }

  recordOrStop() {
    if (this.recording) {
      this.recording.stopAsked = true;
      element("record-movie").disabled = true;
      return;
    }
    this.recordMovie().catch((error) => {
      element("recording").textContent = "The movie could not be recorded: " + (error.message || error);
      element("recording").classList.add("failed");
    });
  }

  // Plays the run once from the first frame to the last, the view as it stands, into a WebM
  // movie of one video frame per trajectory frame, MOVIE_FRAME_MS each. The recorder is paused
  // while the view draws the next frame, so that however long that takes, the movie's rate stays
  // steady. Stopped midway, the movie holds the frames recorded so far.
  async recordMovie() {
    this.pause();
    const frameBefore = this.currentFrame();
    const viewer = this.stage.viewer;
    const source = viewer.renderer.domElement;
    // Video encoders take even sizes.
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(2, source.width - (source.width % 2));
    canvas.height = Math.max(2, source.height - (source.height % 2));
    const context = canvas.getContext("2d");
    const stream = canvas.captureStream(0);
    const track = stream.getVideoTracks()[0];
    // Chromium asks the track for a frame, Firefox the stream (its track has no requestFrame).
    const requestFrame = typeof track.requestFrame === "function" ? () => track.requestFrame() : () => stream.requestFrame();
    const recorder = new MediaRecorder(new MediaStream([track]),
                                       { mimeType: this.movieType, videoBitsPerSecond: MOVIE_BITS_PER_SECOND });
    const captured = frameCaptures(track);
    const pieces = [];
    recorder.addEventListener("dataavailable", (event) => {
      if (event.data.size) pieces.push(event.data);
    });
    // A recorder that fails stops too; the failure is told once the recording has ended.
    let failure = null;
    recorder.addEventListener("error", (event) => (failure = event.error || new Error("the recorder failed")));
    const finished = new Promise((resolve) => recorder.addEventListener("stop", resolve));
    this.recording = { stopAsked: false };
    this.recordingControls(true);
    const said = element("recording");
    said.classList.remove("failed");
    let recorded = 0;
    try {
      for (let frame = 0; frame < this.frameCount && !this.recording.stopAsked && !failure; ++frame) {
        said.textContent = "Recording frame " + (frame + 1) + " of " + this.frameCount;
        // The view draws the frame once, as it would on the screen, and its picture is copied
        // as soon as it is drawn: the view's own canvas keeps it only until the browser shows it.
        await new Promise((copied) => {
          viewer.signals.rendered.addOnce(() => {
            onBackground(context, source);
            copied();
          });
          this.trajectory.setFrame(frame);
          viewer.requestRender();
        });
        if (frame === 0) recorder.start();
        else recorder.resume();
        // The canvas is taken a moment after it is asked for, and the recorder counts that moment
        // into the frame before: this frame is held for as much less.
        const asked = performance.now();
        requestFrame();
        // A browser that never hands the frame over still records it; the movie goes on.
        await Promise.race([captured.next(), wait(CAPTURE_TIMEOUT_MS)]);
        recorded = frame + 1;
        await wait(Math.max(0, MOVIE_FRAME_MS - (performance.now() - asked)));
        recorder.pause();
      }
      if (recorder.state !== "inactive") recorder.stop();
      // A recorder that started ends with a stop, whether asked for or after a failure.
      if (recorded > 0) await finished;
      if (failure) throw failure;
    } finally {
      captured.stop();
      track.stop();
      const stopped = this.recording.stopAsked;
      this.recording = null;
      this.recordingControls(false);
      this.trajectory.setFrame(frameBefore);
      if (recorded > 0 && pieces.length && !failure) {
        const movie = new Blob(pieces, { type: recorder.mimeType || "video/webm" });
        const name = this.runName + ".webm";
        download(movie, name);
        said.textContent = (stopped ? "Stopped after frame " + recorded + " of " + this.frameCount + ": saved "
                                    : "Saved ") + name + ", " + recorded + (recorded === 1 ? " frame" : " frames") +
          " at " + 1000 / MOVIE_FRAME_MS + " a second, " + (movie.size / 1e6).toFixed(1) + " MB";
      }
    }
  }

  // While a movie records, the frame is the recording's: the slider, the player and the picture wait.
  recordingControls(on) {
    element("record-movie").textContent = on ? "Stop recording" : "Record movie";
    element("record-movie").disabled = false;
    element("frame").disabled = on;
    element("save-picture").disabled = on;
    this.playing(false);
  }

  drawBox(box) {
    if (this.boxShown && sameBox(this.boxShown, box)) return;
    if (this.boxComponent) this.stage.removeComponent(this.boxComponent);
    this.boxComponent = this.stage.addComponentFromObject(boxShape(box));
    this.boxComponent.addRepresentation("buffer");
    this.boxShown = Float32Array.from(box);
  }

  // The whole box in view, from the side the scenes' camera looks at it from, with z up.
  wholeBox() {
    const { rotation, right, up, back } = sceneCamera();
    const controls = this.stage.viewerControls;
    controls.orient(rotation);
    const box = this.boxShown;
    const corners = [];
    for (let corner = 0; corner < 8; ++corner) {
      const weights = [corner & 1, (corner >> 1) & 1, (corner >> 2) & 1];
      corners.push([0, 1, 2].map((axis) => weights.reduce((sum, w, edge) => sum + w * box[3 * edge + axis], 0)));
    }
    const middle = [0, 1, 2].map((axis) => (corners[0][axis] + corners[7][axis]) / 2);
    // As close as the camera can stand with every corner in the picture and a tenth to spare.
    const viewer = this.stage.viewer;
    const tanUp = Math.tan((this.stage.parameters.cameraFov * Math.PI) / 360) / 1.1;
    const tanAcross = tanUp * (viewer.width / Math.max(viewer.height, 1));
    let distance = 1;
    for (const corner of corners) {
      const offset = new NGL.Vector3(...corner.map((value, axis) => value - middle[axis]));
      const depth = offset.dot(back);
      distance = Math.max(distance, depth + Math.abs(offset.dot(right)) / tanAcross,
                          depth + Math.abs(offset.dot(up)) / tanUp);
    }
    controls.center(middle);
    controls.distance(distance);
  }
}

// The scenes' camera stands toward this direction from the middle of the box (beadcast-make-scenes),
// and sees 35 degrees across a 4:3 picture: about 27 degrees up and down, NGL's measure.
const CAMERA_FOV = 27;
const TOWARD_CAMERA = [0.62, -1.0, 0.42];

// The rotation that turns the world so that NGL's camera, which looks down -z with y up, sees the
// box as the scenes' camera does, z up on the screen; and the camera's axes in the world.
function sceneCamera() {
  const back = new NGL.Vector3(...TOWARD_CAMERA).normalize();
  const right = new NGL.Vector3(0, 0, 1).cross(back).normalize();
  const up = new NGL.Vector3().crossVectors(back, right);
  // Columns right, up, back take the view's axes into the world; the world turns the other way.
  const rotation = new NGL.Matrix4().makeBasis(right, up, back).transpose();
  return { rotation, right, up, back };
}

// What the page says where the 3-D view would be when the browser cannot draw WebGL. Firefox calls
// the setting hardware acceleration, Chromium graphics acceleration.
const NO_WEBGL = "No 3-D view: this browser cannot draw WebGL here. Turn on hardware acceleration " +
  "(graphics acceleration) in the browser's settings, or open this page in another browser. The legend, " +
  "the frames and the profile work without it.";

// The stage of the 3-D view; null where the browser cannot draw WebGL (switched off, or no graphics
// driver that offers it, as in many a remote desktop or virtual machine). NGL's viewer then has no
// renderer and its stage is left half made, without controls: the view gives way to a line that
// says what is missing and what to do.
function makeStage() {
  const stage = new NGL.Stage("viewport", { backgroundColor: BACKGROUND, cameraFov: CAMERA_FOV, tooltip: false });
  if (stage.viewer.renderer) {
    window.addEventListener("resize", () => stage.handleResize());
    return stage;
  }
  const viewport = element("viewport");
  viewport.removeAttribute("role");
  viewport.removeAttribute("aria-label");
  const line = document.createElement("p");
  line.id = "no-webgl";
  line.setAttribute("role", "alert");
  line.textContent = NO_WEBGL;
  viewport.replaceChildren(line);
  return null;
}

async function start() {
  const stage = makeStage();
  const [gro, xtc] = await Promise.all([fetchFile("run.gro"), fetchFile("run.xtc")]);
  const component = stage ? await stage.loadFile(gro.blob, { ext: "gro", name: "run.gro" }) : null;
  const structure = component ? component.structure : await NGL.autoLoad(gro.blob, { ext: "gro", name: "run.gro" });
  const frames = await NGL.autoLoad(xtc.blob, { ext: "xtc", name: "run.xtc" });
  const atoms = structure.atomCount;
  if (frames.coordinates.length === 0) throw new Error("run.xtc holds no frame");
  frames.coordinates.forEach((coordinates, frame) => {
    if (coordinates.length !== 3 * atoms) {
      throw new Error("frame " + (frame + 1) + " of run.xtc holds " + coordinates.length / 3 +
                      " beads, but run.gro has " + atoms);
    }
  });
  // Pictures, movies and profiles are named after the run, as beadcast-view names its files.
  const runName = (gro.name || "").replace(/\.gro$/, "") || "run";
  const view = new View(structure, frames, { stage, component, runName, precision: await xtcPrecision(xtc.blob) });
  view.show();
  if (!element("status").classList.contains("failed")) {
    say(atoms + " beads in " + view.types.length + " types, " + view.frameCount +
        (view.frameCount === 1 ? " frame" : " frames"));
  }
  return view;
}

// Tests and the console reach the view through window.beadcastView once body[data-state] is "ready".
start().then(
  (view) => {
    window.beadcastView = view;
    document.body.dataset.state = "ready";
  },
  (error) => {
    say(String(error.message || error), true);
    document.body.dataset.state = "failed";
  },
);
