// What the browser tests share: a static server for the site that a test
// can cut off, a private headless chromium, a page with its clock fixed, and
// the terminal game's side of a scripted session.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {chromium} = require('playwright-core');

const SITE = process.env.FELTHAND_WEB_SITE;
const CHROMIUM = process.env.FELTHAND_CHROMIUM || '/usr/bin/chromium';
// Noon of a fixed day, in the browser's time zone (set to UTC below): the
// shuffle's seed, as the reference session is given it.
const FIXED_TIME_MS = Date.UTC(2026, 0, 1, 12, 0, 0);
const FIXED_TIME_OF_DAY = 12 * 3600 * 100;

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.wav': 'audio/wav', '.txt': 'text/plain',
  '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
};

// Serves the site folder; `overrides` maps a path ("/clips/wl.wav") to
// bytes served in place of the file. Resolves to {url, close, requests}.
function serveSite(overrides = {}) {
  const requests = [];
  const server = http.createServer((request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    requests.push(urlPath);
    const name = urlPath.endsWith('/') ? urlPath + 'index.html' : urlPath;
    if (name in overrides) {
      response.writeHead(200, {'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream'});
      response.end(overrides[name]);
      return;
    }
    const file = path.join(SITE, path.normalize(name));
    if (!file.startsWith(SITE) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-cache'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const url = `http://127.0.0.1:${server.address().port}/`;
      resolve({
        url,
        requests,
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(done);
        }),
      });
    });
  });
}

async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    env: {...process.env, TZ: 'UTC'},
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

// The page's Date fixed at FIXED_TIME_MS before any script of the page runs.
function fixClockScript(fixed) {
  const RealDate = Date;
  class FixedDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) super(fixed); else super(...args);
    }
    static now() { return fixed; }
  }
  globalThis.Date = FixedDate;
}

// A context with the fixed clock; `storage` is put in localStorage first.
async function newContext(browser, options = {}, storage = {}) {
  const context = await browser.newContext(options);
  await context.addInitScript(fixClockScript, FIXED_TIME_MS);
  if (Object.keys(storage).length) {
    await context.addInitScript((entries) => {
      if (sessionStorage.getItem('felthand-test-seeded')) return;
      sessionStorage.setItem('felthand-test-seeded', '1');
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, storage);
  }
  return context;
}

// The terminal game's side of the same session.
function referenceSession({keys, tail = '', config = null}) {
  const args = ['--data', process.env.FELTHAND_DATA_DIR,
                '--time-of-day', String(FIXED_TIME_OF_DAY), '--tail', tail];
  if (config !== null) args.push('--config', config);
  const output = childProcess.execFileSync(process.env.FELTHAND_REFERENCE,
                                           [...args, '--', ...keys]);
  return JSON.parse(output.toString('latin1'));
}

// Waits until the game waits for input for the `count`th time (1 is the
// first wait) and returns the table as shown then.
async function untilWait(page, count) {
  await page.waitForFunction(
      (n) => window.felthandHost && felthandHost.waitCount >= n &&
             document.getElementById('game').dataset.state === 'input',
      count, {polling: 'raf', timeout: 60000});
  return page.evaluate(() => document.getElementById('table').textContent);
}

// Plays `keys` (names as the reference takes them) one at each wait, with
// `press(name)` making the real event; returns the tables seen at the waits.
async function playKeys(page, keys, press) {
  const tables = [];
  for (let i = 0; i < keys.length; ++i) {
    tables.push(await untilWait(page, i + 1));
    await press(keys[i]);
  }
  return tables;
}

// The reference's key names as the browser's.
function browserKey(name) {
  return {Esc: 'Escape', Space: ' '}[name] || name;
}

async function logEntries(page) {
  return page.$$eval('#log > *', (entries) => entries.map((e) => e.textContent));
}

function tableRows(text) {
  return text.split('\n').slice(0, 25);
}

// A wave file of a quiet tone lasting `seconds`: 8 kHz, 16-bit, mono.
function toneWave(seconds) {
  const rate = 8000;
  const samples = Math.round(seconds * rate);
  const data = Buffer.alloc(44 + samples * 2);
  data.write('RIFF', 0);
  data.writeUInt32LE(36 + samples * 2, 4);
  data.write('WAVEfmt ', 8);
  data.writeUInt32LE(16, 16);
  data.writeUInt16LE(1, 20);
  data.writeUInt16LE(1, 22);
  data.writeUInt32LE(rate, 24);
  data.writeUInt32LE(rate * 2, 28);
  data.writeUInt16LE(2, 32);
  data.writeUInt16LE(16, 34);
  data.write('data', 36);
  data.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; ++i) {
    data.writeInt16LE(Math.round(2000 * Math.sin(2 * Math.PI * 440 * i / rate)), 44 + i * 2);
  }
  return data;
}

// The page played the reference's game: the same console stream, the same
// utterances in its log (the stream apart from line breaks), the same table
// at every wait for a key, the same clips, each played whole.
async function expectSameGame(page, expected, tables, name) {
  const stream = await page.evaluate(() => felthandHost.stream.join(''));
  assert.equal(stream, expected.stream, `${name}: console stream`);

  const entries = await logEntries(page);
  assert.deepEqual(entries, expected.utterances, `${name}: log entries`);
  const withoutBreaks = (text) => text.replace(/\s+/g, '');
  assert.equal(withoutBreaks(entries.join('')), withoutBreaks(expected.stream),
               `${name}: the log is the stream apart from line breaks`);

  assert.equal(tables.length, expected.screens.length, `${name}: waits`);
  for (let i = 0; i < tables.length; ++i) {
    assert.deepEqual(tableRows(tables[i]), expected.screens[i], `${name}: table at wait ${i + 1}`);
  }

  const clips = await page.evaluate(() => felthandHost.clipRecord);
  assert.deepEqual(clips.map((c) => c.clip), expected.clips, `${name}: clips`);
  for (const c of clips) {
    assert.deepEqual(c.events, ['start@0.00', 'end'], `${name}: clip ${c.clip} played whole`);
  }
}

// Runs the test function with a browser and a server, always closing both.
async function run(test, overrides = {}) {
  const server = await serveSite(overrides);
  const browser = await launchBrowser();
  try {
    await test({browser, server});
  } finally {
    await browser.close();
    await server.close();
  }
}

module.exports = {
  assert, serveSite, launchBrowser, newContext, referenceSession, untilWait,
  playKeys, browserKey, logEntries, tableRows, run, toneWave, expectSameGame, FIXED_TIME_MS,
};
