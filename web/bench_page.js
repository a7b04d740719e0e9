#!/usr/bin/env node
// The web edition's figures, beside the terminal game's where the repository
// measures them (bench/idle_cpu.py, bench/key_latency.py):
//   - bytes sent for the page without its clips, compressed (gzip and brotli)
//   - navigation to the first line in the log, cold (new browser profile)
//     and warm (the same profile, the site kept by its service worker)
//   - key press to its log entry, at the instructions question
//   - processor time of the page while the game waits at a prompt
// usage: node web/bench_page.js [--build DIR] [--runs N] [--no-terminal]
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const root = path.resolve(__dirname, '..');
const build = path.resolve(option('--build', path.join(root, 'build')));
const runs = Number(option('--runs', '5'));
process.env.FELTHAND_WEB_SITE = path.join(build, 'web/site');
process.env.FELTHAND_CHROMIUM = process.env.FELTHAND_CHROMIUM || '/usr/bin/chromium';
// The tests' tools, installed by the build (web/CMakeLists.txt).
process.env.NODE_PATH = path.join(build, 'web/node/node_modules');
require('node:module').Module._initPaths();
const b = require('./tests/browser.js');

function median(values) {
  const sorted = [...values].sort((x, y) => x - y);
  return sorted[Math.floor(sorted.length / 2)];
}

function pageBytes(site) {
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, {withFileTypes: true})) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== 'clips') walk(file);
        continue;
      }
      const data = fs.readFileSync(file);
      raw += data.length;
      gzip += zlib.gzipSync(data, {level: 9}).length;
      brotli += zlib.brotliCompressSync(data).length;
    }
  };
  walk(site);
  return {raw, gzip, brotli};
}

function watchLog() {
  window.keyToEntry = [];
  let keyAt = null;
  window.addEventListener('keydown', (e) => { keyAt = e.timeStamp; }, true);
  const start = () => {
    new MutationObserver(() => {
      if (keyAt !== null) window.keyToEntry.push(performance.now() - keyAt);
      keyAt = null;
    }).observe(document.getElementById('log'), {childList: true});
  };
  document.addEventListener('DOMContentLoaded', start);
}

async function timeToFirstLine(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector('#log > *'), null, {polling: 'raf'});
  // The entry's own time, read back from the page: the first mutation of
  // the log after the navigation started.
  const ms = await page.evaluate(() => {
    const entry = performance.getEntriesByName('felthand-first-entry')[0];
    return entry ? entry.startTime : null;
  });
  await page.close();
  return ms;
}

async function main() {
  const site = process.env.FELTHAND_WEB_SITE;
  const bytes = pageBytes(site);
  const server = await b.serveSite();
  const browser = await b.launchBrowser();
  const firstEntryMark = () => {
    new MutationObserver((changes, observer) => {
      const log = document.getElementById('log');
      if (log && log.firstChild) {
        performance.mark('felthand-first-entry');
        observer.disconnect();
      }
    }).observe(document, {childList: true, subtree: true});
  };
  const cold = [];
  const warm = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();
    await context.addInitScript(firstEntryMark);
    cold.push(await timeToFirstLine(context, server.url));
    // Let the worker keep the site, then come back.
    const page = await context.newPage();
    await page.goto(server.url);
    await page.evaluate(async () => {
      while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
    });
    await page.close();
    warm.push(await timeToFirstLine(context, server.url));
    await context.close();
  }

  // Key to entry: at the instructions question any key but Y and N asks
  // again, which adds one entry.
  const context = await b.newContext(browser, {}, {'felthand:felthand.cfg': 'sndout /q\r\n'});
  await context.addInitScript(watchLog);
  const page = await context.newPage();
  await page.goto(server.url + '?switches=/D1');
  let waits = 1;
  await b.untilWait(page, waits);
  for (let i = 0; i < 30; ++i) {
    await page.keyboard.press(i % 2 ? 'F4' : '>');
    await b.untilWait(page, ++waits);
  }
  const keyToEntry = await page.evaluate(() => window.keyToEntry);

  // Processor time of the page's renderer over 10 s at the question.
  const client = await context.newCDPSession(page);
  await client.send('Performance.enable');
  const metric = async () => {
    const {metrics} = await client.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name).value;
    return {task: get('TaskDuration'), at: get('Timestamp')};
  };
  const before = await metric();
  await page.waitForTimeout(10000);
  const after = await metric();
  const cpuPercent = 100 * (after.task - before.task) / (after.at - before.at);
  await browser.close();
  await server.close();

  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log('web edition (chromium, headless, local server)');
  console.log(`  page without clips: ${bytes.raw} bytes, ${bytes.gzip} gzip, ` +
              `${bytes.brotli} brotli (limit 300 KB compressed)`);
  console.log(`  navigation to first log line, cold: median ${ms(median(cold))}, ` +
              `max ${ms(Math.max(...cold))} (limit 1000 ms)`);
  console.log(`  navigation to first log line, warm: median ${ms(median(warm))}, ` +
              `max ${ms(Math.max(...warm))} (limit 300 ms)`);
  console.log(`  key to log entry: median ${ms(median(keyToEntry))}, ` +
              `max ${ms(Math.max(...keyToEntry))} over ${keyToEntry.length} keys (limit 16 ms)`);
  console.log(`  processor time at a prompt: ${cpuPercent.toFixed(3)} % of a core ` +
              `(limit 0.5 %)`);

  if (!args.includes('--no-terminal')) {
    console.log('terminal game (bench/idle_cpu.py, bench/key_latency.py)');
    for (const script of ['idle_cpu.py', 'key_latency.py']) {
      const result = childProcess.spawnSync('python3', [path.join(root, 'bench', script)],
                                            {cwd: root, encoding: 'utf8'});
      const text = (result.stdout + result.stderr).trim();
      console.log(text.split('\n').map((l) => '  ' + l).join('\n'));
    }
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
