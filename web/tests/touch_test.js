// A phone-sized window with touch: the key buttons alone play a whole
// session, the same game as the terminal's for the same keys.
'use strict';

const b = require('./browser.js');

const PHONE = {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true};
const KEYS = ['1', 'y', 'n', '2', 'Enter', '5', '0', '.', '5', 'Backspace', 'Enter', '2', '%',
              'Enter', 'F2', 'h', 'd', 's', 'F5', 'Space', 'Enter', 'T', 'F1', 'Esc', 'Enter'];
const BUTTON_KEY = {Space: ' ', Esc: 'Escape', T: 't'};

b.run(async ({browser, server}) => {
  const expected = b.referenceSession({keys: KEYS.map((k) => (k === 'T' ? 't' : k)), tail: '/D1'});
  b.assert.ok(expected.ended, 'the script ends the game');
  const context = await b.newContext(browser, PHONE);
  const page = await context.newPage();
  await page.goto(server.url + '?switches=/D1');
  b.assert.ok(await page.isVisible('#touch'), 'the key buttons show on a touch screen');
  const tables = await b.playKeys(page, KEYS, async (key) => {
    const button = page.locator(`#key-buttons button[data-key="${BUTTON_KEY[key] || key}"]`);
    const box = await button.boundingBox();
    b.assert.ok(box.width >= 44 && box.height >= 44, `the ${key} button is large enough to tap`);
    await button.tap();
  });
  await page.waitForFunction(() => document.getElementById('game').dataset.state === 'ended');
  await b.expectSameGame(page, expected, tables, 'touch');
  await context.close();
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
