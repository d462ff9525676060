import { describe, expect, it, vi } from 'vitest';
import { TOKEN_STORAGE_KEY, takeServeToken } from './token';

const TOKEN = 'a'.repeat(64);

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    data,
  };
}

describe('takeServeToken', () => {
  it('takes the token from the fragment, stores it and strips it from the URL', () => {
    const storage = memoryStorage();
    const history = { replaceState: vi.fn() };
    const token = takeServeToken({ hash: `#token=${TOKEN}`, search: '', pathname: '/' }, storage, history);
    expect(token).toBe(TOKEN);
    expect(storage.data.get(TOKEN_STORAGE_KEY)).toBe(TOKEN);
    expect(history.replaceState).toHaveBeenCalledWith(null, '', '/');
  });

  it('accepts ?token= as well', () => {
    const token = takeServeToken({ hash: '', search: `?token=${TOKEN}`, pathname: '/' }, memoryStorage(), null);
    expect(token).toBe(TOKEN);
  });

  it('falls back to the token stored by an earlier load of this tab', () => {
    const storage = memoryStorage({ [TOKEN_STORAGE_KEY]: TOKEN });
    expect(takeServeToken({ hash: '', search: '', pathname: '/' }, storage, null)).toBe(TOKEN);
  });

  it('ignores a malformed token', () => {
    expect(takeServeToken({ hash: '#token=<script>', search: '', pathname: '/' }, memoryStorage(), null)).toBeNull();
  });
});
