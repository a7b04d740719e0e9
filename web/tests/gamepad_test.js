// A scripted gamepad plays a round, and leaves, with its two buttons: button
// 0 hits (or plays on with the same bet), button 1 stays (or leaves). Each
// press lasts one reading of the pad, as a quick press does at the tick.
'use strict';

const b = require('./browser.js');

function scriptedPad() {
  window.padPresses = [0, 0];
  window.padReadings = 0;
  const pad = {id: 'scripted pad', index: 0, connected: true, mapping: 'standard', axes: [],
               get buttons() {
                 return window.padPresses.map((n) => ({pressed: n > 0, value: n > 0 ? 1 : 0}));
               }};
  navigator.getGamepads = () => {
    ++window.padReadings;
    const seen = [{...pad, buttons: pad.buttons}];
    window.padPresses = window.padPresses.map((n) => Math.max(0, n - 1));
    return seen;
  };
  window.connectPad = () => {
    const event = new Event('gamepadconnected');
    event.gamepad = pad;
    window.dispatchEvent(event);
  };
}

b.run(async ({browser, server}) => {
  const context = await b.newContext(browser, {viewport: {width: 1280, height: 800}},
                                     {'felthand:felthand.cfg': 'sndout /q\r\n'});
  await context.addInitScript(scriptedPad);
  const page = await context.newPage();
  await page.goto(server.url + '?switches=/D1');
  await page.evaluate(() => window.connectPad());
  const setup = ['n', '1', 'Enter', '1', '0', '0', 'Enter', '1', '0', 'Enter'];
  await b.playKeys(page, setup, (key) => page.keyboard.press(key));
  let waits = setup.length;

  // Each step: a button, and the lines it must bring, in order.
  const steps = [
    [0, [' Your 3 Cards Are Three and Five and Three', 'So 11 is what you have']],
    [1, [' The 2 dealers Cards Are Ace and Eight', 'dealer Has 19 ', ' Dealer Wins',
         'Press Space Bar to continue or E to Exit']],
    [0, ['bet = $ 10', 'your 2 cards are King and Jack',
         ' Dealer Has Black Jack You Lose Your Bet', 'Press Space Bar to continue or E to Exit']],
    [1, ['You played 2 hands', 'You started with $ 100', '    You now have $ 80', 'Press Any Key']],
  ];
  for (const [button, lines] of steps) {
    await b.untilWait(page, ++waits);
    const before = (await b.logEntries(page)).length;
    await page.evaluate((n) => { window.padPresses[n] = 1; }, button);
    await b.untilWait(page, waits + 1);
    const added = (await b.logEntries(page)).slice(before);
    let at = 0;
    for (const line of lines) {
      const found = added.indexOf(line, at);
      b.assert.ok(found >= 0, `button ${button} brings "${line}" (got ${JSON.stringify(added)})`);
      at = found + 1;
    }
  }
  b.assert.ok(await page.evaluate(() => window.padReadings > 0), 'the page read the pad');
  await context.close();
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
