/*! @oskaro/classroom-ui 0.1.0 — classroom custom elements and the offline submission queue.
 *
 * Elements (each defined only when the page has not defined it yet):
 *   <edu-quiz-item type="multiple|ox|short|ordering|matching">   event "edu-answer"
 *       detail { type, answer, correct }
 *   <edu-answer-feedback state="correct|wrong|info">            (shows a result, role=status)
 *   <edu-hint-steps>                                            event "edu-hint-reveal"
 *       detail { index, total, text }
 *   <edu-activity-steps current="1">                            event "edu-step-change"
 *       detail { step, index, previous, total, label }
 *   <edu-activity-timer seconds="300">                          event "edu-time-up" detail { seconds }
 *   <edu-sketch-pad width="500" height="320">                   event "edu-drawing-change"
 *       detail { empty, strokes }
 *   <edu-photo-attach max-dimension="1200" quality="0.75">      event "edu-photo-attach"
 *       detail { name, type, blob, width, height, size, originalWidth, originalHeight }
 *   <edu-reading-aid>                                           event "edu-reading-aid-change"
 *   <edu-submit-bar label="…">                                  event "edu-submit-request"
 *       detail { bar } (cancelable)
 *   <edu-device-tag key="…">                                    (anonymous "기기-XXXX" label)
 * All events bubble. Global OskaroClassroomUI holds the offline queue functions, shared with the
 * app SDK through the same browser database ("oskaro_offline_db" / "submission_queue") and the
 * same local-storage fallback.
 */
