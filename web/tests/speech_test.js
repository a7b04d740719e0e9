// The page's own voice, with a recording stand-in for speechSynthesis that
// never finishes an utterance unless told: utterances are queued in the
// order of the log, typed characters and Backspace are said by the voice
// only, and a key cuts only what was handed over before it.
'use strict';

const b = require('./browser.js');

function recordingVoice() {
  window.voiceEvents = [];
  window.keysPressed = 0;
  window.addEventListener('keydown', () => ++window.keysPressed, true);
  let queue = [];
  const numbers = new Set();
  class RecordedUtterance extends EventTarget {
    constructor(text) {
      super();
      this.text = text;
    }
  }
  window.SpeechSynthesisUtterance = RecordedUtterance;
  const synth = {
    speak(u) {
      // The page numbers its utterances; one handed over again after a cut
      // keeps its number.
      const key = u.felthandNumber === undefined ? u : u.felthandNumber;
      const again = numbers.has(key);
      numbers.add(key);
      window.voiceEvents.push({op: again ? 'again' : 'speak', text: u.text, keys: window.keysPressed});
      queue.push(u);
    },
    cancel() {
      window.voiceEvents.push({op: 'cancel', keys: window.keysPressed});
      // As a browser does: each dropped utterance reports its cancellation.
      const dropped = queue;
      queue = [];
      setTimeout(() => {
        for (const u of dropped) u.dispatchEvent(new Event('error'));
      }, 0);
    },
    getVoices: () => [],
    addEventListener() {},
  };
  Object.defineProperty(window, 'speechSynthesis', {value: synth, configurable: true});
  window.voiceQueue = () => queue.map((u) => u.text);
  window.finishSpeaking = () => {
    const done = queue;
    queue = [];
    for (const u of done) u.dispatchEvent(new Event('end'));
  };
}

const untilLogHas = (page, text) => page.waitForFunction(
    (t) => [...document.querySelectorAll('#log > *')].some((e) => e.textContent === t), text,
    {polling: 'raf', timeout: 30000});
const queue = (page) => page.evaluate(() => window.voiceQueue());
const events = (page) => page.evaluate(() => window.voiceEvents);

const SETTINGS = JSON.stringify({speak: true, switches: '/D1'});
const TITLE = ['Felt - Hand', ' By', 'Quenwick',
               ' Please press the number of the sound player program to try',
               ' 1 = sndout', ' 2 = plany', ' 3 = playwav'];
const TRY = [' Press y to use this sound player',
             " or if you didn't hear anything then press n to try a different player"];
const DECKS = ' Please enter the number of decks of cards that you wish to play with (1-6)';

b.run(async ({browser, server}) => {
  const context = await b.newContext(browser, {viewport: {width: 1280, height: 800}},
                                     {'felthand:settings': SETTINGS});
  await context.addInitScript(recordingVoice);
  const page = await context.newPage();
  await page.goto(server.url);
  // The voice waits for a first key, which only starts the game.
  await page.waitForFunction(() => /Press a key/.test(document.getElementById('status').textContent));
  b.assert.deepEqual(await b.logEntries(page), [], 'the game waits for the first key');
  await page.keyboard.press('Enter');
  await untilLogHas(page, ' 3 = playwav');
  b.assert.deepEqual(await queue(page), TITLE, 'queued in order, nothing cut without a key');
  b.assert.ok((await events(page)).every((e) => e.op === 'speak'));

  await page.keyboard.press('1');
  await untilLogHas(page, TRY[1]);
  b.assert.deepEqual(await queue(page), TRY, 'the key cut what came before it, and only that');
  b.assert.ok(await page.evaluate(() => felthandHost.voice.busy()),
              'the voice still has the lines after the cut to say');

  // Let the voice finish; Y and N bring the instructions question, then
  // the decks question, answered with a typed line.
  await page.evaluate(() => window.finishSpeaking());
  await page.keyboard.press('y');
  await untilLogHas(page, ' Would you like to read the instructions ( Y or N )');
  await page.keyboard.press('n');
  await untilLogHas(page, DECKS);
  b.assert.deepEqual(await queue(page), [DECKS]);
  for (const key of ['7', 'Backspace', '2']) await page.keyboard.press(key);
  await page.waitForFunction(() => window.voiceQueue().includes('2'), null, {timeout: 30000});
  b.assert.deepEqual(await queue(page), ['2'],
                     'each typed key cut the one before it; the echo is the voice\'s');
  await page.keyboard.press('Enter');
  await untilLogHas(page, ' How much money do you want to start with');

  const all = await events(page);
  const firstSpoken = all.filter((e) => e.op === 'speak').map((e) => e.text);
  const entries = await b.logEntries(page);
  const voiceOnly = ['7', 'backspace', '2'];
  b.assert.deepEqual(firstSpoken.filter((t) => !voiceOnly.includes(t)), entries,
                     'the voice said every entry of the log, in order');
  b.assert.deepEqual(firstSpoken.filter((t) => voiceOnly.includes(t)), voiceOnly,
                     'typed keys are said by the voice');
  for (const t of voiceOnly) b.assert.ok(!entries.includes(t), `"${t}" is not in the log`);
  const cancels = all.filter((e) => e.op === 'cancel').map((e) => e.keys);
  b.assert.ok(cancels.every((k, i) => k > 0 && (i === 0 || k > cancels[i - 1])),
              `every cut follows a key of its own (${cancels})`);
  await context.close();

  // A key typed during the title's pause is read after the prompt that
  // follows the pause was handed over: it cuts the title only.
  const early = await b.newContext(browser, {viewport: {width: 1280, height: 800}},
                                   {'felthand:settings': JSON.stringify({speak: true})});
  await early.addInitScript(recordingVoice);
  const earlyPage = await early.newPage();
  await earlyPage.goto(server.url);
  await earlyPage.keyboard.press('Enter');
  await untilLogHas(earlyPage, 'Quenwick');
  await earlyPage.waitForFunction(() => document.getElementById('game').dataset.state === 'pause');
  await earlyPage.keyboard.press('x');
  await untilLogHas(earlyPage, ' 3 = playwav');
  await earlyPage.waitForFunction(() => window.voiceEvents.some((e) => e.op === 'cancel'));
  b.assert.deepEqual(await queue(earlyPage), TITLE.slice(3),
                     'the prompt said after the pause stays; the title is cut');
  // The cut's cancellations arrive later; they must not take the kept lines
  // off the page's own queue.
  await earlyPage.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  b.assert.deepEqual(await earlyPage.evaluate(() => felthandHost.voice.queued.map((e) => e.text)),
                     TITLE.slice(3), 'the page still waits for the kept lines to be said');
  await early.close();

  // Without the setting the page says nothing itself.
  const quiet = await b.newContext(browser, {viewport: {width: 1280, height: 800}});
  await quiet.addInitScript(recordingVoice);
  const quietPage = await quiet.newPage();
  await quietPage.goto(server.url + '?switches=/D1');
  await untilLogHas(quietPage, ' 3 = playwav');
  await quietPage.keyboard.press('1');
  await untilLogHas(quietPage, TRY[1]);
  b.assert.deepEqual(await events(quietPage), [], 'no voice unless asked for');
  await quiet.close();
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
