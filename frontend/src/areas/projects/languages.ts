// Syntax colouring by file extension. Each language loads on first use, so opening the editor
// does not pull in every grammar at once.
import type { Extension } from '@codemirror/state';

export type LanguageId = 'html' | 'css' | 'javascript' | 'jsx' | 'typescript' | 'tsx' | 'json' | 'markdown' | 'go';

const BY_EXTENSION: Readonly<Record<string, LanguageId>> = {
  html: 'html',
  htm: 'html',
  css: 'css',
  js: 'javascript',
  mjs: 'javascript',
  cjs: 'javascript',
  jsx: 'jsx',
  ts: 'typescript',
  mts: 'typescript',
  cts: 'typescript',
  tsx: 'tsx',
  json: 'json',
  md: 'markdown',
  markdown: 'markdown',
  go: 'go',
};

/** The language of a file, or null for plain text. */
export function languageOf(path: string): LanguageId | null {
  const name = path.split('/').pop() ?? '';
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return null;
  return BY_EXTENSION[name.slice(dot + 1).toLowerCase()] ?? null;
}

export async function loadLanguage(id: LanguageId | null): Promise<Extension> {
  switch (id) {
    case 'html':
      return (await import('@codemirror/lang-html')).html();
    case 'css':
      return (await import('@codemirror/lang-css')).css();
    case 'javascript':
    case 'jsx':
    case 'typescript':
    case 'tsx': {
      const { javascript } = await import('@codemirror/lang-javascript');
      return javascript({ jsx: id === 'jsx' || id === 'tsx', typescript: id === 'typescript' || id === 'tsx' });
    }
    case 'json':
      return (await import('@codemirror/lang-json')).json();
    case 'markdown':
      return (await import('@codemirror/lang-markdown')).markdown();
    case 'go':
      return (await import('@codemirror/lang-go')).go();
    case null:
      return [];
  }
}