(() => {
  'use strict';

  const VERSION = '0.1.0';
  const DB_NAME = 'oskaro_offline_db';
  const STORE_NAME = 'submission_queue';
  const FALLBACK_STORAGE = 'oskaro_submission_queue_fallback';
  const QUEUE_EVENT = 'oskaro:queue-changed';
  const STUDENT_KEY_STORAGE = 'oskaro_student_key';

  // ---- small DOM helpers ---------------------------------------------------------------------

  let idCounter = 0;
  const uid = (prefix) => `${prefix}-${++idCounter}`;

  function h(tag, attrs = {}, ...children) {
    const el = document.createElement(tag);
    for (const [name, value] of Object.entries(attrs)) {
      if (value === false || value === null || value === undefined) continue;
      if (name === 'class') el.className = value;
      else if (name === 'text') el.textContent = value;
      else if (name.startsWith('on')) el.addEventListener(name.slice(2), value);
      else el.setAttribute(name, value === true ? '' : value);
    }
    for (const child of children.flat()) {
      if (child !== null && child !== undefined && child !== false) {
        el.append(child instanceof Node ? child : String(child));
      }
    }
    return el;
  }

  const icon = (name) => h('i', { class: `fi fi-rr-${name}`, 'aria-hidden': 'true' });

  function emit(el, name, detail, cancelable = false) {
    return el.dispatchEvent(new CustomEvent(name, { detail, bubbles: true, composed: true, cancelable }));
  }

  function numberAttr(el, name, fallback) {
    const value = Number(el.getAttribute(name));
    return Number.isFinite(value) && value > 0 ? value : fallback;
  }

  // Moves focus between sibling buttons with the arrow keys, Home and End.
  function arrowNavigation(container, selector) {
    container.addEventListener('keydown', (event) => {
      const items = [...container.querySelectorAll(selector)].filter((item) => !item.disabled);
      const index = items.indexOf(document.activeElement);
      if (index < 0) return;
      const moves = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 };
      let next = null;
      if (event.key in moves) next = items[(index + moves[event.key] + items.length) % items.length];
      else if (event.key === 'Home') next = items[0];
      else if (event.key === 'End') next = items[items.length - 1];
      if (!next) return;
      event.preventDefault();
      for (const item of items) item.tabIndex = item === next ? 0 : -1;
      next.focus();
    });
  }

  function shuffled(list, differentFrom) {
    if (list.length < 2) return [...list];
    for (let attempt = 0; attempt < 20; attempt++) {
      const copy = [...list];
      for (let i = copy.length - 1; i > 0; i--) {
        const j = Math.floor(Math.random() * (i + 1));
        [copy[i], copy[j]] = [copy[j], copy[i]];
      }
      if (!differentFrom || copy.some((item, i) => item !== differentFrom[i])) return copy;
    }
    return [...list.slice(1), list[0]];
  }

  const normaliseAnswer = (text) => String(text).normalize('NFC').trim().replace(/\s+/g, ' ').toLowerCase();

  // ---- anonymous key and device label (same rules as the app SDK) ---------------------------

  function getStudentKey() {
    if (window.Oskaro && typeof window.Oskaro.getStudentKey === 'function') return window.Oskaro.getStudentKey();
    const params = new URLSearchParams(location.search);
    for (const name of ['studentKey', 'student_key', 'key']) {
      if (params.get(name)) return params.get(name);
    }
    try {
      let key = localStorage.getItem(STUDENT_KEY_STORAGE);
      if (!key) {
        const random = [...crypto.getRandomValues(new Uint8Array(4))].map((b) => (b % 36).toString(36)).join('');
        key = `anon-${Date.now().toString(36)}-${random}`;
        localStorage.setItem(STUDENT_KEY_STORAGE, key);
      }
      return key;
    } catch {
      return '';
    }
  }

  const deviceLabelFor = (key) => (key ? `기기-${String(key).slice(-4)}` : '기기-익명');

  // ---- image resizing ------------------------------------------------------------------------

  // Longer side at most maxDimension, JPEG on white (JPEG has no transparency).
  async function resizeImage(source, maxDimension = 1200, quality = 0.75) {
    const image = source instanceof HTMLCanvasElement ? source : await createImageBitmap(source);
    const scale = Math.min(1, maxDimension / Math.max(image.width, image.height));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(image.width * scale));
    canvas.height = Math.max(1, Math.round(image.height * scale));
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    const original = { width: image.width, height: image.height };
    image.close?.();
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
    if (!blob) throw new Error('이미지를 JPEG로 변환하지 못했습니다.');
    return { blob, width: canvas.width, height: canvas.height, originalWidth: original.width, originalHeight: original.height };
  }

  // ---- offline submission queue --------------------------------------------------------------

  function openQueueDb() {
    return new Promise((resolve, reject) => {
      let request;
      try {
        if (!window.indexedDB) throw new Error('IndexedDB unavailable');
        request = window.indexedDB.open(DB_NAME, 1);
      } catch (error) {
        reject(error);
        return;
      }
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(STORE_NAME)) {
          request.result.createObjectStore(STORE_NAME, { keyPath: 'id', autoIncrement: true });
        }
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error('IndexedDB blocked'));
    });
  }

  async function inStore(mode, work) {
    const db = await openQueueDb();
    try {
      return await new Promise((resolve, reject) => {
        const tx = db.transaction(STORE_NAME, mode);
        const request = work(tx.objectStore(STORE_NAME));
        tx.oncomplete = () => resolve(request.result);
        tx.onerror = tx.onabort = () => reject(tx.error || new Error('IndexedDB transaction failed'));
      });
    } finally {
      db.close();
    }
  }

  function readFallback() {
    try {
      const list = JSON.parse(localStorage.getItem(FALLBACK_STORAGE) || '[]');
      return Array.isArray(list) ? list : [];
    } catch {
      return [];
    }
  }

  function writeFallback(list) {
    if (list.length) localStorage.setItem(FALLBACK_STORAGE, JSON.stringify(list));
    else localStorage.removeItem(FALLBACK_STORAGE);
  }

  async function listQueuedSubmissions() {
    let records = [];
    try {
      records = (await inStore('readonly', (store) => store.getAll())).map((r) => ({ ...r, storage: 'indexeddb' }));
    } catch {
      records = [];
    }
    return records.concat(readFallback().map((r) => ({ ...r, storage: 'localStorage' })));
  }

  async function countQueuedSubmissions() {
    return (await listQueuedSubmissions()).length;
  }

  async function announceQueue() {
    const size = await countQueuedSubmissions();
    window.dispatchEvent(new CustomEvent(QUEUE_EVENT, { detail: { size } }));
    return size;
  }

  async function enqueueSubmission(submission) {
    const record = { submission, queuedAt: new Date().toISOString() };
    let entry;
    try {
      entry = { id: await inStore('readwrite', (store) => store.add(record)), storage: 'indexeddb' };
    } catch {
      const list = readFallback();
      record.id = list.reduce((max, item) => Math.max(max, Number(item.id) || 0), 0) + 1;
      list.push(record);
      writeFallback(list);
      entry = { id: record.id, storage: 'localStorage' };
    }
    await announceQueue();
    return entry;
  }

  async function removeQueuedSubmission(record) {
    if (record.storage === 'localStorage') writeFallback(readFallback().filter((item) => item.id !== record.id));
    else await inStore('readwrite', (store) => store.delete(record.id));
    return announceQueue();
  }

  async function clearQueuedSubmissions() {
    try {
      await inStore('readwrite', (store) => store.clear());
    } catch {
      // No database: only the fallback can hold anything.
    }
    writeFallback([]);
    return announceQueue();
  }

  // ---- <edu-answer-feedback> -----------------------------------------------------------------

  const FEEDBACK_DEFAULTS = {
    correct: '정답이에요! 잘했어요.',
    wrong: '아쉬워요. 다시 생각해 볼까요?',
    info: ''
  };
  const FEEDBACK_ICONS = { correct: 'check-circle', wrong: 'cross-circle', info: 'info' };

  class EduAnswerFeedback extends HTMLElement {
    static get observedAttributes() {
      return ['state'];
    }

    connectedCallback() {
      if (!this.hasAttribute('role')) this.setAttribute('role', 'status');
      this.setAttribute('aria-live', 'polite');
      if (this._message === undefined) this._message = this.textContent.trim();
      this._render();
    }

    attributeChangedCallback() {
      if (this.isConnected) this._render();
    }

    get state() {
      return this.getAttribute('state') || '';
    }

    show(state, message) {
      this._message = message || '';
      if (this.getAttribute('state') === state) this._render();
      else this.setAttribute('state', state);
    }

    clear() {
      this._message = '';
      this.removeAttribute('state');
    }

    _render() {
      const state = this.state;
      this.classList.add('edu-feedback');
      this.textContent = '';
      if (!state) return;
      const text = this._message || FEEDBACK_DEFAULTS[state] || '';
      this.append(icon(FEEDBACK_ICONS[state] || 'info'), h('span', { class: 'edu-feedback__text', text }));
    }
  }

  // ---- <edu-quiz-item> -----------------------------------------------------------------------

  const QUIZ_TYPES = {
    multiple: 'multiple', 'multiple-choice': 'multiple', choice: 'multiple',
    ox: 'ox', 'o-x': 'ox',
    short: 'short', 'short-answer': 'short',
    ordering: 'ordering', order: 'ordering',
    matching: 'matching', match: 'matching'
  };
  const QUIZ_TYPE_LABELS = { multiple: '객관식', ox: 'O/X 퀴즈', short: '단답형', ordering: '순서 맞추기', matching: '짝 맞추기' };
  const CIRCLED = ['①', '②', '③', '④', '⑤', '⑥', '⑦', '⑧', '⑨', '⑩'];

  class EduQuizItem extends HTMLElement {
    connectedCallback() {
      if (this._built) return;
      this._built = true;
      this.type = QUIZ_TYPES[(this.getAttribute('type') || 'multiple').toLowerCase()] || 'multiple';
      this.answer = null;
      this.correct = null;
      this._options = [...this.querySelectorAll(':scope > option, :scope > li')].map((el) => ({
        text: el.textContent.trim(),
        value: el.getAttribute('value') ?? el.getAttribute('data-match') ?? el.textContent.trim()
      }));
      const questionNode = this.querySelector(':scope > [slot="question"]');
      const questionId = uid('edu-quiz-q');
      const question = h('div', { class: 'edu-quiz__question', id: questionId },
        h('span', { class: 'edu-badge edu-badge--accent edu-quiz__type', text: QUIZ_TYPE_LABELS[this.type] }),
        ' ',
        questionNode ? [...questionNode.childNodes] : this.getAttribute('question') || '');
      this.textContent = '';
      this.classList.add('edu-quiz');
      this.setAttribute('role', 'group');
      this.setAttribute('aria-labelledby', questionId);
      this._questionId = questionId;
      this.append(question, this._buildBody());
      const externalId = this.getAttribute('feedback');
      this._feedback = externalId ? document.getElementById(externalId) : null;
      if (!this._feedback) {
        this._feedback = h('edu-answer-feedback', {});
        this.append(this._feedback);
      }
    }

    _buildBody() {
      if (this.type === 'short') return this._buildShort();
      if (this.type === 'ordering') return this._buildOrdering();
      if (this.type === 'matching') return this._buildMatching();
      return this._buildChoices();
    }

    _buildChoices() {
      const isOx = this.type === 'ox';
      const choices = isOx
        ? [{ text: '맞아요', value: 'O', mark: 'O' }, { text: '아니에요', value: 'X', mark: 'X' }]
        : this._options.map((option, i) => ({ ...option, value: String(i + 1), mark: CIRCLED[i] || `${i + 1}.` }));
      const group = h('div', {
        class: `edu-quiz__choices${isOx ? ' edu-quiz__choices--ox' : ''}`,
        role: 'radiogroup',
        'aria-labelledby': this._questionId
      });
      choices.forEach((choice, i) => {
        group.append(h('button', {
          type: 'button',
          class: 'edu-quiz__choice',
          role: 'radio',
          'aria-checked': 'false',
          tabindex: i === 0 ? '0' : '-1',
          'data-value': choice.value,
          'aria-label': isOx ? `${choice.mark}, ${choice.text}` : null,
          onclick: () => this._choose(choice, group)
        }, h('span', { class: 'edu-quiz__mark', 'aria-hidden': 'true', text: choice.mark }),
        h('span', { class: 'edu-quiz__choice-text', text: choice.text })));
      });
      arrowNavigation(group, '.edu-quiz__choice');
      return group;
    }

    _choose(choice, group) {
      const expected = this._expectedChoice();
      const correct = choice.value === expected;
      for (const button of group.querySelectorAll('.edu-quiz__choice')) {
        const chosen = button.dataset.value === choice.value;
        button.setAttribute('aria-checked', String(chosen));
        button.tabIndex = chosen ? 0 : -1;
        button.classList.toggle('is-correct', chosen && correct);
        button.classList.toggle('is-wrong', chosen && !correct);
      }
      this._settle(this.type === 'ox' ? choice.value : { index: Number(choice.value), text: choice.text }, correct);
    }

    _expectedChoice() {
      const answer = (this.getAttribute('answer') || '').trim();
      if (this.type === 'ox') {
        return /^(o|true|yes|맞|참)/i.test(answer) ? 'O' : 'X';
      }
      if (/^\d+$/.test(answer)) return answer;
      const byText = this._options.findIndex((option) => option.text === answer || option.value === answer);
      return String(byText + 1);
    }

    _buildShort() {
      const inputId = uid('edu-quiz-input');
      const input = h('input', {
        class: 'edu-input',
        id: inputId,
        type: 'text',
        autocomplete: 'off',
        placeholder: this.getAttribute('placeholder') || '답을 입력하세요',
        onkeydown: (event) => {
          if (event.key === 'Enter' && !event.isComposing) {
            event.preventDefault();
            check();
          }
        }
      });
      const check = () => {
        const given = input.value;
        if (!given.trim()) {
          this._feedback.show('info', '답을 입력해 주세요.');
          input.focus();
          return;
        }
        const accepted = (this.getAttribute('answer') || '').split('|').map(normaliseAnswer).filter(Boolean);
        const correct = accepted.includes(normaliseAnswer(given));
        input.setAttribute('aria-invalid', String(!correct));
        input.classList.toggle('is-correct', correct);
        input.classList.toggle('is-wrong', !correct);
        this._settle(given.trim(), correct);
      };
      return h('div', { class: 'edu-quiz__short edu-input-group' },
        h('label', { class: 'edu-label', for: inputId, text: '나의 답' }),
        h('div', { class: 'edu-input-row' }, input,
          h('button', { type: 'button', class: 'edu-btn edu-btn--primary', onclick: check }, icon('check'), '확인하기')));
    }

    _buildOrdering() {
      const correctOrder = this._options.map((option) => option.text);
      const list = h('ol', { class: 'edu-quiz__order', 'aria-label': '순서를 바꿀 항목' });
      const live = h('p', { class: 'edu-visually-hidden', 'aria-live': 'polite' });
      const move = (item, delta) => {
        const items = [...list.children];
        const from = items.indexOf(item);
        const to = from + delta;
        if (to < 0 || to >= items.length) return;
        if (delta < 0) list.insertBefore(item, items[to]);
        else list.insertBefore(item, items[to].nextSibling);
        refresh();
        live.textContent = `${item.dataset.text}을(를) ${to + 1}번째로 옮겼어요.`;
        const again = item.querySelector(delta < 0 ? '[data-move="up"]' : '[data-move="down"]');
        (again.disabled ? item.querySelector('[data-move]:not([disabled])') : again)?.focus();
      };
      const refresh = () => {
        const items = [...list.children];
        items.forEach((item, i) => {
          item.querySelector('.edu-quiz__order-index').textContent = String(i + 1);
          item.querySelector('[data-move="up"]').disabled = i === 0;
          item.querySelector('[data-move="down"]').disabled = i === items.length - 1;
        });
      };
      for (const text of shuffled(correctOrder, correctOrder)) {
        const item = h('li', { class: 'edu-quiz__order-item', 'data-text': text },
          h('span', { class: 'edu-quiz__order-index', 'aria-hidden': 'true' }),
          h('span', { class: 'edu-quiz__order-text', text }),
          h('button', { type: 'button', class: 'edu-btn edu-btn--icon', 'data-move': 'up', 'aria-label': `${text} 위로 옮기기`, onclick: () => move(item, -1) }, icon('arrow-up')),
          h('button', { type: 'button', class: 'edu-btn edu-btn--icon', 'data-move': 'down', 'aria-label': `${text} 아래로 옮기기`, onclick: () => move(item, 1) }, icon('arrow-down')));
        list.append(item);
      }
      refresh();
      const check = () => {
        const given = [...list.children].map((item) => item.dataset.text);
        const correct = given.every((text, i) => text === correctOrder[i]);
        this._settle(given, correct);
      };
      return h('div', { class: 'edu-quiz__ordering' }, list, live,
        h('button', { type: 'button', class: 'edu-btn edu-btn--primary edu-quiz__check', onclick: check }, icon('check'), '순서 확인하기'));
    }

    _buildMatching() {
      const partners = shuffled([...new Set(this._options.map((option) => option.value))]);
      const rows = this._options.map((option) => {
        const selectId = uid('edu-quiz-match');
        const select = h('select', { class: 'edu-input edu-quiz__match-select', id: selectId, 'data-left': option.text },
          h('option', { value: '', text: '짝을 고르세요' }),
          partners.map((partner) => h('option', { value: partner, text: partner })));
        return h('li', { class: 'edu-quiz__match-row' },
          h('label', { class: 'edu-quiz__match-left', for: selectId, text: option.text }),
          icon('arrow-right'),
          select);
      });
      const list = h('ul', { class: 'edu-quiz__matching' }, rows);
      const check = () => {
        const selects = [...list.querySelectorAll('select')];
        if (selects.some((select) => !select.value)) {
          this._feedback.show('info', '모든 항목의 짝을 골라 주세요.');
          return;
        }
        let correct = true;
        const given = {};
        selects.forEach((select, i) => {
          const ok = select.value === this._options[i].value;
          given[this._options[i].text] = select.value;
          select.classList.toggle('is-correct', ok);
          select.classList.toggle('is-wrong', !ok);
          select.setAttribute('aria-invalid', String(!ok));
          correct = correct && ok;
        });
        this._settle(given, correct);
      };
      return h('div', { class: 'edu-quiz__matching-wrap' }, list,
        h('button', { type: 'button', class: 'edu-btn edu-btn--primary edu-quiz__check', onclick: check }, icon('check'), '짝 확인하기'));
    }

    _settle(answer, correct) {
      this.answer = answer;
      this.correct = correct;
      this.classList.toggle('is-correct', correct);
      this.classList.toggle('is-wrong', !correct);
      const explanation = correct ? this.getAttribute('explanation') : null;
      const base = this.getAttribute(correct ? 'correct-text' : 'wrong-text') || FEEDBACK_DEFAULTS[correct ? 'correct' : 'wrong'];
      this._feedback.show(correct ? 'correct' : 'wrong', explanation ? `${base} ${explanation}` : base);
      emit(this, 'edu-answer', { type: this.type, answer, correct });
    }
  }

  // ---- <edu-hint-steps> ----------------------------------------------------------------------

  class EduHintSteps extends HTMLElement {
    connectedCallback() {
      if (this._built) return;
      this._built = true;
      const hints = [...this.querySelectorAll(':scope > li, :scope > p')].map((el) => [...el.childNodes]);
      this.textContent = '';
      this.classList.add('edu-hints');
      this._list = h('ol', { class: 'edu-hints__list', 'aria-live': 'polite', id: uid('edu-hints') });
      hints.forEach((nodes, i) => {
        this._list.append(h('li', { class: 'edu-hints__item', hidden: true },
          h('span', { class: 'edu-hints__label', text: `힌트 ${i + 1}` }), h('span', {}, nodes)));
      });
      this._button = h('button', {
        type: 'button',
        class: 'edu-btn edu-btn--secondary edu-hints__button',
        'aria-controls': this._list.id,
        onclick: () => this.reveal()
      });
      this.append(this._button, this._list);
      this.revealed = 0;
      this._update();
    }

    get total() {
      return this._list.children.length;
    }

    reveal() {
      if (this.revealed >= this.total) return false;
      const item = this._list.children[this.revealed];
      item.hidden = false;
      this.revealed += 1;
      this._update();
      emit(this, 'edu-hint-reveal', { index: this.revealed, total: this.total, text: item.lastChild.textContent });
      return true;
    }

    reset() {
      for (const item of this._list.children) item.hidden = true;
      this.revealed = 0;
      this._update();
    }

    _update() {
      const done = this.revealed >= this.total;
      this._button.disabled = done;
      this._button.replaceChildren(icon('bulb'), done
        ? '힌트를 모두 확인했어요'
        : `${this.revealed ? '다음 힌트 보기' : '힌트 보기'} (${this.revealed + 1}/${this.total})`);
    }
  }

  // ---- <edu-activity-steps> ------------------------------------------------------------------

  class EduActivitySteps extends HTMLElement {
    static get observedAttributes() {
      return ['current'];
    }

    connectedCallback() {
      if (this._built) return;
      this._built = true;
      const labels = [...this.querySelectorAll(':scope > li, :scope > p')].map((el) => el.textContent.trim());
      this.textContent = '';
      this.classList.add('edu-steps');
      this._list = h('ol', { class: 'edu-steps__list' });
      labels.forEach((label, i) => {
        this._list.append(h('li', { class: 'edu-steps__item' },
          h('button', { type: 'button', class: 'edu-steps__button', 'data-index': i, onclick: () => this.go(i) },
            h('span', { class: 'edu-steps__number', 'aria-hidden': 'true', text: i + 1 }),
            h('span', { class: 'edu-steps__label', text: label }))));
      });
      this._prev = h('button', { type: 'button', class: 'edu-btn edu-btn--secondary', onclick: () => this.go(this.index - 1) }, icon('arrow-left'), '이전 단계');
      this._next = h('button', { type: 'button', class: 'edu-btn edu-btn--primary', onclick: () => this.go(this.index + 1) }, '다음 단계', icon('arrow-right'));
      this.append(h('nav', { 'aria-label': this.getAttribute('label') || '활동 단계' }, this._list),
        h('div', { class: 'edu-steps__nav' }, this._prev, this._next));
      this._index = this._indexFromAttribute();
      this._update();
    }

    attributeChangedCallback() {
      if (this._built) this.go(this._indexFromAttribute());
    }

    _indexFromAttribute() {
      return Math.max(0, Math.round(numberAttr(this, 'current', 1)) - 1);
    }

    get index() {
      return this._index;
    }

    get total() {
      return this._list.children.length;
    }

    go(index) {
      const next = Math.min(Math.max(0, index), this.total - 1);
      if (next === this._index) return;
      const previous = this._index;
      this._index = next;
      this._update();
      if (this.getAttribute('current') !== String(next + 1)) this.setAttribute('current', String(next + 1));
      const label = this._list.children[next].querySelector('.edu-steps__label').textContent;
      emit(this, 'edu-step-change', { step: next + 1, index: next, previous, total: this.total, label });
    }

    _update() {
      [...this._list.children].forEach((item, i) => {
        const button = item.firstChild;
        item.classList.toggle('is-done', i < this._index);
        item.classList.toggle('is-current', i === this._index);
        if (i === this._index) button.setAttribute('aria-current', 'step');
        else button.removeAttribute('aria-current');
      });
      this._prev.disabled = this._index <= 0;
      this._next.disabled = this._index >= this.total - 1;
    }
  }

  // ---- <edu-activity-timer> ------------------------------------------------------------------

  const formatClock = (seconds) => `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;

  class EduActivityTimer extends HTMLElement {
    connectedCallback() {
      if (this._built) return;
      this._built = true;
      this.classList.add('edu-timer');
      this._total = Math.round(numberAttr(this, 'seconds', 300));
      this._remainingMs = this._total * 1000;
      this._endsAt = 0;
      this._interval = 0;
      this._display = h('div', { class: 'edu-timer__display', role: 'timer', 'aria-label': this.getAttribute('label') || '활동 시간' });
      this._bar = h('div', { class: 'edu-timer__bar', 'aria-hidden': 'true' }, h('span', { class: 'edu-timer__fill' }));
      this._status = h('p', { class: 'edu-timer__status', role: 'status', 'aria-live': 'assertive' });
      this._toggle = h('button', { type: 'button', class: 'edu-btn edu-btn--primary', onclick: () => (this.running ? this.pause() : this.start()) });
      this._reset = h('button', { type: 'button', class: 'edu-btn edu-btn--secondary', onclick: () => this.reset() }, icon('rotate-right'), '다시 설정');
      this.replaceChildren(
        h('div', { class: 'edu-timer__label' }, icon('clock'), this.getAttribute('label') || '활동 시간'),
        this._display, this._bar, h('div', { class: 'edu-timer__controls' }, this._toggle, this._reset), this._status);
      this._render();
      if (this.hasAttribute('autostart')) this.start();
    }

    // Leaving the page keeps the time left, so a timer moved in the DOM does not jump.
    disconnectedCallback() {
      this.pause();
    }

    get running() {
      return this._interval !== 0;
    }

    get remaining() {
      return Math.ceil(this._currentMs() / 1000);
    }

    start() {
      if (this.running || this._remainingMs <= 0) return;
      this._endsAt = Date.now() + this._remainingMs;
      this._status.textContent = '';
      this._interval = setInterval(() => this._tick(), 250);
      this._render();
    }

    pause() {
      if (!this.running) return;
      this._remainingMs = this._currentMs();
      clearInterval(this._interval);
      this._interval = 0;
      this._render();
    }

    reset() {
      clearInterval(this._interval);
      this._interval = 0;
      this._remainingMs = this._total * 1000;
      this._status.textContent = '';
      this.classList.remove('is-done', 'is-warning');
      this._render();
    }

    _currentMs() {
      return this.running ? Math.max(0, this._endsAt - Date.now()) : this._remainingMs;
    }

    _tick() {
      const left = this._currentMs();
      if (left > 0) {
        if (this.remaining === 60 && !this._status.textContent) this._status.textContent = '1분 남았어요.';
        this._render();
        return;
      }
      clearInterval(this._interval);
      this._interval = 0;
      this._remainingMs = 0;
      this.classList.add('is-done');
      this._status.textContent = '시간이 다 되었어요!';
      this._render();
      emit(this, 'edu-time-up', { seconds: this._total });
    }

    _render() {
      const remaining = this.remaining;
      this._display.textContent = formatClock(remaining);
      this._bar.firstChild.style.width = `${(remaining / this._total) * 100}%`;
      this.classList.toggle('is-warning', remaining > 0 && remaining <= 60);
      this._toggle.replaceChildren(icon(this.running ? 'pause' : 'play'), this.running ? '일시정지' : '시작');
      this._toggle.disabled = remaining <= 0;
    }
  }

  // ---- <edu-sketch-pad> ----------------------------------------------------------------------

  const PEN_COLOURS = [
    ['#1f2937', '검정'], ['#dc2626', '빨강'], ['#2563eb', '파랑'], ['#16a34a', '초록'], ['#f59e0b', '노랑']
  ];
  const PEN_SIZES = [['4', '가는 펜'], ['10', '굵은 펜']];

  class EduSketchPad extends HTMLElement {
    connectedCallback() {
      if (this._built) return;
      this._built = true;
      this.classList.add('edu-sketch');
      this._strokes = [];
      this._colour = PEN_COLOURS[0][0];
      this._size = Number(PEN_SIZES[0][0]);
      this._eraser = false;
      const width = Math.round(numberAttr(this, 'width', 500));
      const height = Math.round(numberAttr(this, 'height', 320));
      const label = this.getAttribute('label') || '스케치 캔버스';
      this.canvas = h('canvas', {
        class: 'edu-sketch__canvas',
        width, height,
        tabindex: '0',
        role: 'img',
        'aria-label': `${label}. 화살표 키로도 선을 그릴 수 있어요.`
      });
      this.canvas.style.aspectRatio = `${width} / ${height}`;
      this._context = this.canvas.getContext('2d');

      const colours = h('div', { class: 'edu-sketch__colours', role: 'radiogroup', 'aria-label': '펜 색' },
        PEN_COLOURS.map(([colour, name], i) => h('button', {
          type: 'button',
          class: 'edu-sketch__swatch',
          role: 'radio',
          'aria-checked': String(i === 0),
          'aria-label': name,
          tabindex: i === 0 ? '0' : '-1',
          style: `--swatch:${colour}`,
          onclick: (event) => {
            this._colour = colour;
            this._setEraser(false);
            for (const button of colours.children) {
              button.setAttribute('aria-checked', String(button === event.currentTarget));
              button.tabIndex = button === event.currentTarget ? 0 : -1;
            }
          }
        })));
      arrowNavigation(colours, '.edu-sketch__swatch');
      const sizes = h('div', { class: 'edu-sketch__sizes', role: 'radiogroup', 'aria-label': '펜 굵기' },
        PEN_SIZES.map(([size, name], i) => h('button', {
          type: 'button',
          class: 'edu-btn edu-btn--ghost edu-sketch__size',
          role: 'radio',
          'aria-checked': String(i === 0),
          tabindex: i === 0 ? '0' : '-1',
          onclick: (event) => {
            this._size = Number(size);
            for (const button of sizes.children) {
              button.setAttribute('aria-checked', String(button === event.currentTarget));
              button.tabIndex = button === event.currentTarget ? 0 : -1;
            }
          }
        }, h('span', { class: 'edu-sketch__dot', style: `--dot:${size}px`, 'aria-hidden': 'true' }), name)));
      arrowNavigation(sizes, '.edu-sketch__size');
      this._eraserButton = h('button', { type: 'button', class: 'edu-btn edu-btn--ghost', 'aria-pressed': 'false', onclick: () => this._setEraser(!this._eraser) }, icon('eraser'), '지우개');
      this._undoButton = h('button', { type: 'button', class: 'edu-btn edu-btn--ghost', onclick: () => this.undo() }, icon('undo'), '되돌리기');
      this._clearButton = h('button', { type: 'button', class: 'edu-btn edu-btn--secondary edu-sketch__clear', onclick: () => this.clear() }, icon('trash'), '모두 지우기');
      this.replaceChildren(
        h('div', { class: 'edu-sketch__toolbar', role: 'toolbar', 'aria-label': '그리기 도구' }, colours, sizes, this._eraserButton, this._undoButton, this._clearButton),
        h('div', { class: 'edu-sketch__surface' }, this.canvas));
      this._bindPointer();
      this._bindKeyboard();
      this._redraw();
      this._syncButtons();
    }

    get isEmpty() {
      return this._strokes.length === 0;
    }

    get strokes() {
      return this._strokes.length;
    }

    toDataURL(type = 'image/png', quality) {
      return this.canvas.toDataURL(type, quality);
    }

    toBlob(type = 'image/png', quality) {
      return new Promise((resolve) => this.canvas.toBlob(resolve, type, quality));
    }

    clear() {
      const had = this._strokes.length > 0;
      this._strokes = [];
      this._redraw();
      this._syncButtons();
      if (had) this._changed();
    }

    undo() {
      if (!this._strokes.length) return;
      this._strokes.pop();
      this._redraw();
      this._syncButtons();
      this._changed();
    }

    _setEraser(on) {
      this._eraser = on;
      this._eraserButton.setAttribute('aria-pressed', String(on));
    }

    _changed() {
      emit(this, 'edu-drawing-change', { empty: this.isEmpty, strokes: this._strokes.length });
    }

    _syncButtons() {
      this._undoButton.disabled = this.isEmpty;
      this._clearButton.disabled = this.isEmpty;
    }

    _point(event) {
      const rect = this.canvas.getBoundingClientRect();
      return {
        x: ((event.clientX - rect.left) * this.canvas.width) / rect.width,
        y: ((event.clientY - rect.top) * this.canvas.height) / rect.height
      };
    }

    _beginStroke(point) {
      const stroke = { colour: this._eraser ? '#ffffff' : this._colour, size: this._eraser ? this._size * 3 : this._size, points: [point] };
      this._strokes.push(stroke);
      this._drawSegment(stroke, point, point);
      return stroke;
    }

    _endStroke() {
      this._syncButtons();
      this._changed();
    }

    _bindPointer() {
      let stroke = null;
      this.canvas.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        this.canvas.setPointerCapture?.(event.pointerId);
        stroke = this._beginStroke(this._point(event));
      });
      this.canvas.addEventListener('pointermove', (event) => {
        if (!stroke) return;
        const point = this._point(event);
        this._drawSegment(stroke, stroke.points[stroke.points.length - 1], point);
        stroke.points.push(point);
      });
      const finish = () => {
        if (!stroke) return;
        stroke = null;
        this._endStroke();
      };
      this.canvas.addEventListener('pointerup', finish);
      this.canvas.addEventListener('pointercancel', finish);
    }

    // Arrow keys draw from a cursor that starts in the middle, so the pad works without a pointer.
    _bindKeyboard() {
      this._cursor = null;
      this.canvas.addEventListener('keydown', (event) => {
        const steps = { ArrowUp: [0, -1], ArrowDown: [0, 1], ArrowLeft: [-1, 0], ArrowRight: [1, 0] };
        if (!(event.key in steps)) return;
        event.preventDefault();
        const distance = event.shiftKey ? 40 : 12;
        const from = this._cursor || { x: this.canvas.width / 2, y: this.canvas.height / 2 };
        const to = {
          x: Math.min(this.canvas.width, Math.max(0, from.x + steps[event.key][0] * distance)),
          y: Math.min(this.canvas.height, Math.max(0, from.y + steps[event.key][1] * distance))
        };
        const stroke = this._beginStroke(from);
        this._drawSegment(stroke, from, to);
        stroke.points.push(to);
        this._cursor = to;
        this._endStroke();
      });
      this.canvas.addEventListener('blur', () => {
        this._cursor = null;
      });
    }

    _drawSegment(stroke, from, to) {
      const context = this._context;
      context.strokeStyle = stroke.colour;
      context.lineWidth = stroke.size;
      context.lineCap = 'round';
      context.lineJoin = 'round';
      context.beginPath();
      context.moveTo(from.x, from.y);
      context.lineTo(to.x, to.y);
      context.stroke();
    }

    _redraw() {
      const context = this._context;
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, this.canvas.width, this.canvas.height);
      for (const stroke of this._strokes) {
        stroke.points.forEach((point, i) => this._drawSegment(stroke, stroke.points[Math.max(0, i - 1)], point));
      }
    }
  }

  // ---- <edu-photo-attach> --------------------------------------------------------------------

  class EduPhotoAttach extends HTMLElement {
    connectedCallback() {
      if (this._built) return;
      this._built = true;
      this.classList.add('edu-photo');
      this.photo = null;
      const label = this.getAttribute('label') || '사진 첨부하기';
      this.input = h('input', {
        type: 'file',
        accept: 'image/*',
        class: 'edu-visually-hidden edu-photo__input',
        capture: this.getAttribute('capture') || null,
        onchange: () => this._take(this.input.files && this.input.files[0])
      });
      this._preview = h('figure', { class: 'edu-photo__preview', hidden: true },
        h('img', { alt: '첨부한 사진 미리보기' }), h('figcaption', { class: 'edu-photo__caption' }));
      this._status = h('p', { class: 'edu-photo__status', role: 'status', 'aria-live': 'polite' });
      this._remove = h('button', { type: 'button', class: 'edu-btn edu-btn--ghost', hidden: true, onclick: () => this.removePhoto() }, icon('trash'), '사진 지우기');
      this.replaceChildren(
        h('div', { class: 'edu-photo__actions' },
          h('label', { class: 'edu-btn edu-btn--secondary edu-photo__pick' }, this.input, icon('camera'), label),
          this._remove),
        this._preview, this._status);
    }

    toAttachment() {
      return this.photo ? { name: this.photo.name, type: this.photo.type, blob: this.photo.blob } : null;
    }

    removePhoto() {
      if (this._url) URL.revokeObjectURL(this._url);
      this._url = null;
      this.photo = null;
      this.input.value = '';
      this._preview.hidden = true;
      this._remove.hidden = true;
      this._status.textContent = '사진을 지웠어요.';
      emit(this, 'edu-photo-remove', {});
    }

    async _take(file) {
      if (!file) return;
      if (!/^image\//.test(file.type)) {
        this._status.textContent = '사진(이미지) 파일만 첨부할 수 있어요.';
        return;
      }
      this._status.textContent = '사진을 준비하고 있어요…';
      try {
        const maxDimension = numberAttr(this, 'max-dimension', 1200);
        const quality = Math.min(1, numberAttr(this, 'quality', 0.75));
        const resized = await resizeImage(file, maxDimension, quality);
        if (this._url) URL.revokeObjectURL(this._url);
        this._url = URL.createObjectURL(resized.blob);
        const name = `${(file.name || '사진').replace(/\.[A-Za-z0-9]+$/, '')}.jpg`;
        this.photo = { name, type: 'image/jpeg', ...resized, size: resized.blob.size };
        this._preview.querySelector('img').src = this._url;
        this._preview.querySelector('figcaption').textContent =
          `${resized.width}×${resized.height} · ${Math.max(1, Math.round(resized.blob.size / 1024))} KB`;
        this._preview.hidden = false;
        this._remove.hidden = false;
        this._status.textContent = '사진을 첨부했어요.';
        emit(this, 'edu-photo-attach', { ...this.photo });
      } catch {
        this._status.textContent = '사진을 불러오지 못했어요. 다른 사진을 골라 주세요.';
      }
    }
  }

  // ---- <edu-reading-aid> ---------------------------------------------------------------------

  const READING_SCALES = [0.9, 1, 1.15, 1.3, 1.5, 1.75];

  class EduReadingAid extends HTMLElement {
    connectedCallback() {
      if (this._built) return;
      this._built = true;
      this.classList.add('edu-reading');
      this._scaleIndex = 1;
      this._content = h('div', { class: 'edu-reading__content', lang: this.getAttribute('lang') || 'ko' }, [...this.childNodes]);
      const toggle = (text, iconName, key) => h('button', {
        type: 'button', class: 'edu-btn edu-btn--ghost', 'aria-pressed': 'false',
        onclick: (event) => {
          const on = event.currentTarget.getAttribute('aria-pressed') !== 'true';
          event.currentTarget.setAttribute('aria-pressed', String(on));
          this.classList.toggle(key, on);
          this._changed();
        }
      }, icon(iconName), text);
      this._smaller = h('button', { type: 'button', class: 'edu-btn edu-btn--ghost', 'aria-label': '글자 작게', onclick: () => this.setScale(this._scaleIndex - 1) }, '가-');
      this._larger = h('button', { type: 'button', class: 'edu-btn edu-btn--ghost', 'aria-label': '글자 크게', onclick: () => this.setScale(this._scaleIndex + 1) }, '가+');
      const tools = [this._smaller, this._larger, toggle('줄 간격 넓게', 'menu-burger', 'is-spacious'), toggle('선명하게 보기', 'eye', 'is-contrast')];
      if ('speechSynthesis' in window) {
        this._speak = h('button', { type: 'button', class: 'edu-btn edu-btn--ghost', 'aria-pressed': 'false', onclick: () => this._toggleSpeech() }, icon('volume'), '소리 내어 읽기');
        tools.push(this._speak);
      }
      this.replaceChildren(h('div', { class: 'edu-reading__toolbar', role: 'toolbar', 'aria-label': '읽기 도우미' }, tools), this._content);
      this.setScale(1);
    }

    disconnectedCallback() {
      if (this._speaking) window.speechSynthesis.cancel();
    }

    get scale() {
      return READING_SCALES[this._scaleIndex];
    }

    setScale(index) {
      this._scaleIndex = Math.min(Math.max(0, index), READING_SCALES.length - 1);
      this.style.setProperty('--edu-reading-scale', String(this.scale));
      this._smaller.disabled = this._scaleIndex === 0;
      this._larger.disabled = this._scaleIndex === READING_SCALES.length - 1;
      this._changed();
    }

    _toggleSpeech() {
      const synth = window.speechSynthesis;
      if (this._speaking) {
        synth.cancel();
        this._speaking = false;
      } else {
        const utterance = new SpeechSynthesisUtterance(this._content.textContent.trim());
        utterance.lang = 'ko-KR';
        utterance.onend = utterance.onerror = () => {
          this._speaking = false;
          this._speak.setAttribute('aria-pressed', 'false');
        };
        synth.cancel();
        synth.speak(utterance);
        this._speaking = true;
      }
      this._speak.setAttribute('aria-pressed', String(this._speaking));
    }

    _changed() {
      emit(this, 'edu-reading-aid-change', {
        scale: this.scale,
        spacious: this.classList.contains('is-spacious'),
        contrast: this.classList.contains('is-contrast')
      });
    }
  }

  // ---- <edu-submit-bar> ----------------------------------------------------------------------

  const SUBMIT_STATES = {
    pending: ['hourglass-end', '제출하는 중이에요…'],
    success: ['check-circle', '선생님께 제출되었습니다.'],
    queued: ['cloud-upload', '기기에 임시 보관했어요. 연결되면 자동으로 보내요.'],
    error: ['exclamation', '제출하지 못했어요. 잠시 후 다시 시도해 주세요.']
  };

  class EduSubmitBar extends HTMLElement {
    connectedCallback() {
      if (this._built) return;
      this._built = true;
      this.classList.add('edu-submit-bar');
      this._button = h('button', {
        type: 'button',
        class: 'edu-btn edu-btn--primary edu-btn--lg edu-submit-bar__button',
        onclick: () => this.requestSubmit()
      }, icon('paper-plane'), this.getAttribute('label') || '선생님께 제출하기');
      this._status = h('p', { class: 'edu-submit-bar__status', role: 'status', 'aria-live': 'polite' });
      this._queueCount = h('span', { class: 'edu-badge edu-badge--warning' });
      this._retry = h('button', { type: 'button', class: 'edu-btn edu-btn--ghost', onclick: () => this._retryQueue() }, icon('refresh'), '지금 다시 보내기');
      this._queue = h('div', { class: 'edu-submit-bar__queue', hidden: true }, this._queueCount, this._retry);
      this.replaceChildren(h('div', { class: 'edu-submit-bar__info' }, this._status, this._queue), this._button);
      this._onQueue = (event) => this._showQueue(event.detail && event.detail.size);
      window.addEventListener(QUEUE_EVENT, this._onQueue);
      countQueuedSubmissions().then((size) => this._showQueue(size), () => {});
    }

    disconnectedCallback() {
      window.removeEventListener(QUEUE_EVENT, this._onQueue);
      this._built = false;
    }

    requestSubmit() {
      if (this.busy) return false;
      return emit(this, 'edu-submit-request', { bar: this }, true);
    }

    get busy() {
      return this._button.getAttribute('aria-busy') === 'true';
    }

    setStatus(state, message) {
      const [iconName, fallback] = SUBMIT_STATES[state] || [null, ''];
      this.dataset.state = state || '';
      this._status.replaceChildren(...(iconName ? [icon(iconName), ' '] : []), message || fallback);
      const pending = state === 'pending';
      this._button.disabled = pending;
      this._button.setAttribute('aria-busy', String(pending));
    }

    async _retryQueue() {
      if (!window.Oskaro || typeof window.Oskaro.flushQueue !== 'function') return;
      this._retry.disabled = true;
      try {
        const { sent, remaining } = await window.Oskaro.flushQueue();
        this._showQueue(remaining);
        if (sent) this.setStatus('success', `보관 중이던 제출 ${sent}건을 보냈어요.`);
        else this.setStatus('queued', '아직 연결되지 않았어요. 연결되면 자동으로 보내요.');
      } finally {
        this._retry.disabled = false;
      }
    }

    _showQueue(size) {
      if (typeof size !== 'number') return;
      this._queue.hidden = size === 0;
      this._queueCount.textContent = `기기에 보관된 제출 ${size}건`;
      this._retry.hidden = !(window.Oskaro && window.Oskaro.flushQueue);
    }
  }

  // ---- <edu-device-tag> ----------------------------------------------------------------------

  class EduDeviceTag extends HTMLElement {
    static get observedAttributes() {
      return ['key'];
    }

    connectedCallback() {
      this.classList.add('edu-device-tag');
      this._render();
    }

    attributeChangedCallback() {
      if (this.isConnected) this._render();
    }

    get label() {
      return deviceLabelFor(this.getAttribute('key') || getStudentKey());
    }

    _render() {
      const label = this.label;
      this.setAttribute('role', 'note');
      this.setAttribute('aria-label', `익명 기기 표시 ${label}. 이름이나 번호는 모으지 않아요.`);
      this.title = '이 기기를 구별하는 익명 표시예요.';
      this.replaceChildren(icon('tablet'), h('span', { class: 'edu-device-tag__label', text: label }));
    }
  }

  // ---- registration --------------------------------------------------------------------------

  const ELEMENTS = {
    'edu-answer-feedback': EduAnswerFeedback,
    'edu-quiz-item': EduQuizItem,
    'edu-hint-steps': EduHintSteps,
    'edu-activity-steps': EduActivitySteps,
    'edu-activity-timer': EduActivityTimer,
    'edu-sketch-pad': EduSketchPad,
    'edu-photo-attach': EduPhotoAttach,
    'edu-reading-aid': EduReadingAid,
    'edu-submit-bar': EduSubmitBar,
    'edu-device-tag': EduDeviceTag
  };

  // Elements read their authored children when they connect, so defining them before the page
  // has been parsed would catch them half-written.
  function defineAll() {
    for (const [name, element] of Object.entries(ELEMENTS)) {
      if (!customElements.get(name)) customElements.define(name, element);
    }
  }

  window.OskaroClassroomUI = Object.freeze({
    version: VERSION,
    QUEUE_EVENT,
    enqueueSubmission,
    listQueuedSubmissions,
    removeQueuedSubmission,
    countQueuedSubmissions,
    clearQueuedSubmissions,
    getStudentKey,
    deviceLabelFor,
    resizeImage
  });

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', defineAll, { once: true });
  else defineAll();
})();
