// The page around the game: its settings, the keys and buttons that reach
// the game, and the start of the game itself (felthand.js reads Module).
'use strict';

const felthandSettingsKey = FELTHAND_STORAGE_PREFIX + 'settings';

function felthandLoadSettings() {
  const defaults = {switches: '', speak: false, voice: '', rate: 1, pitch: 1,
                    volume: 1, showTouch: false};
  try {
    return Object.assign(defaults,
                         JSON.parse(localStorage.getItem(felthandSettingsKey) || '{}'));
  } catch (e) {
    return defaults;
  }
}

// The command tail: the settings' switches, then those of the address
// (?switches=/D50+NOSLIDE), which a link can carry.
function felthandCommandTail(settings) {
  const fromAddress = new URLSearchParams(location.search).get('switches');
  return [settings.switches, fromAddress || ''].filter((s) => s.trim()).join(' ');
}

(function startPage() {
  const settings = felthandLoadSettings();
  const game = document.getElementById('game');
  const form = document.getElementById('settings');

  const host = new FelthandHost({
    game,
    table: document.getElementById('table'),
    log: document.getElementById('log'),
    status: document.getElementById('status'),
    tail: felthandCommandTail(settings),
    voiceWanted: settings.speak,
    voiceSettings: () => settings,
  });
  host.watchGamepads();
  window.felthandHost = host;

  // ---- Keys ----------------------------------------------------------------
  // Keys reach the game while the focus is in the game, on the key buttons
  // or nowhere in particular; the settings form keeps its own keys.
  const keysForGame = (target) =>
    target === document.body || game.contains(target) ||
    (target.closest && target.closest('#touch') && target.tagName !== 'BUTTON');
  document.addEventListener('keydown', (event) => {
    if (!keysForGame(event.target)) return;
    const key = felthandKeyForEvent(event.key, event);
    if (key === null) return;
    // F1 (help), F3 (find), F5 (reload), Space (scroll), Backspace and the
    // rest belong to the game while it has the focus.
    event.preventDefault();
    host.unlock();
    host.pressKey(key);
  });

  // ---- Touch buttons -------------------------------------------------------
  const touch = document.getElementById('touch');
  touch.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    host.unlock();
    if (button.dataset.button) {
      host.pressButton(Number(button.dataset.button));
    } else if (button.dataset.key) {
      const key = felthandKeyForEvent(button.dataset.key, {});
      if (key !== null) host.pressKey(key);
    }
  });
  if (settings.showTouch) document.body.classList.add('show-touch');

  // ---- Settings ------------------------------------------------------------
  form.switches.value = settings.switches;
  form.speak.checked = settings.speak;
  form.rate.value = settings.rate;
  form.pitch.value = settings.pitch;
  form.volume.value = settings.volume;
  form.showTouch.checked = settings.showTouch;
  const listVoices = () => {
    if (!window.speechSynthesis) return;
    const select = form.voice;
    for (const v of speechSynthesis.getVoices()) {
      if ([...select.options].some((o) => o.value === v.name)) continue;
      select.add(new Option(v.name + ' (' + v.lang + ')', v.name));
    }
    select.value = settings.voice;
  };
  listVoices();
  if (window.speechSynthesis && speechSynthesis.addEventListener) {
    speechSynthesis.addEventListener('voiceschanged', listVoices);
  }
  const save = () => {
    settings.switches = form.switches.value;
    settings.speak = form.speak.checked;
    settings.voice = form.voice.value;
    settings.rate = Number(form.rate.value);
    settings.pitch = Number(form.pitch.value);
    settings.volume = Number(form.volume.value);
    settings.showTouch = form.showTouch.checked;
    try {
      localStorage.setItem(felthandSettingsKey, JSON.stringify(settings));
    } catch (e) {
      document.getElementById('status').textContent =
          'The settings cannot be kept: the browser\'s storage refuses them.';
    }
    document.body.classList.toggle('show-touch', settings.showTouch);
  };
  // The voice's settings apply to the next utterance at once.
  form.addEventListener('change', save);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    save();
    location.reload();
  });
  document.getElementById('forget-player').addEventListener('click', () => {
    localStorage.removeItem(FELTHAND_STORAGE_PREFIX + FELTHAND_CONFIG_FILE);
    document.getElementById('status').textContent =
        'The sound player will be asked for at the next game.';
  });

  // ---- The game ------------------------------------------------------------
  window.Module = {
    host,
    print: () => {},
    printErr: (text) => console.warn(text),
    onAbort: () => host.gameEnded(felthandBytes('felthand: the game stopped')),
  };
  game.focus();

  const startGame = () => {
    const script = document.createElement('script');
    script.src = 'felthand.js';
    document.body.appendChild(script);
  };
  if (settings.speak) {
    // A browser's voice speaks only after the player's first key or tap: the
    // game waits for it, so that its first lines are heard. That key only
    // starts the game.
    const status = document.getElementById('status');
    status.textContent = 'Press a key or tap the game to start; the browser\'s voice speaks after it.';
    const start = (event) => {
      if (event.type === 'keydown' && !keysForGame(event.target)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      document.removeEventListener('keydown', start, true);
      game.removeEventListener('pointerdown', start, true);
      status.textContent = '';
      host.unlock();
      startGame();
    };
    document.addEventListener('keydown', start, true);
    game.addEventListener('pointerdown', start, true);
  } else {
    startGame();
  }

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
})();
