// The services the game calls in the page (see web/host/browser_host.h):
// the log, the table, keys and buttons, time, clips, files and the voice.
// The game's waits are promises; nothing runs while the game waits for a
// key but the browser's own event handling.
'use strict';

const FELTHAND_CONFIG_FILE = 'felthand.cfg';
const FELTHAND_STORAGE_PREFIX = 'felthand:';
// As many keys as the game may be behind the player; later ones are dropped
// with a beep, as a full keyboard buffer did.
const FELTHAND_KEY_BUFFER = 64;
// The joystick tick: 18.2 times a second.
const FELTHAND_TICK_MS = 1000 / 18.2;
const FELTHAND_EXTENDED = 256;

// The page's key for a keydown, in the numbering of web/host/browser_key_text.h:
// a character code, FELTHAND_EXTENDED plus a scan code, or null for a key
// the game does not read (left to the browser).
function felthandKeyForEvent(key, modifiers) {
  if (modifiers.ctrlKey || modifiers.altKey || modifiers.metaKey) return null;
  const scanCodes = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67,
    F10: 68, F11: 133, F12: 134, Home: 71, ArrowUp: 72, PageUp: 73,
    ArrowLeft: 75, ArrowRight: 77, End: 79, ArrowDown: 80, PageDown: 81,
    Insert: 82, Delete: 83,
  };
  if (key in scanCodes) return FELTHAND_EXTENDED + scanCodes[key];
  const named = {Enter: 13, Backspace: 8, Escape: 27, Esc: 27, Spacebar: 32};
  if (key in named) return named[key];
  if (key.length === 1) {
    const code = key.charCodeAt(0);
    if (code >= 32 && code < 127) return code;
  }
  return null;
}

function felthandText(bytes) {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return text;
}

function felthandBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
}

// The page's voice: the Web Speech API under the rules of speaking mode.
// Utterances are numbered from 1 in the order handed over and spoken in that
// order; cutThrough(n) silences those up to n and lets the rest be spoken.
class FelthandVoice {
  constructor(settings) {
    this.settings = settings;
    this.lastNumber = 0;
    this.queued = [];  // {number, utterance}, in order
    this.failure = '';
    this.failureTold = false;
    this.refused = false;
  }

  synth() { return window.speechSynthesis; }

  spokenText(kind, text) {
    if (kind === 1) {  // one typed character, by its name
      const names = {' ': 'space', '%': 'percent', '.': 'point', '-': 'minus',
                     '+': 'plus', ',': 'comma'};
      return names[text] || text;
    }
    return text;
  }

  // An utterance for the entry; its end or failure takes the entry off the
  // queue only while it is still the entry's utterance (a cut hands the
  // entry over again in a new one, and the old one's cancellation is news
  // of the old one only).
  utteranceFor(entry) {
    const utterance = new SpeechSynthesisUtterance(entry.text);
    utterance.felthandNumber = entry.number;
    const s = this.settings();
    utterance.rate = s.rate;
    utterance.pitch = s.pitch;
    utterance.volume = s.volume;
    if (s.voice) {
      const chosen = this.synth().getVoices().find((v) => v.name === s.voice);
      if (chosen) utterance.voice = chosen;
    }
    const done = (event) => {
      if (entry.utterance !== utterance) return;
      // A browser speaks only after the player's first key or tap: what
      // it refused waits for that (see unlock).
      if (event.type === 'error' && event.error === 'not-allowed') {
        this.refused = true;
        document.getElementById('status').textContent =
            'Press a key or tap the page to let the browser speak.';
        return;
      }
      const at = this.queued.indexOf(entry);
      if (at >= 0) this.queued.splice(at, 1);
    };
    utterance.addEventListener('end', done);
    utterance.addEventListener('error', done);
    entry.utterance = utterance;
    return utterance;
  }

  say(kind, bytes) {
    const number = ++this.lastNumber;
    const synth = this.synth();
    if (!synth || typeof SpeechSynthesisUtterance === 'undefined') {
      if (!this.failureTold) this.failure = 'this browser has no voice';
      return number;
    }
    const entry = {number, text: this.spokenText(kind, felthandText(bytes)), utterance: null};
    this.queued.push(entry);
    synth.speak(this.utteranceFor(entry));
    return number;
  }

  cutThrough(last) {
    if (!this.queued.some((e) => e.number <= last)) return;
    const synth = this.synth();
    // The voice can only be silenced as a whole: what comes after the cut
    // is handed over again, in its order.
    const kept = this.queued.filter((e) => e.number > last);
    this.queued = kept;
    synth.cancel();
    for (const e of kept) synth.speak(this.utteranceFor(e));
  }

