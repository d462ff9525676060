/*! @oskaro/app-sdk 0.1.0 — classroom app SDK: anonymous student key, submission and offline queue.
 *
 * Page globals: Oskaro and OskaroSDK (the same object).
 *   Oskaro.init(options)        -> config; retries queued submissions 1.5 s later
 *   Oskaro.getStudentKey()      -> anonymous key ("anon-…"), never a name or number
 *   Oskaro.getDeviceLabel(key?) -> "기기-" + last four characters of the key
 *   Oskaro.submit(payload)      -> Promise<{ success, queued, method, message }>
 *   Oskaro.flushQueue()         -> Promise<{ sent, remaining }>
 *   Oskaro.getQueueSize()       -> Promise<number>
 * Window event "oskaro:queue-changed" (detail: { size }) whenever the queue grows or shrinks.
 */
(function (global) {
  'use strict';

  var VERSION = '0.1.0';
  var STUDENT_KEY_STORAGE = 'oskaro_student_key';
  var DB_NAME = 'oskaro_offline_db';
  var STORE_NAME = 'submission_queue';
  var FALLBACK_STORAGE = 'oskaro_submission_queue_fallback';
  var QUEUE_EVENT = 'oskaro:queue-changed';
  var QUEUED_MESSAGE = '네트워크 불안정으로 인해 기기에 안전하게 임시 보관되었습니다. 연결 시 자동 전송됩니다.';
  var DELIVERED_MESSAGE = '선생님께 제출되었습니다.';
  var RETRY_DELAY_MS = 1500;

  var DEFAULTS = {
    appId: '',
    appTitle: '',
    materialId: '',
    pin: '',
    hub: '',
    // The classroom cloud service; a setting so a school or a test can point it elsewhere.
    cloudBaseUrl: 'https://classroom.oskaro.kr',
    autoResize: true,
    maxDimension: 1200,
    quality: 0.75,
    // A hung hub must not keep a student waiting forever; the submission is queued instead.
    requestTimeoutMs: 10000,
    // Origins allowed to receive submissions when the app runs inside a frame. Empty means the
    // page's own origin, the hub's and the cloud service's: student work is never handed to an
    // arbitrary page that happens to embed the app.
    parentOrigins: []
  };

  var config = null;
  var memoryKey = null;
  var flushing = null;

  function queryParam(names) {
    var params = new URLSearchParams(global.location.search);
    for (var i = 0; i < names.length; i++) {
      var value = params.get(names[i]);
      if (value) return value;
    }
    return '';
  }

  function safeOrigin(url) {
    try {
      var parsed = new URL(url, global.location.href);
      return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.origin : '';
    } catch (e) {
      return '';
    }
  }

  function trimSlash(url) {
    return String(url || '').replace(/\/+$/, '');
  }

  function init(options) {
    var merged = {};
    var key;
    options = options || {};
    for (key in DEFAULTS) merged[key] = DEFAULTS[key];
    for (key in options) if (options[key] !== undefined) merged[key] = options[key];
    merged.materialId = String(options.materialId || options.material_id || queryParam(['materialId', 'material_id']) || '');
    merged.pin = String(options.pin || queryParam(['pin']) || '');
    merged.hub = String(options.hub || queryParam(['hub']) || '');
    config = merged;
    global.setTimeout(retryQuietly, RETRY_DELAY_MS);
    if (!init.listening) {
      init.listening = true;
      global.addEventListener('online', retryQuietly);
    }
    return getConfig();
  }

  // Background retries have no caller to tell; what could not be sent simply stays queued.
  function retryQuietly() {
    flushQueue().catch(function () {});
  }

  function getConfig() {
    if (!config) init({});
    var copy = {};
    for (var key in config) copy[key] = config[key];
    return copy;
  }

  function randomBase36(length) {
    var out = '';
    var bytes = new Uint8Array(length);
    (global.crypto || {}).getRandomValues ? global.crypto.getRandomValues(bytes) : bytes.forEach(function (_, i) {
      bytes[i] = Math.floor(Math.random() * 256);
    });
    for (var i = 0; i < length; i++) out += (bytes[i] % 36).toString(36);
    return out;
  }

  function getStudentKey() {
    var fromQuery = queryParam(['studentKey', 'student_key', 'key']);
    if (fromQuery) return fromQuery;
    try {
      var stored = global.localStorage.getItem(STUDENT_KEY_STORAGE);
      if (stored) return stored;
      var created = 'anon-' + Date.now().toString(36) + '-' + randomBase36(4);
      global.localStorage.setItem(STUDENT_KEY_STORAGE, created);
      return created;
    } catch (e) {
      // Storage blocked (private mode, policy): keep one key for this page's life at least.
      if (!memoryKey) memoryKey = 'anon-' + Date.now().toString(36) + '-' + randomBase36(4);
      return memoryKey;
    }
  }

  function getDeviceLabel(key) {
    key = String(key || getStudentKey());
    return '기기-' + key.slice(-4);
  }

  function localTimestamp(date) {
    function pad(n) {
      return (n < 10 ? '0' : '') + n;
    }
    var offset = -date.getTimezoneOffset();
    var sign = offset >= 0 ? '+' : '-';
    offset = Math.abs(offset);
    return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate()) +
      'T' + pad(date.getHours()) + ':' + pad(date.getMinutes()) + ':' + pad(date.getSeconds()) +
      sign + pad(Math.floor(offset / 60)) + ':' + pad(offset % 60);
  }

  // ---- attachments -------------------------------------------------------------------------

  function blobToDataUrl(blob) {
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () {
        resolve(reader.result);
      };
      reader.onerror = function () {
        reject(reader.error);
      };
      reader.readAsDataURL(blob);
    });
  }

  function loadImage(source) {
    if (global.HTMLCanvasElement && source instanceof global.HTMLCanvasElement) return Promise.resolve(source);
    return createImageBitmap(source);
  }

  function dataUrlToBlob(dataUrl) {
    return fetch(dataUrl).then(function (response) {
      return response.blob();
    });
  }

  // Scales an image down (never up) so its longer side is at most maxDimension and encodes it as
  // JPEG on white, because JPEG has no transparency and a transparent sketch would turn black.
  function resizeImage(source, maxDimension, quality) {
    return loadImage(source).then(function (image) {
      var width = image.width;
      var height = image.height;
      var scale = Math.min(1, maxDimension / Math.max(width, height));
      // A JPEG that already fits is kept as it is: encoding it again only loses quality.
      if (scale === 1 && source.type === 'image/jpeg') {
        if (image.close) image.close();
        return { blob: source, width: width, height: height };
      }
      var canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.round(width * scale));
      canvas.height = Math.max(1, Math.round(height * scale));
      var context = canvas.getContext('2d');
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.drawImage(image, 0, 0, canvas.width, canvas.height);
      if (image.close) image.close();
      return new Promise(function (resolve, reject) {
        canvas.toBlob(function (blob) {
          if (blob) resolve({ blob: blob, width: canvas.width, height: canvas.height });
          else reject(new Error('이미지를 JPEG로 변환하지 못했습니다.'));
        }, 'image/jpeg', quality);
      });
    });
  }

  function jpegName(name) {
    return String(name).replace(/\.[A-Za-z0-9]+$/, '') + '.jpg';
  }

  // Accepts a Blob/File, a canvas, a data URL, or { name, blob|file|canvas|dataUrl|data, type }.
  function prepareAttachment(item, index, settings) {
    var spec = item;
    if (typeof Blob !== 'undefined' && item instanceof Blob) spec = { blob: item, name: item.name };
    else if (global.HTMLCanvasElement && item instanceof global.HTMLCanvasElement) spec = { canvas: item };
    else if (typeof item === 'string') spec = { dataUrl: item };
    spec = spec || {};
    var name = spec.name || 'attachment-' + (index + 1);

    if (spec.data !== undefined && !spec.blob && !spec.file && !spec.canvas && !spec.dataUrl) {
      return Promise.resolve({ name: name, type: spec.type || 'application/json', data: spec.data });
    }

    var blobPromise = spec.canvas ? Promise.resolve(null)
      : spec.blob || spec.file ? Promise.resolve(spec.blob || spec.file)
      : spec.dataUrl ? dataUrlToBlob(spec.dataUrl)
      : Promise.reject(new Error('첨부 파일 형식을 알 수 없습니다.'));

    return blobPromise.then(function (blob) {
      var type = spec.canvas ? 'image/png' : spec.type || blob.type || 'application/octet-stream';
      var isImage = spec.canvas || /^image\//.test(type);
      if (isImage && settings.autoResize) {
        return resizeImage(spec.canvas || blob, settings.maxDimension, settings.quality).then(function (result) {
          return blobToDataUrl(result.blob).then(function (dataUrl) {
            return {
              name: jpegName(spec.name || 'image-' + (index + 1)),
              type: 'image/jpeg',
              width: result.width,
              height: result.height,
              size: result.blob.size,
              dataUrl: dataUrl
            };
          });
        });
      }
      if (spec.canvas) blob = null;
      var source = blob ? Promise.resolve(blob) : new Promise(function (resolve) {
        spec.canvas.toBlob(resolve, 'image/png');
      });
      return source.then(function (raw) {
        return blobToDataUrl(raw).then(function (dataUrl) {
          return { name: name, type: raw.type || type, size: raw.size, dataUrl: dataUrl };
        });
      });
    });
  }

  function buildSubmission(payload) {
    var settings = getConfig();
    payload = payload || {};
    var key = getStudentKey();
    var attachments = payload.attachments || [];
    return Promise.all(attachments.map(function (item, index) {
      return prepareAttachment(item, index, settings);
    })).then(function (prepared) {
      var now = new Date();
      return {
        appId: payload.appId || settings.appId || '',
        appTitle: payload.appTitle || settings.appTitle || global.document.title || '',
        materialId: String(payload.materialId || settings.materialId || ''),
        pin: String(payload.pin || settings.pin || ''),
        studentKey: key,
        deviceLabel: getDeviceLabel(key),
        score: payload.score === undefined ? null : payload.score,
        totalScore: payload.totalScore === undefined ? null : payload.totalScore,
        comment: payload.comment || '',
        data: payload.data === undefined ? {} : payload.data,
        attachments: prepared,
        submittedAt: now.toISOString(),
        clientTime: localTimestamp(now)
      };
    });
  }

  // ---- delivery ------------------------------------------------------------------------------

  function hubBase(settings) {
    if (settings.hub) return trimSlash(safeOrigin(settings.hub) ? new URL(settings.hub, global.location.href).href : '');
    if (global.location.pathname.indexOf('/dist/') === 0) return global.location.origin;
    return '';
  }

  function trustedParentOrigin(settings) {
    if (global.parent === global) return '';
    var parentOrigin = '';
    var ancestors = global.location.ancestorOrigins;
    if (ancestors && ancestors.length) parentOrigin = ancestors[0];
    else if (global.document.referrer) parentOrigin = safeOrigin(global.document.referrer);
    if (!parentOrigin || parentOrigin === 'null') return '';
    var trusted = settings.parentOrigins && settings.parentOrigins.length
      ? settings.parentOrigins.map(safeOrigin)
      : [global.location.origin, safeOrigin(hubBase(settings)), safeOrigin(settings.cloudBaseUrl)];
    return trusted.indexOf(parentOrigin) >= 0 ? parentOrigin : '';
  }

  function postToParent(submission, settings) {
    var origin = trustedParentOrigin(settings);
    if (!origin) return false;
    try {
      global.parent.postMessage({ type: 'oskaro_submission', source: 'oskaro-app-sdk', submission: submission }, origin);
      return true;
    } catch (e) {
      return false;
    }
  }

  function postJson(url, submission, settings) {
    var controller = typeof AbortController !== 'undefined' ? new AbortController() : null;
    var timer = controller ? global.setTimeout(function () {
      controller.abort();
    }, settings.requestTimeoutMs) : 0;
    return fetch(url, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-student-key': submission.studentKey },
      body: JSON.stringify(submission),
      signal: controller ? controller.signal : undefined
    }).then(function (response) {
      global.clearTimeout(timer);
      if (!response.ok) return null;
      return response.text().then(function (text) {
        try {
          return { body: text ? JSON.parse(text) : null };
        } catch (e) {
          return { body: text };
        }
      });
    }, function () {
      global.clearTimeout(timer);
      return null;
    });
  }

  function httpRoutes(submission, settings) {
    var routes = [];
    var hub = hubBase(settings);
    var enc = encodeURIComponent;
    if (hub) {
      routes.push({
        method: 'lan_hub',
        url: submission.materialId
          ? hub + '/api/materials/' + enc(submission.materialId) + '/submit'
          : hub + '/api/tools/' + enc(submission.appId || 'default') + '/submissions'
      });
    }
    if (submission.materialId && safeOrigin(settings.cloudBaseUrl)) {
      routes.push({
        method: 'cloud_api',
        url: trimSlash(settings.cloudBaseUrl) + '/api/student/materials/' + enc(submission.materialId) + '/submit'
      });
    }
    return routes;
  }

  function deliver(submission) {
    var settings = getConfig();
    var framed = postToParent(submission, settings);
    var routes = httpRoutes(submission, settings);
    function attempt(i) {
      if (i >= routes.length) return Promise.resolve(framed ? { method: 'iframe' } : null);
      return postJson(routes[i].url, submission, settings).then(function (answer) {
        return answer ? { method: routes[i].method, response: answer.body } : attempt(i + 1);
      });
    }
    return attempt(0);
  }

  // ---- offline queue (shared with classroom-ui.js: same database, store and fallback) --------

  function openDb() {
    return new Promise(function (resolve, reject) {
      var factory;
      try {
        factory = global.indexedDB;
      } catch (e) {
        factory = null;
      }
      if (!factory) return reject(new Error('IndexedDB unavailable'));
      var request;
      try {
        request = factory.open(DB_NAME, 1);
      } catch (e) {
        return reject(e);
      }
      request.onupgradeneeded = function () {
        if (!request.result.objectStoreNames.contains(STORE_NAME)) {
          request.result.createObjectStore(STORE_NAME, { keyPath: 'id', autoIncrement: true });
        }
      };
      request.onsuccess = function () {
        resolve(request.result);
      };
      request.onerror = function () {
        reject(request.error);
      };
      request.onblocked = function () {
        reject(new Error('IndexedDB blocked'));
      };
    });
  }

  function withStore(mode, work) {
    return openDb().then(function (db) {
      return new Promise(function (resolve, reject) {
        var tx = db.transaction(STORE_NAME, mode);
        var result;
        Promise.resolve(work(tx.objectStore(STORE_NAME))).then(function (value) {
          result = value;
        });
        tx.oncomplete = function () {
          db.close();
          resolve(result);
        };
        tx.onerror = tx.onabort = function () {
          db.close();
          reject(tx.error || new Error('IndexedDB transaction failed'));
        };
      });
    });
  }

  function requestResult(request) {
    return new Promise(function (resolve, reject) {
      request.onsuccess = function () {
        resolve(request.result);
      };
      request.onerror = function () {
        reject(request.error);
      };
    });
  }

  function readFallback() {
    try {
      var list = JSON.parse(global.localStorage.getItem(FALLBACK_STORAGE) || '[]');
      return Array.isArray(list) ? list : [];
    } catch (e) {
      return [];
    }
  }

  function writeFallback(list) {
    if (list.length) global.localStorage.setItem(FALLBACK_STORAGE, JSON.stringify(list));
    else global.localStorage.removeItem(FALLBACK_STORAGE);
  }

  function enqueue(submission) {
    var record = { submission: submission, queuedAt: new Date().toISOString() };
    return withStore('readwrite', function (store) {
      return requestResult(store.add(record));
    }).then(function (id) {
      return { id: id, storage: 'indexeddb' };
    }, function () {
      var list = readFallback();
      var nextId = list.reduce(function (max, item) {
        return Math.max(max, Number(item.id) || 0);
      }, 0) + 1;
      record.id = nextId;
      list.push(record);
      writeFallback(list); // throws when storage is full or blocked: the caller reports it
      return { id: nextId, storage: 'localStorage' };
    });
  }

  function listQueue() {
    var fromDb = withStore('readonly', function (store) {
      return requestResult(store.getAll());
    }).then(function (records) {
      return records.map(function (record) {
        record.storage = 'indexeddb';
        return record;
      });
    }, function () {
      return [];
    });
    return fromDb.then(function (records) {
      return records.concat(readFallback().map(function (record) {
        record.storage = 'localStorage';
        return record;
      }));
    });
  }

  function removeFromQueue(record) {
    if (record.storage === 'localStorage') {
      writeFallback(readFallback().filter(function (item) {
        return item.id !== record.id;
      }));
      return Promise.resolve();
    }
    return withStore('readwrite', function (store) {
      return requestResult(store.delete(record.id));
    });
  }

  function getQueueSize() {
    return listQueue().then(function (records) {
      return records.length;
    });
  }

  function announceQueue() {
    return getQueueSize().then(function (size) {
      global.dispatchEvent(new CustomEvent(QUEUE_EVENT, { detail: { size: size } }));
      return size;
    });
  }

  // Sends queued submissions oldest first; one that still fails stays queued for the next try.
  function flushQueue() {
    if (flushing) return flushing;
    flushing = listQueue().then(function (records) {
      var sent = 0;
      var chain = Promise.resolve();
      records.forEach(function (record) {
        chain = chain.then(function () {
          return deliver(record.submission).then(function (result) {
            if (!result) return;
            return removeFromQueue(record).then(function () {
              sent++;
            });
          });
        });
      });
      return chain.then(function () {
        return sent ? announceQueue() : records.length;
      }).then(function (remaining) {
        return { sent: sent, remaining: remaining };
      });
    }).then(function (result) {
      flushing = null;
      return result;
    }, function (error) {
      flushing = null;
      throw error;
    });
    return flushing;
  }

  function submit(payload) {
    return buildSubmission(payload).then(function (submission) {
      return deliver(submission).then(function (result) {
        if (result) {
          return { success: true, queued: false, method: result.method, message: DELIVERED_MESSAGE, response: result.response };
        }
        return enqueue(submission).then(function (entry) {
          return announceQueue().then(function () {
            return { success: false, queued: true, method: 'offline_queue', storage: entry.storage, message: QUEUED_MESSAGE };
          });
        }, function () {
          throw new Error('제출하지 못했고 기기에 보관할 공간도 없습니다. 잠시 후 다시 시도해 주세요.');
        });
      });
    });
  }

  var sdk = {
    version: VERSION,
    QUEUED_MESSAGE: QUEUED_MESSAGE,
    init: init,
    getConfig: getConfig,
    getStudentKey: getStudentKey,
    getDeviceLabel: getDeviceLabel,
    submit: submit,
    flushQueue: flushQueue,
    getQueueSize: getQueueSize,
    resizeImage: function (source, maxDimension, quality) {
      var settings = getConfig();
      return resizeImage(source, maxDimension || settings.maxDimension, quality || settings.quality);
    }
  };

  global.Oskaro = sdk;
  global.OskaroSDK = sdk;
})(window);
