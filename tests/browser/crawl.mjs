// Every page of the web interface that a person reaches by links from /,
// in headless Chromium, with every request that would leave the machine
// refused (PAPPL's stock pages ask for web fonts and map tiles): each
// answers 200, runs without a script error or a console error of its own,
// still has its stylesheet, heading and footer, and the main pages are kept
// as screenshots (ARTIFACTS/*.png). The server has two printers and one
// finished job, so the job lists have a row to draw.
import assert from 'node:assert/strict';
import path from 'node:path';
import test from 'node:test';

import { launchBrowser, openPage, printJob, rasterFromPostScript, testContext, visit } from './browser_lib.mjs';

const context = testContext();
const printers = ['dmpr24', 'dmpr9'];

// Pages every crawl must reach: the system's, and each printer's.
const expectedPages = ['/', '/addprinter', '/config',
  ...printers.flatMap((p) => [`/${p}/`, `/${p}/printing`, `/${p}/media`, `/${p}/jobs`, `/${p}/config`, `/${p}/delete`])];

// The pages kept as screenshots, by file name.
const screenshots = {
  'system': '/',
  'printer': '/dmpr24/',
  'printing-defaults': '/dmpr24/printing',
  'media': '/dmpr24/media',
  'add-printer': '/addprinter',
  'jobs': '/dmpr24/jobs',
};

const footer = 'dmpr-app: a printer application for serial-impact dot-matrix printers.';

// What a page shows once loaded: its heading, footer, whether its own
// stylesheet has rules (the blocked font import must not empty it), and
// the links on it.
function pageFacts(page) {
  return page.evaluate(() => ({
    heading: document.querySelector('h1')?.textContent.trim() ?? '',
    footer: document.querySelector('.footer')?.textContent.trim() ?? '',
    styled: [...document.styleSheets].some((sheet) => {
      try { return sheet.href?.endsWith('/style.css') && sheet.cssRules.length > 0; } catch { return false; }
    }),
    links: [...document.querySelectorAll('a[href]')].map((a) => a.href),
    text: document.body.innerText,
  }));
}

test('every page reached by links from / loads cleanly with external requests refused', async (t) => {
  const raster = await rasterFromPostScript(context, 'box', '%!PS\n72 504 moveto 216 0 rlineto 0 216 rlineto -216 0 rlineto closepath fill showpage\n', 180);
  const job = await printJob(context, 'dmpr24', raster, 'image/pwg-raster', 'finished-job');
  assert.equal(job.state, 'completed', 'the job for the job list did not complete');

  const browser = await launchBrowser(context);
  t.after(() => browser.close());
  const watch = await openPage(browser);
  const origin = new URL(context.web).origin;

  const queue = ['/'];
  const visited = new Map();  // path -> what the page showed
  const problems = [];
  let blockedTotal = 0;
  for (let i = 0; i < queue.length; ++i) {
    const pagePath = queue[i];
    watch.errors.length = 0;
    watch.blocked.length = 0;
    const response = await visit(watch.page, origin + pagePath);
    const status = response ? response.status() : 'no response';
    if (status !== 200) problems.push(`${pagePath}: HTTP ${status}`);
    const facts = await pageFacts(watch.page);
    for (const error of watch.errors) problems.push(`${pagePath}: ${error}`);
    if (!facts.heading) problems.push(`${pagePath}: no heading`);
    if (facts.footer !== footer) problems.push(`${pagePath}: footer is "${facts.footer}"`);
    if (!facts.styled) problems.push(`${pagePath}: its stylesheet did not apply`);
    blockedTotal += watch.blocked.length;
    visited.set(pagePath, { ...facts, blocked: [...watch.blocked] });

    const shot = Object.entries(screenshots).find(([, p]) => p === pagePath);
    if (shot) await watch.page.screenshot({ path: path.join(context.artifacts, `${shot[0]}.png`), fullPage: true });

    for (const link of facts.links) {
      const url = new URL(link);
      if (url.origin !== origin) continue;
      const target = url.pathname + url.search;
      if (!queue.includes(target)) queue.push(target);
    }
  }

  console.log(`visited ${visited.size} pages; refused ${blockedTotal} requests that would have left the machine`);
  for (const [p, facts] of visited) if (facts.blocked.length) console.log(`  ${p}: refused ${[...new Set(facts.blocked)].join(', ')}`);

  await t.test('no page failed', () => assert.deepEqual(problems, []));
  await t.test('the crawl reached the system pages and every printer\'s pages', () => {
    assert.deepEqual(expectedPages.filter((p) => !visited.has(p)), []);
  });
  await t.test('the stock pages asked for outside resources, and were refused', () => {
    assert.ok(blockedTotal > 0, 'no request was refused: is the interception in place?');
  });
  await t.test('the job list shows the finished job', () => {
    const jobs = visited.get('/dmpr24/jobs')?.text ?? '';
    assert.match(jobs, /finished-job/);
    assert.match(jobs, /Completed/);
  });
  await t.test('the system page lists both printers', () => {
    for (const p of printers) assert.ok(visited.has(`/${p}/`), `no link to ${p}'s page`);
  });
});
