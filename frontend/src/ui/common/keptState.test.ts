import { describe, expect, it } from 'vitest';
import { createKeptStore } from './keptState';

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, v),
    removeItem: (k: string) => void items.delete(k),
  };
}

describe('kept state', () => {
  it('tells every subscriber and survives a restart when persisted', () => {
    const storage = memoryStorage();
    const store = createKeptStore('form', { subject: '' }, { persist: true }, storage);
    const seen: string[] = [];
    store.subscribe((v) => seen.push(v.subject));
    store.set((v) => ({ ...v, subject: '국어' }));
    expect(seen).toEqual(['국어']);
    expect(createKeptStore('form', { subject: '' }, { persist: true }, storage).get()).toEqual({ subject: '국어' });
  });

  it('stays in memory only unless asked, and falls back on unusable stored values', () => {
    const storage = memoryStorage();
    createKeptStore('prompt', '', {}, storage).set('비밀 포함 초안');
    expect(storage.items.size).toBe(0);

    storage.setItem('tavelund.kept.v1.draft', '{not json');
    expect(createKeptStore('draft', 'empty', { persist: true }, storage).get()).toBe('empty');
    storage.setItem('tavelund.kept.v1.draft', '42');
    const revive = (v: unknown) => (typeof v === 'string' ? v : null);
    expect(createKeptStore('draft', 'empty', { persist: true, revive }, storage).get()).toBe('empty');
  });

  it('stores what toStored gives and keeps working when storage refuses', () => {
    const storage = memoryStorage();
    const store = createKeptStore('x', { a: 1, secret: 's' }, { persist: true, toStored: (v) => ({ a: v.a }) }, storage);
    store.set({ a: 2, secret: 't' });
    expect(JSON.parse(storage.items.get('tavelund.kept.v1.x')!)).toEqual({ a: 2 });
    const full = { ...memoryStorage(), setItem: () => { throw new Error('QuotaExceededError'); } };
    const kept = createKeptStore('y', 0, { persist: true }, full);
    kept.set(5);
    expect(kept.get()).toBe(5);
  });
});
