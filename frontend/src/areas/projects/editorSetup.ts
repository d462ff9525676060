// The CodeMirror editor. It lives in a shadow root: the page's Content-Security-Policy allows no
// inline <style>, and CodeMirror's own styles then go into a constructed style sheet instead.
// Input methods stay on (Hangul is composed in the editor like anywhere else).
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, defaultHighlightStyle, indentOnInput, syntaxHighlighting } from '@codemirror/language';
import { Compartment, EditorState, type Extension } from '@codemirror/state';
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { languageOf, loadLanguage } from './languages';

export interface EditorHandle {
  /** Shows another document (fresh undo history). */
  load(path: string, text: string): void;
  focus(): void;
  destroy(): void;
}

interface Callbacks {
  onChange(text: string): void;
  onSave(): void;
}

const theme = EditorView.theme({
  '&': { height: '100%', fontSize: '13px', backgroundColor: '#ffffff' },
  '.cm-scroller': { fontFamily: "ui-monospace, 'D2Coding', 'Noto Sans Mono CJK KR', monospace", lineHeight: '1.55' },
  '.cm-gutters': { backgroundColor: '#f7f8fa', borderRight: '1px solid #e5e5e5', color: '#8a8f98' },
  '&.cm-focused': { outline: '2px solid #2f6fed', outlineOffset: '-2px' },
});

export function createEditor(host: HTMLElement, callbacks: Callbacks): EditorHandle {
  const root = host.shadowRoot ?? host.attachShadow({ mode: 'open' });
  const parent = document.createElement('div');
  parent.className = 'host';
  root.replaceChildren(parent);
  const sheet = new CSSStyleSheet();
  sheet.replaceSync('.host { height: 100%; }');
  root.adoptedStyleSheets = [sheet];

  const language = new Compartment();
  let generation = 0;

  const extensions = (path: string): Extension[] => [
    lineNumbers(),
    highlightActiveLineGutter(),
    highlightActiveLine(),
    history(),
    drawSelection(),
    indentOnInput(),
    bracketMatching(),
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    keymap.of([
      { key: 'Mod-s', preventDefault: true, run: () => (callbacks.onSave(), true) },
      indentWithTab,
      ...defaultKeymap,
      ...historyKeymap,
    ]),
    EditorView.lineWrapping,
    EditorView.contentAttributes.of({ 'aria-label': `코드 편집기: ${path}`, lang: 'ko' }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) callbacks.onChange(update.state.doc.toString());
    }),
    language.of([]),
    theme,
  ];

  const view = new EditorView({ parent, root });

  return {
    load(path, text) {
      const mine = ++generation;
      view.setState(EditorState.create({ doc: text, extensions: extensions(path) }));
      void loadLanguage(languageOf(path)).then((support) => {
        if (mine === generation) view.dispatch({ effects: language.reconfigure(support) });
      });
    },
    focus: () => view.focus(),
    destroy: () => view.destroy(),
  };
}
