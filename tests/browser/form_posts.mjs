// The Media and Printing Defaults forms posted straight to the server, as
// a script or a stale page would, past the browser's own min/max checks:
// the fields are those the pages' forms send, with values changed.
// - Without the page's session token nothing changes.
// - Out-of-range values (a form offset of 9.9 mm, dmpr-vertical-offset
//   9999, dmpr-print-direction "bogus") are stored by PAPPL, which checks
//   none of them; the app drops them (its log says so), and no job prints
//   with them, neither one sent meanwhile nor one sent after.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import test from 'node:test';

import {
  darkPixelsOfFiles, formFields, launchBrowser, logSize, marksPostScript, mediaMember, offsetDots, openPage, postForm,
  previewStream, printJob, printerAttributes, rasterFromPostScript, shiftMismatches, testContext, visit,
  waitForAttributes, waitForLogLines,
} from './browser_lib.mjs';

const context = testContext();
const printer = 'dmpr24';
const mediaPath = `/${printer}/media`;
const printingPath = `/${printer}/printing`;

// fields with the named values replaced (or added), and those named in
// drop left out.
function changed(fields, values, drop = []) {
  const result = fields.filter(([name]) => !(name in values) && !drop.includes(name));
  for (const [name, value] of Object.entries(values)) result.push([name, value]);
  return result;
}

async function streamBytes(stream) {
  return fs.readFile(stream).catch(() => Buffer.alloc(0));
}

test('forms posted past the browser: no token changes nothing, out-of-range values never print', async (t) => {
  const raster = await rasterFromPostScript(context, 'marks', marksPostScript, 180);
  const reference = await printJob(context, printer, raster, 'image/pwg-raster', 'reference');
  assert.equal(reference.state, 'completed');

  const browser = await launchBrowser(context);
  t.after(() => browser.close());
  const { page } = await openPage(browser);
  await visit(page, context.web + mediaPath);
  const mediaFields = await formFields(page, mediaPath);
  await visit(page, context.web + printingPath);
  const printingFields = await formFields(page, printingPath);
  assert.ok(mediaFields.some(([name]) => name === 'session'), 'the Media form has no session token');

  await t.test('without the page\'s session token, or with a wrong one, nothing changes', async () => {
    const before = await printerAttributes(context, printer);
    const media = { 'ready0-top-offset': '2.0', 'ready0-left-offset': '1.0' };
    const printing = { 'dmpr-print-direction': 'bidirectional', 'dmpr-vertical-offset': '100' };
    const cases = [
      ['Media, no token', mediaPath, changed(mediaFields, media, ['session'])],
      ['Media, wrong token', mediaPath, changed(mediaFields, { ...media, session: '0'.repeat(64) })],
      ['Printing Defaults, no token', printingPath, changed(printingFields, printing, ['session'])],
      ['Printing Defaults, wrong token', printingPath, changed(printingFields, { ...printing, session: '0'.repeat(64) })],
    ];
    for (const [name, pagePath, fields] of cases) {
      const result = await postForm(context, pagePath, fields);
      assert.equal(result.banner, 'Invalid form submission.', name);
    }
    assert.deepEqual(await printerAttributes(context, printer), before);
  });

  await t.test('out-of-range values are dropped and reach no job', async () => {
    const from = await logSize(context);
    const media = await postForm(context, mediaPath, changed(mediaFields, { 'ready0-top-offset': '9.9', 'ready0-left-offset': '-0.5' }));
    assert.equal(media.banner, 'Changes saved.', 'the Media page refused the post');
    const printing = await postForm(context, printingPath,
      changed(printingFields, { 'dmpr-vertical-offset': '9999', 'dmpr-print-direction': 'bogus' }));
    assert.equal(printing.banner, 'Changes saved.', 'the Printing Defaults page refused the post');

    // A job while the values may still be stored, and one once the log
    // says every one was dropped.
    const meanwhile = await printJob(context, printer, raster, 'image/pwg-raster', 'meanwhile');
    console.log('waiting for the app\'s log to say it dropped the form\'s offset 990, the vertical offset 9999 and the direction "bogus"');
    const dropped = await waitForLogLines(context, from, [
      /stored offset 990 \(1\/100 mm\) of \S+ is beyond 5 mm; dropped/,
      /stored dmpr-vertical-offset-default '9999' is not a supported value; dropped/,
      /stored dmpr-print-direction-default 'bogus' is not a supported value; dropped/,
    ]);
    console.log(dropped.join('\n'));

    // The app logs a drop before it stores the printer's new defaults:
    // once the bad values are gone, the values in their place are checked.
    const attributes = await waitForAttributes(context, printer, (a) =>
      mediaMember(a['media-col-default'], 'media-top-offset') !== 990 &&
      mediaMember(a['media-col-ready'], 'media-top-offset') !== 990 &&
      a['dmpr-vertical-offset-default'] !== '9999' && a['dmpr-print-direction-default'] !== 'bogus');
    for (const name of ['media-col-default', 'media-col-ready']) {
      assert.equal(mediaMember(attributes[name], 'media-top-offset'), 0, `${name}: ${attributes[name]}`);
      assert.equal(mediaMember(attributes[name], 'media-left-offset'), -50, `${name} lost the good offset`);
    }
    assert.equal(attributes['dmpr-vertical-offset-default'], '0');
    assert.equal(attributes['dmpr-print-direction-default'], 'printer-default');

    // After: the reference job moved by the good left offset alone, no
    // direction command.
    const after = await printJob(context, printer, raster, 'image/pwg-raster', 'after');
    assert.equal(after.state, 'completed');
    const old = await previewStream(context, reference.stream, path.join(context.work, 'reference'));
    const now = await previewStream(context, after.stream, path.join(context.work, 'after'));
    assert.ok(now.wellFormed, now.summary);
    assert.match(now.summary, /direction not set/);
    const [a, b] = await darkPixelsOfFiles(browser, [old.pages[0], now.pages[0]]);
    const mismatch = shiftMismatches(a, b, offsetDots(-0.5, old.dpi.h), 0);
    assert.equal(mismatch.count, 0, `the job is not the reference moved left alone: first difference at ${JSON.stringify(mismatch.first)}`);

    // Meanwhile: refused for the form's offset with nothing printed, or
    // printed exactly as the job after.
    const meanwhileBytes = await streamBytes(meanwhile.stream);
    if (meanwhile.state === 'completed') {
      assert.ok(meanwhileBytes.equals(await streamBytes(after.stream)), 'the job meanwhile printed other bytes than the job after');
    } else {
      assert.equal(meanwhile.state, 'aborted');
      assert.equal(meanwhileBytes.length, 0, 'the refused job printed bytes');
    }
    console.log(`the job sent meanwhile ended ${meanwhile.state}`);
  });
});
