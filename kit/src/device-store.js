// What a classroom app keeps on the student's device: the anonymous student key and the offline
// submission queue. The SDK and the element runtime both need them and must agree on every
// storage name, so this one source is copied into both shipped files by `npm run build`
// (scripts/inline-shared.mjs); the files stay plain scripts a browser loads without a bundler.
// Written in ES5 syntax, like the SDK, so the SDK still parses on older classroom tablets.
function createDeviceStore(global) {
  'use strict';

  var STUDENT_KEY_STORAGE = 'oskaro_student_key';
  var STUDENT_KEY_PARAMS = ['studentKey', 'student_key', 'key'];
  var DB_NAME = 'oskaro_offline_db';
  var STORE_NAME = 'submission_queue';
  var FALLBACK_STORAGE = 'oskaro_submission_queue_fallback';
  var QUEUE_EVENT = 'oskaro:queue-changed';

  // ---- anonymous student key ---------------------------------------------------------------

  function randomBase36(length) {
    var out = '';
    var bytes = new Uint8Array(length);
    if (global.crypto && global.crypto.getRandomValues) global.crypto.getRandomValues(bytes);
    else for (var j = 0; j < length; j++) bytes[j] = Math.floor(Math.random() * 256);
    for (var i = 0; i < length; i++) out += (bytes[i] % 36).toString(36);
    return out;
  }

  function newStudentKey() {
    return 'anon-' + Date.now().toString(36) + '-' + randomBase36(4);
  }

  function keyFromAddress() {
    var params = new URLSearchParams(global.location.search);
    for (var i = 0; i < STUDENT_KEY_PARAMS.length; i++) {
      var value = params.get(STUDENT_KEY_PARAMS[i]);
      if (value) return value;
    }
    return '';
  }

  // The address's key, else the one kept on the device, else a new one that is kept from now on.
  // '' when the device refuses storage (private mode, policy): the caller decides what to show.
  function getStudentKey() {
    var fromAddress = keyFromAddress();
    if (fromAddress) return fromAddress;
    try {
      var stored = global.localStorage.getItem(STUDENT_KEY_STORAGE);
      if (stored) return stored;
      var created = newStudentKey();
      global.localStorage.setItem(STUDENT_KEY_STORAGE, created);
      return created;
    } catch (e) {
      return '';
    }
  }

  function deviceLabelFor(key) {
    return key ? '기기-' + String(key).slice(-4) : '기기-익명';
  }

  // ---- offline submission queue --------------------------------------------------------------
  // Records { id, submission, queuedAt } in IndexedDB, or in local storage where IndexedDB is
  // missing or refuses; list() returns both, each record marked with its storage.

  function openDb() {
    return new Promise(function (resolve, reject) {
      var request;
      try {
        if (!global.indexedDB) throw new Error('IndexedDB unavailable');
        request = global.indexedDB.open(DB_NAME, 1);
      } catch (error) {
        reject(error);
        return;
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

  // Runs one request in its own transaction and gives its result once the transaction has
  // committed, so a caller never reports as kept what the database later rolled back.
  function inStore(mode, makeRequest) {
    return openDb().then(function (db) {
      return new Promise(function (resolve, reject) {
        var tx = db.transaction(STORE_NAME, mode);
        var request = makeRequest(tx.objectStore(STORE_NAME));
        tx.oncomplete = function () {
          resolve(request.result);
        };
        tx.onerror = tx.onabort = function () {
          reject(tx.error || new Error('IndexedDB transaction failed'));
        };
      }).then(function (result) {
        db.close();
        return result;
      }, function (error) {
        db.close();
        throw error;
      });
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

  // Throws when local storage is full or blocked.
  function writeFallback(list) {
    if (list.length) global.localStorage.setItem(FALLBACK_STORAGE, JSON.stringify(list));
    else global.localStorage.removeItem(FALLBACK_STORAGE);
  }

  function withStorage(records, storage) {
    return records.map(function (record) {
      var copy = {};
      for (var name in record) copy[name] = record[name];
      copy.storage = storage;
      return copy;
    });
  }

  // Resolves { id, storage }; rejects only when neither IndexedDB nor local storage keeps it.
  function enqueue(submission) {
    var record = { submission: submission, queuedAt: new Date().toISOString() };
    return inStore('readwrite', function (store) {
      return store.add(record);
    }).then(function (id) {
      return { id: id, storage: 'indexeddb' };
    }, function () {
      var list = readFallback();
      record.id = list.reduce(function (max, item) {
        return Math.max(max, Number(item.id) || 0);
      }, 0) + 1;
      list.push(record);
      writeFallback(list);
      return { id: record.id, storage: 'localStorage' };
    });
  }

  // Oldest first within each storage; an unreadable database counts as empty.
  function list() {
    return inStore('readonly', function (store) {
      return store.getAll();
    }).then(function (records) {
      return withStorage(records, 'indexeddb');
    }, function () {
      return [];
    }).then(function (records) {
      return records.concat(withStorage(readFallback(), 'localStorage'));
    });
  }

  // `record` as list() gave it.
  function remove(record) {
    if (record.storage === 'localStorage') {
      return Promise.resolve().then(function () {
        writeFallback(readFallback().filter(function (item) {
          return item.id !== record.id;
        }));
      });
    }
    return inStore('readwrite', function (store) {
      return store.delete(record.id);
    }).then(function () {});
  }

  function clear() {
    return inStore('readwrite', function (store) {
      return store.clear();
    }).then(function () {}, function () {
      // No database: only the fallback can hold anything.
    }).then(function () {
      writeFallback([]);
    });
  }

  function count() {
    return list().then(function (records) {
      return records.length;
    });
  }

  // Tells every listener (submit bars, the page) the queue's new size, and gives it.
  function announce() {
    return count().then(function (size) {
      global.dispatchEvent(new CustomEvent(QUEUE_EVENT, { detail: { size: size } }));
      return size;
    });
  }

  return {
    QUEUE_EVENT: QUEUE_EVENT,
    newStudentKey: newStudentKey,
    getStudentKey: getStudentKey,
    deviceLabelFor: deviceLabelFor,
    enqueue: enqueue,
    list: list,
    remove: remove,
    clear: clear,
    count: count,
    announce: announce
  };
}
