// What the browser tests of dmpr-app share: the server run.sh started, a
// headless Chromium page that keeps every request on this machine, the IPP
// requests made with ipptool, the app's log, and the printed streams drawn
// with dmpr-preview. Nothing here waits on a clock: a page is ready on its
// own events, a job when IPP says it has ended, a change of the app's when
// its log says so.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));

// The run's addresses and tools, from run.sh's arguments: web (the web
// interface's origin), ipp (the server's ipp:// URI), server (its work
// folder: out/PRINTER/JOB.prn), log, work, artifacts, chromium, ipptool,
// preview, harness (tests/app_e2e).
export function testContext(argv = process.argv.slice(2)) {
  const context = {};
  for (let i = 0; i + 1 < argv.length; i += 2) context[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const key of ['web', 'ipp', 'server', 'log', 'work', 'artifacts', 'chromium', 'ipptool', 'preview', 'harness'])
    if (!context[key]) throw new Error(`run.sh gave no --${key}`);
  return context;
}

// Runs a program; resolves with its exit status and output whatever the
// status (the tests say what they expected of it).
export function run(program, args) {
  return new Promise((resolve) => {
    execFile(program, args, { maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
      const status = error ? (typeof error.code === 'number' ? error.code : -1) : 0;
      resolve({ status, stdout, stderr });
    });
  });
}

// Whether a request stays on this machine: the loopback names, and the
// browser's own data: and blob: URLs.
export function isLocal(url) {
  const u = new URL(url);
  if (['data:', 'blob:', 'about:'].includes(u.protocol)) return true;
  return ['127.0.0.1', 'localhost', '[::1]'].includes(u.hostname);
}