  // The player's first key or tap: what the browser refused before it is
  // handed over again, in order.
  unlock() {
    if (!this.refused) return;
    this.refused = false;
    document.getElementById('status').textContent = '';
    const synth = this.synth();
    synth.cancel();
    for (const e of this.queued) synth.speak(this.utteranceFor(e));
  }

  busy() { return this.queued.length > 0; }

  takeFailure() {
    const failure = this.failure;
    if (failure) {
      this.failure = '';
      this.failureTold = true;
      document.getElementById('status').textContent =
          'The voice cannot speak: ' + failure + '.';
    }
    return failure;
  }
}

class FelthandHost {
  constructor(options) {
    this.game = options.game;
    this.table = options.table;
    this.log = options.log;
    this.status = options.status;
    this.tail = options.tail;
    this.voiceWanted = options.voiceWanted;
    this.voice = new FelthandVoice(options.voiceSettings);
    this.stream = [];  // the console stream, kept whole for the tests
    this.keys = [];
    this.latches = [false, false, false];
    this.wake = null;  // ends the game's current wait
    this.waitCount = 0;  // waits for input so far, for the tests
    this.clip = null;  // the clip playing, with its key handling
    this.clips = new Map();  // name -> promise of an AudioBuffer or null
    this.clipRecord = [];  // what each clip did, in order
    this.audioContext = null;
    this.padTimer = null;
  }

  setState(state) { this.game.dataset.state = state; }

  // ---- Console channel and log ---------------------------------------------

  writeConsole(bytes) { this.stream.push(felthandText(bytes)); }

  logEntry(bytes) {
    const entry = document.createElement('p');
    entry.textContent = felthandText(bytes);
    this.log.appendChild(entry);
    // The newest line in sight, without moving the page itself.
    this.log.scrollTop = this.log.scrollHeight;
  }

  // ---- Text screen ---------------------------------------------------------

  drawScreen(cells, row, column, cursorVisible) {
    const text = felthandText(cells);
    const rows = [];
    for (let r = 0; r < 25; ++r) rows.push(text.slice(r * 80, r * 80 + 80));
    this.table.textContent = '';
    for (let r = 0; r < 25; ++r) {
      const line = rows[r];
      if (cursorVisible && r === row - 1) {
        const c = column - 1;
        const cursor = document.createElement('span');
        cursor.className = 'cursor';
        cursor.textContent = line[c] || ' ';
        this.table.append(line.slice(0, c), cursor, line.slice(c + 1) + '\n');
      } else {
        this.table.append(line + '\n');
      }
    }
  }

  beep() {
    const ctx = this.audio();
    if (!ctx || ctx.state !== 'running') return;
    const tone = ctx.createOscillator();
    const gain = ctx.createGain();
    gain.gain.value = 0.1;
    tone.frequency.value = 800;
    tone.connect(gain).connect(ctx.destination);
    tone.start();
    tone.stop(ctx.currentTime + 0.15);
  }

  // ---- Keyboard and joystick -----------------------------------------------

  pressKey(key) {
    if (this.clip) {
      this.clip.key(key);
      return;
    }
    if (this.keys.length >= FELTHAND_KEY_BUFFER) {
      this.beep();
      return;
    }
    this.keys.push(key);
    this.wakeGame();
  }

  pollKey() { return this.keys.length ? this.keys.shift() : -1; }

  pressButton(button) {
    if (button !== 1 && button !== 2) return;
    this.latches[button] = true;
    this.wakeGame();
  }

  readButton(button) {
    if (button !== 1 && button !== 2) return false;
    const pressed = this.latches[button];
    this.latches[button] = false;
    return pressed;
  }

  wakeGame() {
    const wake = this.wake;
    this.wake = null;
    if (wake) wake();
  }

  waitForInput(timeoutMs) {
    if (this.keys.length || this.latches[1] || this.latches[2]) {
      return Promise.resolve();
    }
    ++this.waitCount;
    this.setState('input');
    return new Promise((resolve) => {
      let timer = null;
      this.wake = () => {
        if (timer !== null) clearTimeout(timer);
        this.setState('busy');
        resolve();
      };
      if (timeoutMs >= 0) timer = setTimeout(() => this.wakeGame(), timeoutMs);
    });
  }

  // Buttons 0 and 1 of the first gamepad set the latches of buttons 1 and 2
  // at every tick while held, as the joystick's did.
  watchGamepads() {
    const look = () => {
      const pads = navigator.getGamepads ? navigator.getGamepads() : [];
      const pad = Array.from(pads).find((p) => p);
      if (!pad) {
        clearInterval(this.padTimer);
        this.padTimer = null;
        return;
      }
      for (let b = 0; b < 2; ++b) {
        if (pad.buttons[b] && pad.buttons[b].pressed) this.pressButton(b + 1);
      }
    };
    window.addEventListener('gamepadconnected', () => {
      if (this.padTimer === null) this.padTimer = setInterval(look, FELTHAND_TICK_MS);
    });
  }

