// The printer's Preview page (PRINTER/preview, linked as "Preview" from
// the printer's pages): for a job, one image per page of what the printer
// put on paper. Each image, read back through a canvas in the page, has as
// many dark pixels as dmpr-preview draws from the job's stream, and where
// the two are the same size, the same pixels.
import assert from 'node:assert/strict';
import path from 'node:path';
import test from 'node:test';

import {
  darkPixelsOfFiles, darkPixelsOfImages, launchBrowser, marksPostScript, openPage, previewStream, printJob,
  rasterFromPostScript, shiftMismatches, testContext, visit,
} from './browser_lib.mjs';

const context = testContext();
const printer = 'dmpr24';

// Two pages that differ: the marks, then two crossing bars.
const twoPages = `${marksPostScript}
newpath 108 360 moveto 396 0 rlineto 0 54 rlineto -396 0 rlineto closepath fill
newpath 270 144 moveto 54 0 rlineto 0 504 rlineto -54 0 rlineto closepath fill
showpage
`;

// The job's images on the page: its pages, not the icons or the alignment page.
const jobImages = '.content img[src*="preview.png"]';

// On the Preview page, picks the job: a link naming its id, or a list of
// jobs to choose from; else the page shows the job it shows by itself
// (the newest).
async function chooseJob(page, id) {
  const link = await page.$$eval('a[href]', (links, jobId) => links.map((a) => a.href)
    .find((href) => new RegExp(`[?&]job(-id)?=${jobId}(&|$)`).test(href)), id);
  if (link) return visit(page, link);
  const list = await page.$(`select option[value="${id}"]`);
  if (!list) return null;
  const name = await list.evaluate((option) => option.parentElement.name);
  await page.select(`select[name="${name}"]`, String(id));
  const submit = await page.$(`form:has(select[name="${name}"]) [type=submit]`);
  if (!submit) return null;
  return Promise.all([page.waitForNavigation({ waitUntil: 'load' }), submit.click()]);
}

test('the Preview page shows each page of a job with the dots its printer printed', async (t) => {
  const raster = await rasterFromPostScript(context, 'two-pages', twoPages, 180);
  const job = await printJob(context, printer, raster, 'image/pwg-raster', 'preview-job');
  assert.equal(job.state, 'completed');
  const reference = await previewStream(context, job.stream, path.join(context.work, 'reference'));
  assert.ok(reference.wellFormed, reference.summary);
  assert.equal(reference.pages.length, 2);

  const browser = await launchBrowser(context);
  t.after(() => browser.close());
  const expected = await darkPixelsOfFiles(browser, reference.pages);
  const watch = await openPage(browser);
  const { page } = watch;

  await t.test('the printer\'s page links to its Preview page', async () => {
    await visit(page, `${context.web}/${printer}/`);
    const preview = await page.$$eval('a[href]', (links) => links.find((a) => a.textContent.trim() === 'Preview')?.href);
    assert.ok(preview, 'no "Preview" link on the printer\'s page');
    assert.equal(new URL(preview).pathname, `/${printer}/preview`);
    const response = await visit(page, preview);
    assert.equal(response.status(), 200);
    await chooseJob(page, job.id);
  });

  await t.test('one image per page, each with the job\'s dots', async () => {
    const broken = await page.$$eval(jobImages, (images) => Promise.all(images.map((image) =>
      image.decode().then(() => null, () => image.src))));
    assert.deepEqual(broken.filter((src) => src !== null), [], 'images that did not load');
    const shown = await darkPixelsOfImages(page, jobImages);
    assert.equal(shown.length, expected.length, 'another number of images than the job has pages');
    shown.forEach((image, i) => {
      assert.ok(expected[i].count > 0);
      assert.equal(image.count, expected[i].count, `page ${i + 1}: dark pixels`);
      if (image.width === expected[i].width && image.height === expected[i].height)
        assert.equal(shiftMismatches(expected[i], image, 0, 0).count, 0, `page ${i + 1}: other pixels than dmpr-preview's`);
    });
  });

  await t.test('no page had an error', () => assert.deepEqual(watch.errors, []));
});