// Headless Chromium as root. Besides the page's request interception, the
// browser resolves no host name but localhost, so a request that escaped
// the interception fails here rather than leave the machine (and shows as
// an error of the page's). No time limits: CTest's TIMEOUT is the bound.
export function launchBrowser(context) {
  return puppeteer.launch({
    executablePath: context.chromium,
    headless: true,
    args: ['--no-sandbox', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1'],
    timeout: 0,
    protocolTimeout: 0,
    defaultViewport: { width: 1000, height: 1100 },
  });
}

// A page whose requests that would leave the machine are refused, and
// which keeps what went wrong: blocked (the refused URLs), errors (script
// errors, console errors other than a refused request, local requests that
// failed or answered 400 and up). Both lists grow until cleared.
export async function openPage(browser) {
  const page = await browser.newPage();
  page.setDefaultTimeout(0);
  page.setDefaultNavigationTimeout(0);
  // Every page as on a first visit, with no cached copy to revalidate:
  // PAPPL 1.3.1 answers a conditional request with a 304 that has a body
  // ("304 - Not Modified"), which Chromium takes as the start of the next
  // response on the connection (ERR_INVALID_HTTP_RESPONSE), and whether
  // Chromium revalidates an icon depends on the clock.
  await page.setCacheEnabled(false);
  const watch = { page, blocked: [], errors: [] };
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (isLocal(request.url())) {
      request.continue();
    } else {
      watch.blocked.push(request.url());
      request.abort('blockedbyclient');
    }
  });
  page.on('pageerror', (error) => watch.errors.push(`script error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    const source = message.location()?.url ?? '';
    if (watch.blocked.includes(source) || message.text().includes('ERR_BLOCKED_BY_CLIENT')) return;
    watch.errors.push(`console error: ${message.text()} (${source})`);
  });
  page.on('requestfailed', (request) => {
    if (!isLocal(request.url())) return;  // refused above, counted in blocked
    watch.errors.push(`request failed: ${request.url()}: ${request.failure()?.errorText}`);
  });
  page.on('response', (response) => {
    if (isLocal(response.url()) && response.status() >= 400)
      watch.errors.push(`${response.url()} answered ${response.status()}`);
  });
  return watch;
}

// Goes to url and waits for its load event; returns the final response
// (after redirects).
export function visit(page, url) {
  return page.goto(url, { waitUntil: 'load' });
}

// Submits the form on the page whose action ends in actionPath, and waits
// for the page it leads to. Returns the text of the page's banner (PAPPL's
// "Changes saved." and its refusals), or null.
export async function submitForm(page, actionPath) {
  const button = `form[action$="${actionPath}"] input[type=submit]`;
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click(button)]);
  return page.$eval('.banner', (banner) => banner.textContent.trim()).catch(() => null);
}

// The fields the form on the page would send as it stands (name, value
// pairs, as the browser builds them).
export function formFields(page, actionPath) {
  return page.$eval(`form[action$="${actionPath}"]`, (form) => [...new FormData(form)].map(([k, v]) => [k, String(v)]));
}

// Posts fields to the server as a plain form (no browser, so no check of
// min, max or step). Returns the status and the page's banner.
export async function postForm(context, pagePath, fields) {
  const response = await fetch(context.web + pagePath, {
    method: 'POST',
    // PAPPL takes the type as the browser sends it, without a charset.
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
    redirect: 'manual',
  });
  const html = await response.text();
  const banner = /class="banner">([^<]*)</.exec(html);
  return { status: response.status, banner: banner ? banner[1].trim() : null };
}

// The attributes of a printer that the tests read (get-attributes.test),
// as name -> the value ipptool shows.
export async function printerAttributes(context, printer) {
  const result = await run(context.ipptool, ['-tv', `${context.ipp}/ipp/print/${printer}`, path.join(here, 'get-attributes.test')]);
  if (result.status !== 0) throw new Error(`Get-Printer-Attributes failed:\n${result.stdout}${result.stderr}`);
  const attributes = {};
  for (const line of result.stdout.split('\n')) {
    const match = /^\s+([a-z0-9-]+) \([^)]*\) = (.*)$/.exec(line);
    if (match && !['attributes-charset', 'attributes-natural-language', 'printer-uri', 'requested-attributes'].includes(match[1]))
      attributes[match[1]] = match[2];
  }
  return attributes;
}

// Asks for the printer's attributes until done(attributes) is true, and
// returns them: for a change the server makes by itself, whose log line
// may come before the change is stored.
export async function waitForAttributes(context, printer, done) {
  for (;;) {
    const attributes = await printerAttributes(context, printer);
    if (done(attributes)) return attributes;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A member of a media-col value as ipptool shows it ("{... media-top-offset=150 ...}").
export function mediaMember(collection, member) {
  const match = new RegExp(`(?:^|[{ ])${member}=(-?\\d+)`).exec(collection ?? '');
  return match ? Number(match[1]) : undefined;
}

// Prints a file with Print-Job (the harness's print-job.test) and waits
// for the job's end. Returns its id, its final state and the stream the
// printer got (server/out/PRINTER/NAME.prn; nothing there when nothing was
// printed).
export async function printJob(context, printer, file, format, name) {
  const result = await run(context.ipptool, ['-tv', '-d', `file=${file}`, '-d', `format=${format}`, '-d', `name=${name}`,
    `${context.ipp}/ipp/print/${printer}`, path.join(context.harness, 'print-job.test')]);
  const id = /job-id \(integer\) = (\d+)/.exec(result.stdout);
  const states = [...result.stdout.matchAll(/job-state \(enum\) = (\S+)/g)];
  if (!id || states.length === 0) throw new Error(`Print-Job of ${name} failed:\n${result.stdout}${result.stderr}`);
  return {
    id: Number(id[1]),
    state: states[states.length - 1][1],
    stream: path.join(context.server, 'out', printer, `${name}.prn`),
  };
}

// Makes an 8-bit gray PWG raster at dpi on US Letter from PostScript, with
// Ghostscript: black shapes on white, so every pixel is 0 or 255.
export async function rasterFromPostScript(context, name, postscript, dpi) {
  const source = path.join(context.work, `${name}.ps`);
  const raster = path.join(context.work, `${name}.pwg`);
  await fs.writeFile(source, postscript);
  const result = await run('gs', ['-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=pwgraster', `-r${dpi}`,
    '-dcupsColorSpace=18', '-dcupsBitsPerColor=8', '-sPAPERSIZE=letter', `-sOutputFile=${raster}`, source]);
  if (result.status !== 0) throw new Error(`gs failed: ${result.stderr}`);
  return raster;
}

// Black bars and a box at whole 180 dpi pixels, well inside the printable
// area, so a shift of a few dots moves none of them off the paper.
export const marksPostScript = `%!PS
/bar { newpath 4 2 roll moveto dup 0 exch rlineto exch 0 rlineto neg 0 exch rlineto closepath fill } def
72 648 216 36 bar
144 432 36 144 bar
288 216 144 18 bar
newpath 360 500 moveto 72 0 rlineto 0 72 rlineto -72 0 rlineto closepath 4 setlinewidth stroke
showpage
`;

// What dmpr-preview makes of a stream: its summary, whether it is well
// formed, the page images (PNG files) and the resolution they are drawn at.
export async function previewStream(context, stream, prefix) {
  const result = await run(context.preview, ['-o', prefix, stream]);
  const images = [...result.stdout.matchAll(/wrote (\S+) \((\d+)x(\d+) pixels at (\d+)x(\d+) dpi\)/g)];
  return {
    wellFormed: result.status === 0,
    summary: result.stdout + result.stderr,
    pages: images.map((m) => m[1]),
    dpi: images.length ? { h: Number(images[0][4]), v: Number(images[0][5]) } : null,
  };
}

// The dark pixels (every channel below half: ink, not the red offset guides
// the app's preview draws) of images in the browser: each
// as { width, height, count, bits } with bits one byte per pixel (1 dark).
// The page's own <img> elements by selector, or PNG files loaded into a
// blank page.
const maskInPage = (image) => {
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
  const bits = new Uint8Array(canvas.width * canvas.height);
  let count = 0;
  for (let i = 0; i < bits.length; ++i) {
    const brightest = Math.max(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
    const alpha = rgba[4 * i + 3];
    if (alpha >= 128 && brightest < 128) { bits[i] = 1; ++count; }
  }
  let text = '';
  for (let i = 0; i < bits.length; i += 0x8000) text += String.fromCharCode(...bits.subarray(i, i + 0x8000));
  return { width: canvas.width, height: canvas.height, count, bits: btoa(text) };
};

function unpackMask(mask) {
  return { ...mask, bits: Uint8Array.from(Buffer.from(mask.bits, 'base64')) };
}

export async function darkPixelsOfImages(page, selector) {
  const masks = await page.$$eval(selector, (images, source) => {
    const mask = eval(`(${source})`);
    return images.map(mask);
  }, maskInPage.toString());
  return masks.map(unpackMask);
}

export async function darkPixelsOfFiles(browser, files) {
  const page = await browser.newPage();
  try {
    const urls = await Promise.all(files.map(async (f) => `data:image/png;base64,${(await fs.readFile(f)).toString('base64')}`));
    const masks = await page.evaluate(async (sources, source) => {
      const mask = eval(`(${source})`);
      const result = [];
      for (const src of sources) {
        const image = new Image();
        image.src = src;
        await image.decode();
        result.push(mask(image));
      }
      return result;
    }, urls, maskInPage.toString());
    return masks.map(unpackMask);
  } finally {
    await page.close();
  }
}

// How many pixels differ between image b and image a moved dx right and
// dy down (what a moves off its edges counts as white), with the first.
export function shiftMismatches(a, b, dx, dy) {
  let count = 0;
  let first = null;
  for (let y = 0; y < b.height; ++y) {
    for (let x = 0; x < b.width; ++x) {
      const sx = x - dx;
      const sy = y - dy;
      const was = sx >= 0 && sy >= 0 && sx < a.width && sy < a.height ? a.bits[sy * a.width + sx] : 0;
      if (was !== b.bits[y * b.width + x]) {
        ++count;
        first ??= { x, y };
      }
    }
  }
  return { count, first };
}

// A print offset in millimetres as whole dots at dpi, halves away from zero
// (how the printer core rounds it).
export function offsetDots(millimetres, dpi) {
  return Math.sign(millimetres) * Math.round(Math.abs(millimetres) * dpi / 25.4);
}

// The app's log from byte offset `from` on.
export async function logSince(context, from) {
  const bytes = await fs.readFile(context.log);
  return bytes.subarray(from).toString('utf8');
}

export async function logSize(context) {
  return (await fs.stat(context.log)).size;
}

// Waits until the app's log, from byte offset `from` on, has a line that
// matches each pattern; returns those lines. Waits on the log alone: it
// looks again after a short pause until the lines are there.
export async function waitForLogLines(context, from, patterns) {
  for (;;) {
    const lines = (await logSince(context, from)).split('\n');
    const found = patterns.map((pattern) => lines.find((line) => pattern.test(line)));
    if (found.every((line) => line !== undefined)) return found;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The session token a page's forms carry.
export async function sessionOf(context, pagePath) {
  const html = await (await fetch(context.web + pagePath)).text();
  const match = /name="session" value="([^"]*)"/.exec(html);
  if (!match) throw new Error(`${pagePath} has no session token`);
  return match[1];
}

// The web interface's strings table for English (the app's labels of its
// own attributes, "name" = "label"; and "name.keyword" = "label").
export async function stringsTable(context, tablePath) {
  const response = await fetch(context.web + tablePath);
  if (response.status !== 200) throw new Error(`${tablePath} answered ${response.status}`);
  const table = {};
  for (const match of (await response.text()).matchAll(/^"([^"]+)" = "([^"]*)";$/gm)) table[match[1]] = match[2];
  return table;
}