  // ---- Clock ---------------------------------------------------------------

  hundredthsSinceMidnight() {
    const now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
        Math.floor(now.getMilliseconds() / 10);
  }

  monotonicMs() { return performance.now(); }

  sleep(ms) {
    this.setState('pause');
    return new Promise((resolve) => setTimeout(() => {
      this.setState('busy');
      resolve();
    }, ms));
  }

  // ---- Clips ---------------------------------------------------------------

  audio() {
    if (!this.audioContext && typeof AudioContext !== 'undefined') {
      this.audioContext = new AudioContext();
    }
    return this.audioContext;
  }

  // A gesture lets the page's sound and voice start.
  unlock() {
    this.voice.unlock();
    const ctx = this.audio();
    if (ctx && ctx.state === 'suspended') ctx.resume().catch(() => {});
  }

  loadClip(name) {
    if (!this.clips.has(name)) {
      const loading = fetch('clips/' + name + '.wav')
          .then((r) => (r.ok ? r.arrayBuffer() : null))
          .then((data) => (data ? this.audio().decodeAudioData(data) : null))
          .catch(() => null);
      this.clips.set(name, loading);
    }
    return this.clips.get(name);
  }

  // Plays the clip to its end. Keys meanwhile are the clip's: Escape stops
  // it, Space pauses it until the next key, any other key is dropped. The
  // clip's time runs on the page's clock, so that a page whose sound is not
  // yet allowed keeps the game's pace.
  async playClip(name) {
    this.setState('clip');
    const buffer = await this.loadClip(name);
    const record = {clip: name, events: []};
    this.clipRecord.push(record);
    if (!buffer) {
      record.events.push('missing');
      this.setState('busy');
      return;
    }
    const ctx = this.audio();
    let offset = 0;  // seconds of the clip already played
    let source = null;
    let startedAt = 0;
    let timer = null;
    await new Promise((resolve) => {
      const start = () => {
        source = ctx.createBufferSource();
        source.buffer = buffer;
        source.connect(ctx.destination);
        source.start(0, offset);
        startedAt = performance.now();
        timer = setTimeout(finish, (buffer.duration - offset) * 1000);
        record.events.push('start@' + offset.toFixed(2));
      };
      const halt = () => {
        clearTimeout(timer);
        offset += (performance.now() - startedAt) / 1000;
        source.stop();
        source.disconnect();
      };
      const finish = () => {
        record.events.push('end');
        source.disconnect();
        this.clip = null;
        resolve();
      };
      let paused = false;
      this.clip = {
        key: (key) => {
          if (paused) {
            paused = false;
            record.events.push('continue');
            start();
          } else if (key === 27) {
            halt();
            record.events.push('stop');
            this.clip = null;
            resolve();
          } else if (key === 32) {
            halt();
            paused = true;
            record.events.push('pause');
          }
        },
      };
      start();
    });
    this.setState('busy');
  }

  // ---- Files ---------------------------------------------------------------

  async readFile(name) {
    if (name.toLowerCase() === FELTHAND_CONFIG_FILE) {
      // A browser that keeps no storage for the page refuses even to look:
      // the file is then missing, as on a first start.
      try {
        const kept = localStorage.getItem(FELTHAND_STORAGE_PREFIX + FELTHAND_CONFIG_FILE);
        return kept === null ? null : felthandBytes(kept);
      } catch (e) {
        return null;
      }
    }
    // Only plain names of the game's folder.
    if (!/^[A-Za-z0-9_-]+(\.[A-Za-z0-9]+)?$/.test(name)) return null;
    try {
      const response = await fetch(name.toLowerCase());
      if (!response.ok) return null;
      return new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      return null;
    }
  }

  // 0 when kept, 1 when the storage is full (or refuses the page), 2 for a
  // file of the site, which is read only (PageWrite in
  // web/host/browser_file_system.cc).
  replaceFile(name, bytes) {
    if (name.toLowerCase() !== FELTHAND_CONFIG_FILE) return 2;
    try {
      localStorage.setItem(FELTHAND_STORAGE_PREFIX + FELTHAND_CONFIG_FILE,
                           felthandText(bytes));
      return 0;
    } catch (e) {
      return 1;
    }
  }

  // ---- The page ------------------------------------------------------------

  commandTail() { return this.tail; }

  voiceOn() { return this.voiceWanted; }

  gameEnded(report) {
    this.setState('ended');
    this.status.textContent = report.length
        ? 'The game ended: ' + felthandText(report).trim()
        : 'The game is over. Reload the page to play again.';
  }
}
