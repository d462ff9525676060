import { LanguageSupport } from '@codemirror/language';
import { describe, expect, it } from 'vitest';
import { languageOf, loadLanguage } from './languages';

describe('languageOf', () => {
  it.each([
    ['index.html', 'html'],
    ['a/b/STYLE.CSS', 'css'],
    ['main.js', 'javascript'],
    ['vite.config.mjs', 'javascript'],
    ['src/App.jsx', 'jsx'],
    ['src/main.ts', 'typescript'],
    ['src/App.tsx', 'tsx'],
    ['package.json', 'json'],
    ['README.md', 'markdown'],
    ['main.go', 'go'],
    ['go.mod', null],
    ['.gitignore', null],
    ['Makefile', null],
    ['notes.txt', null],
    ['archive.tar.gz', null],
  ])('%s → %s', (path, id) => expect(languageOf(path)).toBe(id));
});

describe('loadLanguage', () => {
  it('gives a grammar for every language and nothing for plain text', async () => {
    for (const id of ['html', 'css', 'javascript', 'tsx', 'json', 'markdown', 'go'] as const) {
      const support = await loadLanguage(id);
      expect(support, id).toBeInstanceOf(LanguageSupport);
      expect((support as LanguageSupport).language.name, id).not.toBe('');
    }
    expect(await loadLanguage(null)).toEqual([]);
  });
});
