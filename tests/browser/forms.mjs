// The Media and Printing Defaults pages, filled in and submitted in the
// browser as a person would: the loaded form's offsets (top 1.5 mm, left
// -0.5 mm) and the print direction "One direction". The new values show
// over IPP, and the next job prints one direction with its dots moved by
// the offsets, dot for dot against the same job printed before. Last, the
// Add Printer page's form adds a printer.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import test from 'node:test';

import {
  darkPixelsOfFiles, launchBrowser, marksPostScript, mediaMember, offsetDots, openPage, previewStream, printJob, printerAttributes,
  rasterFromPostScript, shiftMismatches, stringsTable, submitForm, testContext, visit,
} from './browser_lib.mjs';

const context = testContext();
const printer = 'dmpr24';
const top = 1.5;    // mm, down
const left = -0.5;  // mm, right
// Where the app serves its labels (app_system.cpp, strings_path).
const stringsPath = '/dmpr-app/en.strings';

// The app's own fields on a Printing Defaults page: name, kind, the label
// beside it, and for a list its choices (value, text).
function vendorFields(page) {
  return page.$$eval('[name^="dmpr-"]', (fields) => fields.map((field) => ({
    name: field.name,
    kind: field.tagName === 'SELECT' ? 'select' : field.type,
    label: field.closest('tr')?.querySelector('th')?.textContent.trim().replace(/:$/, '') ?? '',
    choices: field.tagName === 'SELECT' ? [...field.options].map((o) => ({ value: o.value, text: o.textContent.trim() })) : [],
  })));
}

// Types text into a field in place of what it holds.
async function retype(page, selector, text) {
  await page.$eval(selector, (field) => { field.value = ''; });
  await page.type(selector, text);
}

test('the Media and Printing Defaults forms, submitted in the browser, reach IPP and the next job', async (t) => {
  const raster = await rasterFromPostScript(context, 'marks', marksPostScript, 180);
  const before = await printJob(context, printer, raster, 'image/pwg-raster', 'before');
  assert.equal(before.state, 'completed');

  const browser = await launchBrowser(context);
  t.after(() => browser.close());
  const watch = await openPage(browser);
  const { page } = watch;

  await t.test('the Media page takes the loaded form\'s offsets', async () => {
    await visit(page, `${context.web}/${printer}/media`);
    await retype(page, 'input[name="ready0-top-offset"]', String(top));
    await retype(page, 'input[name="ready0-left-offset"]', String(left));
    assert.equal(await submitForm(page, `/${printer}/media`), 'Changes saved.');
    await visit(page, `${context.web}/${printer}/media`);
    assert.equal(Number(await page.$eval('input[name="ready0-top-offset"]', (f) => f.value)), top);
    assert.equal(Number(await page.$eval('input[name="ready0-left-offset"]', (f) => f.value)), left);
  });

  await t.test('the Printing Defaults page labels the app\'s options from its strings table', async () => {
    const strings = await stringsTable(context, stringsPath);
    await visit(page, `${context.web}/${printer}/printing`);
    const fields = await vendorFields(page);
    const optionNames = Object.keys(strings).filter((key) => !key.includes('.'));
    assert.deepEqual(fields.map((f) => f.name).sort(), optionNames.sort(), 'the page shows other options than the table has');
    for (const field of fields) {
      assert.equal(field.label, strings[field.name], `${field.name}'s label`);
      assert.notEqual(field.label, field.name);
      for (const choice of field.choices) {
        assert.equal(choice.text, strings[`${field.name}.${choice.value}`], `${field.name} = ${choice.value}'s label`);
        assert.notEqual(choice.text, choice.value);
      }
    }
    const direction = fields.find((f) => f.name === 'dmpr-print-direction');
    assert.equal(direction?.kind, 'select');
    assert.ok(direction.choices.some((c) => c.value === 'unidirectional'), 'no unidirectional choice');
  });

  await t.test('the Printing Defaults page takes a print direction', async () => {
    await visit(page, `${context.web}/${printer}/printing`);
    await page.select('select[name="dmpr-print-direction"]', 'unidirectional');
    assert.equal(await submitForm(page, `/${printer}/printing`), 'Changes saved.');
    await visit(page, `${context.web}/${printer}/printing`);
    assert.equal(await page.$eval('select[name="dmpr-print-direction"]', (s) => s.value), 'unidirectional');
  });

  await t.test('IPP shows both forms\' values', async () => {
    const attributes = await printerAttributes(context, printer);
    for (const name of ['media-col-default', 'media-col-ready']) {
      assert.equal(mediaMember(attributes[name], 'media-top-offset'), Math.round(top * 100), name);
      assert.equal(mediaMember(attributes[name], 'media-left-offset'), Math.round(left * 100), name);
    }
    assert.equal(attributes['dmpr-print-direction-default'], 'unidirectional');
  });

  await t.test('the next job prints one direction, its dots moved by the offsets', async () => {
    const after = await printJob(context, printer, raster, 'image/pwg-raster', 'after');
    assert.equal(after.state, 'completed');
    const old = await previewStream(context, before.stream, path.join(context.work, 'before'));
    const now = await previewStream(context, after.stream, path.join(context.work, 'after'));
    assert.ok(old.wellFormed && now.wellFormed, `${old.summary}\n${now.summary}`);
    assert.match(old.summary, /direction not set/);
    assert.match(now.summary, /direction unidirectional \(ESC U 1\)/);
    assert.ok((await fs.readFile(after.stream)).includes(Buffer.from([0x1b, 0x55, 0x01])), 'no ESC U 1 in the stream');
    assert.equal(now.pages.length, 1);

    const [a, b] = await darkPixelsOfFiles(browser, [old.pages[0], now.pages[0]]);
    assert.ok(a.count > 0, 'the first job printed nothing');
    assert.equal(b.count, a.count, 'the moved page has another number of dots');
    const dx = offsetDots(left, old.dpi.h);
    const dy = offsetDots(top, old.dpi.v);
    const mismatch = shiftMismatches(a, b, dx, dy);
    assert.equal(mismatch.count, 0, `the page is not the first one moved ${dx} right, ${dy} down; first difference at ${JSON.stringify(mismatch.first)}`);
  });

  await t.test('the Add Printer page adds a printer and leads to its page', async () => {
    await visit(page, `${context.web}/addprinter`);
    await page.type('#printer_name', 'added');
    await page.select('#driver_name', 'dmpr9');
    await page.type('#device_uri', `file://${path.join(context.server, 'out')}?ext=prn`);
    const [response] = await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('input[type=submit]')]);
    assert.equal(response.status(), 200);
    assert.match(new URL(page.url()).pathname, /^\/added\/?$/);
    const attributes = await printerAttributes(context, 'added');
    assert.equal(attributes['media-default'], 'na_letter_8.5x11in');
  });

  await t.test('no page had an error', () => assert.deepEqual(watch.errors, []));
});
