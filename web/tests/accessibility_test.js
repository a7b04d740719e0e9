// What a screen reader finds: the log's entries in the accessibility tree
// and none of the table's text; no axe-core violation on a desktop or a
// phone; keys, the browser's own F1, F3 and F5 included, reaching the game
// inside the application region.
'use strict';

const b = require('./browser.js');

const WINDOWS = [
  {name: 'desktop', options: {viewport: {width: 1280, height: 800}}},
  {name: 'phone', options: {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true}},
];

async function axeViolations(page) {
  await page.addScriptTag({path: require.resolve('axe-core/axe.min.js')});
  const result = await page.evaluate(() => axe.run(document));
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`);
}

async function accessibleTexts(page) {
  const client = await page.context().newCDPSession(page);
  const {nodes} = await client.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const seen = (n) => !n.ignored;
  const texts = nodes.filter((n) => seen(n) && n.role && n.role.value === 'StaticText')
                    .map((n) => (n.name ? n.name.value : ''));
  // The text under the log, in tree order.
  const log = nodes.find((n) => seen(n) && n.role && n.role.value === 'log');
  const underLog = [];
  const walk = (n) => {
    if (!n) return;
    if (seen(n) && n.role && n.role.value === 'StaticText') underLog.push(n.name.value);
    for (const id of n.childIds || []) walk(byId.get(id));
  };
  walk(log);
  return {texts, underLog, hasLog: Boolean(log)};
}

async function checkWindow(browser, server, window) {
  const context = await b.newContext(browser, window.options);
  const page = await context.newPage();
  await page.goto(server.url + '?switches=/D1');
  const application = await page.$('[role="application"]');
  b.assert.ok(application, 'the game area is an application region');
  b.assert.equal(await page.evaluate(() => document.activeElement.id), 'game',
                 `${window.name}: the game has the focus at the start`);
  await page.evaluate(() => {
    window.stillLoaded = true;
    window.prevented = [];
    window.addEventListener('keydown', (e) => window.prevented.push([e.key, e.defaultPrevented]));
  });
  // To the instructions question, where any key but Y and N asks again.
  const keys = ['1', 'y', 'F1', 'F3', 'F5'];
  await b.playKeys(page, keys, (key) => page.keyboard.press(key));
  await b.untilWait(page, keys.length + 1);
  b.assert.ok(await page.evaluate(() => window.stillLoaded), `${window.name}: F5 did not reload`);
  b.assert.deepEqual(await page.evaluate(() => window.prevented),
                     [['1', true], ['y', true], ['F1', true], ['F3', true], ['F5', true]],
                     `${window.name}: the game's keys are kept from the browser`);
  const entries = await b.logEntries(page);
  const question = ' Would you like to read the instructions ( Y or N )';
  b.assert.equal(entries.filter((e) => e === question).length, 4,
                 `${window.name}: each of F1, F3, F5 reached the game, which asked again`);

  const {texts, underLog, hasLog} = await accessibleTexts(page);
  b.assert.ok(hasLog, `${window.name}: a log in the accessibility tree`);
  b.assert.deepEqual(underLog.map((t) => t.trim()), entries.map((e) => e.trim()),
                     `${window.name}: the log's entries, in order, in the tree`);
  const table = await page.evaluate(() => document.getElementById('table').textContent);
  const rows = table.split('\n').map((r) => r.trim()).filter((r) => r);
  b.assert.ok(rows.length > 0, 'the table shows the game');
  for (const row of rows) {
    const inTree = texts.filter((t) => t.trim() === row).length;
    const inLog = entries.filter((e) => e.trim() === row).length;
    b.assert.equal(inTree, inLog, `${window.name}: table text "${row}" is only in the tree through the log`);
  }
  b.assert.deepEqual(await axeViolations(page), [], `${window.name}: axe-core violations`);
  await context.close();
}

// Keys typed while the game is busy wait for it, up to the buffer's size;
// more are dropped, as a full keyboard buffer dropped them.
async function checkKeyBuffer(browser, server) {
  const context = await b.newContext(browser, {viewport: {width: 1280, height: 800}});
  const page = await context.newPage();
  await page.goto(server.url + '?switches=/D1000');  // a title pause of 20 s
  await page.waitForFunction(() => document.getElementById('game').dataset.state === 'pause');
  for (let i = 0; i < 80; ++i) await page.keyboard.press('x');
  const held = await page.evaluate(() => [felthandHost.keys.length,
                                          document.getElementById('game').dataset.state]);
  b.assert.deepEqual(held, [64, 'pause'], 'the buffer holds 64 keys while the game pauses');
  await context.close();
}

b.run(async ({browser, server}) => {
  for (const window of WINDOWS) await checkWindow(browser, server, window);
  await checkKeyBuffer(browser, server);
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
