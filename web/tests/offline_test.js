// After one visit the page plays a whole session with the network cut: the
// service worker keeps the page, the game, the instructions and the clips.
// The web app manifest has what a browser needs to install the page.
'use strict';

const b = require('./browser.js');

const KEYS = ['1', 'y', 'y', 'Space', 'n', '1', 'Enter', '2', '0', 'Enter', '5', 'Enter',
              's', 'e', 'Enter'];

b.run(async ({browser, server}) => {
  const expected = b.referenceSession({keys: KEYS, tail: '/D1'});
  b.assert.ok(expected.ended, 'the script ends the game');
  const context = await b.newContext(browser, {viewport: {width: 1280, height: 800}});
  const page = await context.newPage();
  await page.goto(server.url + '?switches=/D1');

  const client = await context.newCDPSession(page);
  const manifest = await client.send('Page.getAppManifest');
  b.assert.deepEqual(manifest.errors, [], 'the manifest parses');
  const parsed = JSON.parse(manifest.data);
  b.assert.equal(parsed.display, 'standalone');
  b.assert.ok(parsed.name && parsed.start_url && parsed.icons.length > 0);

  // The worker has taken the page and kept every file it lists.
  await page.evaluate(async () => {
    const kept = async () => {
      if (!navigator.serviceWorker.controller) return false;
      const names = await caches.keys();
      if (names.length !== 1) return false;
      const urls = (await (await caches.open(names[0])).keys()).map((r) => r.url);
      return ['/clips/win5.wav', '/felthand.wasm', '/felthand.txt', '/']
          .every((end) => urls.some((u) => u.endsWith(end)));
    };
    while (!(await kept())) await new Promise((resolve) => setTimeout(resolve, 100));
  });

  // The site's server is gone: every file must come from the worker.
  await server.close();
  await page.reload();
  await page.focus('#game');
  const tables = await b.playKeys(page, KEYS, (key) => page.keyboard.press(b.browserKey(key)));
  await page.waitForFunction(() => document.getElementById('game').dataset.state === 'ended');
  await b.expectSameGame(page, expected, tables, 'offline');
  await context.close();
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
