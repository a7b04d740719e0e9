// The page plays the same game as the terminal: for the same fixed clock and
// keys, its console stream is the terminal's byte for byte, its log holds
// the same utterances (the stream apart from line breaks), its table is the
// terminal's screen at every wait for a key, and the same clips play in the
// same order.
'use strict';

const b = require('./browser.js');

// A whole session on a desktop-sized window: the player selection, the
// instructions refused, a typed answer with Backspace, two rounds with the
// repeat keys (F-keys and their stand-ins), the end and its summary.
const SESSIONS = [
  {name: 'keyboard, first start',
   keys: ['1', 'y', 'n', '1', 'Enter', '1', '0', '0', 'Enter', '1', '5', 'Backspace',
          '0', 'Enter', 'F1', 'F2', 'F3', '<', 'h', 's', '?', 'F5', 'Space', 'Enter',
          'F4', '>', ';', '=', 't', 'd', 's', 'e', 'x'],
   tail: '/D1', config: null},
  {name: 'player kept, instructions read',
   keys: ['y', 'Space', 'n', '2', 'Enter', '5', '0', 'Enter', '5', 'Enter', 'h', 'h',
          's', 'Esc', 'q'],
   tail: '/D1 NOSLIDE', config: 'sndout /q', fromForm: true},
];

async function playSession(browser, server, session) {
  const expected = b.referenceSession(session);
  b.assert.ok(expected.ended, `${session.name}: the script ends the game`);
  const storage = session.config === null ? {}
      : {'felthand:felthand.cfg': session.config + '\r\n'};
  const context = await b.newContext(browser, {viewport: {width: 1280, height: 800}}, storage);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (session.fromForm) {
    // The switches typed in the settings, kept over the new game they start.
    await page.goto(server.url);
    await page.click('#settings-panel summary');
    await page.fill('#switches', session.tail);
    await Promise.all([page.waitForNavigation(), page.click('#settings button[type="submit"]')]);
  } else {
    await page.goto(server.url + '?switches=' + encodeURIComponent(session.tail));
  }
  await page.focus('#game');
  const tables = await b.playKeys(page, session.keys,
                                  (key) => page.keyboard.press(b.browserKey(key)));
  await page.waitForFunction(() => document.getElementById('game').dataset.state === 'ended');

  await b.expectSameGame(page, expected, tables, session.name);
  b.assert.deepEqual(errors, [], `${session.name}: page errors`);
  await context.close();
}

b.run(async ({browser, server}) => {
  for (const session of SESSIONS) await playSession(browser, server, session);
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
