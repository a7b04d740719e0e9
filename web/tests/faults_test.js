// Failures the page meets end the game as the terminal's do: the report is
// the last line of the stream and of the log, and the page says the game
// has ended.
'use strict';

const b = require('./browser.js');

// The browser's storage refuses every write, as a full one does.
function fullStorage() {
  Storage.prototype.setItem = function() {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  };
}

const CASES = [
  {name: 'the sound player choice cannot be kept', script: fullStorage,
   keys: ['1', 'y'], report: 'felthand: Cannot write felthand.cfg: No space left on device'},
];

b.run(async ({browser, server}) => {
  for (const c of CASES) {
    const context = await b.newContext(browser, {viewport: {width: 1280, height: 800}});
    await context.addInitScript(c.script);
    const page = await context.newPage();
    await page.goto(server.url + '?switches=/D1');
    await b.playKeys(page, c.keys, (key) => page.keyboard.press(key));
    await page.waitForFunction(() => document.getElementById('game').dataset.state === 'ended');
    const entries = await b.logEntries(page);
    b.assert.equal(entries[entries.length - 1], c.report, `${c.name}: the log's last entry`);
    const stream = await page.evaluate(() => felthandHost.stream.join(''));
    b.assert.ok(stream.endsWith(c.report + '\r\n'), `${c.name}: the stream's last line`);
    b.assert.match(await page.textContent('#status'), /The game ended: felthand: Cannot write/);
    await context.close();
  }
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
