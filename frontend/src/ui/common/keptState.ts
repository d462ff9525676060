// State that outlives the screen showing it: held in memory while the page lives (so switching
// areas loses nothing) and, where the caller allows, also in the page's local storage (so a
// restart of the editor loses nothing either). Each value has one store, shared by every
// component that shows it and by work that finishes after its component has gone.
import { useEffect, useState } from 'preact/hooks';

const STORAGE_PREFIX = 'tavelund.kept.v1.';

export interface KeptStore<T> {
  get(): T;
  set(next: T | ((current: T) => T)): void;
  subscribe(listener: (value: T) => void): () => void;
}

export interface KeptOptions<T> {
  /** Written to local storage too, and read back after a restart. */
  persist?: boolean;
  /** Turns what local storage held into a value, or null when it is unusable (then `initial`). */
  revive?(stored: unknown): T | null;
  /** What goes to local storage, when that differs from the value kept in memory. */
  toStored?(value: T): unknown;
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem' | 'removeItem'>;

function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // storage switched off: memory alone still covers area switches
  }
}

function readStored<T>(storage: Storage | null, key: string, options: KeptOptions<T>): T | null {
  if (!options.persist || !storage) return null;
  try {
    const text = storage.getItem(STORAGE_PREFIX + key);
    if (text === null) return null;
    const parsed: unknown = JSON.parse(text);
    return options.revive ? options.revive(parsed) : (parsed as T);
  } catch {
    return null;
  }
}

/** A store not shared through the registry below; for tests and for callers with their own lifetime. */
export function createKeptStore<T>(key: string, initial: T, options: KeptOptions<T> = {}, storage = pageStorage()): KeptStore<T> {
  let value = readStored(storage, key, options) ?? initial;
  const listeners = new Set<(value: T) => void>();
  return {
    get: () => value,
    set(next) {
      value = typeof next === 'function' ? (next as (current: T) => T)(value) : next;
      if (options.persist && storage) {
        try {
          storage.setItem(STORAGE_PREFIX + key, JSON.stringify(options.toStored ? options.toStored(value) : value));
        } catch {
          // Full or refused storage: the value still lives in memory for this session.
        }
      }
      for (const listener of listeners) listener(value);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const stores = new Map<string, KeptStore<unknown>>();

/** The one store of `key` in this page, made on first use. */
export function keptStore<T>(key: string, initial: T, options: KeptOptions<T> = {}): KeptStore<T> {
  let store = stores.get(key) as KeptStore<T> | undefined;
  if (!store) {
    store = createKeptStore(key, initial, options);
    stores.set(key, store as KeptStore<unknown>);
  }
  return store;
}

/** A component's view of a store: re-renders when the value changes from anywhere. */
export function useKept<T>(store: KeptStore<T>): [T, KeptStore<T>['set']] {
  const [value, setValue] = useState(store.get);
  useEffect(() => {
    setValue(() => store.get());
    return store.subscribe((next) => setValue(() => next));
  }, [store]);
  return [value, store.set];
}

/** Drops every store of this page (tests start each case from nothing). */
export function forgetKeptStores(): void {
  stores.clear();
}
