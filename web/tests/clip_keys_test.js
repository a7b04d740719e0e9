// Keys while a clip plays belong to the clip, as they belong to the wave
// player on the terminal: Escape stops it, Space pauses it until the next
// key (which is used up), the shell key and others are dropped. Checked on
// the Web Audio graph: the buffer sources the page starts and stops.
'use strict';

const b = require('./browser.js');

const LONG_S = 30;  // "wl": far longer than the test may take
const SHORT_S = 3;  // "fs"

function watchAudioGraph() {
  window.audioGraph = [];
  const proto = AudioBufferSourceNode.prototype;
  const start = proto.start;
  const stop = proto.stop;
  proto.start = function(when, offset, ...rest) {
    window.audioGraph.push({op: 'start', offset: offset || 0,
                            duration: this.buffer.duration, at: performance.now()});
    return start.call(this, when, offset, ...rest);
  };
  proto.stop = function(...args) {
    window.audioGraph.push({op: 'stop', at: performance.now()});
    return stop.apply(this, args);
  };
}

const graph = (page) => page.evaluate(() => window.audioGraph);
const untilGraph = (page, length) => page.waitForFunction(
    (n) => window.audioGraph.length >= n, length, {polling: 'raf', timeout: 15000});

b.run(async ({browser, server}) => {
  const context = await b.newContext(browser, {viewport: {width: 1280, height: 800}});
  await context.addInitScript(watchAudioGraph);
  const page = await context.newPage();
  await page.goto(server.url + '?switches=/D1');
  await b.untilWait(page, 1);
  await page.keyboard.press('1');

  // The long clip: S (the shell key) and a letter are dropped, Escape stops it.
  await untilGraph(page, 1);
  let g = await graph(page);
  b.assert.deepEqual([g[0].op, g[0].offset, Math.round(g[0].duration)], ['start', 0, LONG_S]);
  await page.keyboard.press('s');
  await page.keyboard.press('q');
  b.assert.equal((await graph(page)).length, 1, 'S and Q leave the clip playing');
  await page.keyboard.press('Escape');
  await untilGraph(page, 3);  // the stop, then the next clip's start
  g = await graph(page);
  b.assert.equal(g[1].op, 'stop', 'Escape stops the clip');
  b.assert.deepEqual([g[2].op, g[2].offset, Math.round(g[2].duration)], ['start', 0, SHORT_S],
                     'the game goes on to the next clip');

  // The short clip: Space pauses it past the time it would have ended.
  await page.keyboard.press(' ');
  await untilGraph(page, 4);
  g = await graph(page);
  b.assert.equal(g[3].op, 'stop', 'Space pauses the clip');
  await page.waitForFunction((t) => performance.now() > t, g[2].at + (SHORT_S + 0.5) * 1000,
                             {timeout: 15000});
  b.assert.equal((await graph(page)).length, 4, 'nothing plays while paused');
  b.assert.equal(await page.evaluate(() => document.getElementById('game').dataset.state),
                 'clip', 'the game waits for the paused clip');
  const entriesBefore = (await b.logEntries(page)).length;
  await page.keyboard.press('n');  // continues the clip; not the game's answer
  await untilGraph(page, 5);
  g = await graph(page);
  const played = (g[3].at - g[2].at) / 1000;
  b.assert.equal(g[4].op, 'start');
  b.assert.ok(Math.abs(g[4].offset - played) < 0.25 && g[4].offset > 0,
              `the clip goes on where it paused (${g[4].offset} s, paused at ${played} s)`);

  // Its end lets the game ask, and the key that continued was used up.
  await b.untilWait(page, 2);
  const entries = await b.logEntries(page);
  b.assert.deepEqual(entries.slice(entriesBefore),
                     [' Press y to use this sound player',
                      " or if you didn't hear anything then press n to try a different player"]);
  const record = await page.evaluate(() => felthandHost.clipRecord);
  b.assert.deepEqual(record.map((r) => [r.clip, r.events.map((e) => e.replace(/@.*/, ''))]),
                     [['wl', ['start', 'stop']], ['fs', ['start', 'pause', 'continue', 'start', 'end']]]);
  await context.close();
}, {'/clips/wl.wav': b.toneWave(LONG_S), '/clips/fs.wav': b.toneWave(SHORT_S)}).catch((e) => {
  console.error(e);
  process.exit(1);
});
