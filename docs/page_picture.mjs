// A screenshot of beadcast-view's page, as ./dev.sh pictures takes it: headless Chromium opens the
// page that beadcast-view serves for a run, switches off the bead types named (the solvent) and
// saves the picture.
//
//   node docs/page_picture.mjs OUT PICTURE.png [RESNO ...]

import { writeFileSync } from "node:fs";

import { drawn, launchBrowser, openView, startView, stopView } from "../tests/web/support.mjs";

const [base, picture, ...hidden] = process.argv.slice(2);
if (!base || !picture) {
  console.error("usage: node docs/page_picture.mjs OUT PICTURE.png [RESIDUE_NUMBER_TO_HIDE ...]");
  process.exit(2);
}

const cleanups = [];
const hooks = { after: (cleanup) => cleanups.push(cleanup) };
try {
  const view = await startView(base);
  hooks.after(() => stopView(view));
  const browser = await launchBrowser(hooks);
  const { page, problems } = await openView(browser, view.url, { width: 960, height: 720 });
  for (const resno of hidden) {
    await page.click("#types input[data-resno='" + resno + "']");
  }
  await drawn(page);
  writeFileSync(picture, await page.screenshot());
  if (problems.length) throw new Error(problems.join("\n"));
} finally {
  for (const cleanup of cleanups.reverse()) await cleanup();
}
