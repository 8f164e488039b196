// A beadcast run in the browser: run.gro names the beads, run.xtc holds every frame. Each bead type
// is one sphere representation of NGL in the colour its scenes drew it in, switched on and off from
// the legend; the frame slider and the player step through the trajectory.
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

// Residue number N is the N-th colour word of the scenes, in the RGB that POV-Ray's colors.inc
// declares for it, as in viewers/beadcast.pml and viewers/beadcast.vmd. Residue 13 stands for
// every other word and is white, which none of the twelve is.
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

async function fetchBlob(name) {
  const response = await fetch(name, { cache: "no-store" });
  if (!response.ok) {
    throw new Error("cannot load " + name + ": " + response.status + " " + response.statusText);
  }
  return response.blob();
}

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

function sameBox(one, other) {
  return one.length === other.length && Array.prototype.every.call(one, (value, i) => value === other[i]);
}

class View {
  constructor(stage, component, frames) {
    this.stage = stage;
    this.component = component;
    this.frames = frames;
    this.frameCount = frames.coordinates.length;
    this.representations = new Map(); // residue number -> NGL representation
    this.counts = new Map(); // residue number -> beads
    this.boxComponent = null;
    this.boxShown = null;
    this.timer = null;
  }

  show() {
    const structure = this.component.structure;
    structure.eachAtom((atom) => this.counts.set(atom.resno, (this.counts.get(atom.resno) || 0) + 1));
    // The structure's own coordinates give way to the trajectory's first frame before anything is drawn.
    structure.updatePosition(this.frames.coordinates[0]);
    const legend = element("types");
    for (const type of BEAD_TYPES) {
      const count = this.counts.get(type.resno);
      if (!count) continue;
      const representation = this.component.addRepresentation("spacefill", {
        name: type.word,
        sele: String(type.resno),
        color: hexColour(type.rgb),
        radiusType: "size",
        radiusSize: BEAD_RADIUS * ANGSTROM_PER_UNIT,
        radiusScale: 1,
      });
      this.representations.set(type.resno, representation);
      legend.append(this.legendEntry(type, count, representation));
    }
    const known = new Set(BEAD_TYPES.map((type) => type.resno));
    const strays = [...this.counts.keys()].filter((resno) => !known.has(resno));
    if (strays.length) {
      say("run.gro has residue numbers that name no bead type: " + strays.join(", "), true);
    }
    this.trajectory = this.component.addTrajectory(this.frames, {
      initialFrame: 0,
      superpose: false,
      centerPbc: false,
      removePbc: false,
      removePeriodicity: false,
    });
    this.trajectory.signals.frameChanged.add((frame) => this.frameShown(frame));
    this.wireControls();
    this.frameShown(0);
    this.trajectory.setFrame(0);
    this.wholeBox();
  }

  legendEntry(type, count, representation) {
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = true;
    box.dataset.resno = String(type.resno);
    box.addEventListener("change", () => representation.setVisibility(box.checked));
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
      this.trajectory.setFrame(Number(slider.value));
    });
    element("frame-count").textContent = String(this.frameCount);
    element("play").addEventListener("click", () => this.play());
    element("pause").addEventListener("click", () => this.pause());
    element("whole-box").addEventListener("click", () => this.wholeBox());
    element("whole-box").disabled = false;
    this.playing(false);
  }

  playing(on) {
    element("play").disabled = on || this.frameCount < 2;
    element("pause").disabled = !on;
  }

  play() {
    if (this.timer !== null || this.frameCount < 2) return;
    this.playing(true);
    this.timer = setInterval(() => {
      this.trajectory.setFrame((this.trajectory.trajectory.currentFrame + 1) % this.frameCount);
    }, PLAY_INTERVAL_MS);
  }

  pause() {
    if (this.timer === null) return;
    clearInterval(this.timer);
    this.timer = null;
    this.playing(false);
  }

  frameShown(frame) {
    if (frame < 0) return;
    element("frame").value = String(frame);
    element("frame-number").textContent = String(frame + 1);
    const time = this.frames.times[frame];
    element("frame-time").textContent = time === undefined ? "–" : String(Number(time.toPrecision(6)));
    this.drawBox(this.frames.boxes[frame]);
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

async function start() {
  const stage = new NGL.Stage("viewport", { backgroundColor: BACKGROUND, cameraFov: CAMERA_FOV, tooltip: false });
  window.addEventListener("resize", () => stage.handleResize());
  const [groBlob, xtcBlob] = await Promise.all([fetchBlob("run.gro"), fetchBlob("run.xtc")]);
  const component = await stage.loadFile(groBlob, { ext: "gro", name: "run.gro" });
  const frames = await NGL.autoLoad(xtcBlob, { ext: "xtc", name: "run.xtc" });
  const atoms = component.structure.atomCount;
  if (frames.coordinates.length === 0) throw new Error("run.xtc holds no frame");
  frames.coordinates.forEach((coordinates, frame) => {
    if (coordinates.length !== 3 * atoms) {
      throw new Error("frame " + (frame + 1) + " of run.xtc holds " + coordinates.length / 3 +
                      " beads, but run.gro has " + atoms);
    }
  });
  const view = new View(stage, component, frames);
  view.show();
  if (!element("status").classList.contains("failed")) {
    say(atoms + " beads in " + view.representations.size + " types, " + view.frameCount +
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
