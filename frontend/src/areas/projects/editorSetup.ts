// The CodeMirror editor. It lives in a shadow root: the page's Content-Security-Policy allows no
// inline <style>, and CodeMirror's own styles then go into a constructed style sheet instead.
// Input methods stay on (Hangul is composed in the editor like anywhere else).
// Tab indents, as a code editor should; Escape then Tab leaves the editor (CodeMirror's own
// tab-focus mode), which the page tells the teacher in visible text and on focus.
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, indentOnInput, syntaxHighlighting } from '@codemirror/language';
import { Compartment, EditorState, type Extension } from '@codemirror/state';
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { readableHighlightStyle } from './editorHighlight';
import { EDITOR_KEYS_HINT } from './editorKeys';
import { languageOf, loadLanguage } from './languages';

export interface EditorHandle {
  /** Shows another document (fresh undo history); a read-only one cannot be changed at all. */
  load(path: string, text: string, readOnly?: boolean, line?: number): void;
  focus(): void;
  destroy(): void;
}

interface Callbacks {
  onChange(text: string): void;
  onSave(): void;
  /** Escape was pressed: the next Tab leaves the editor. */
  onEscape(): void;
}


const theme = EditorView.theme({
  '&': { height: '100%', fontSize: '13px', backgroundColor: '#ffffff' },
  '.cm-scroller': { fontFamily: "ui-monospace, 'D2Coding', 'Noto Sans Mono CJK KR', monospace", lineHeight: '1.55' },
  // Line numbers at 5.9:1 against the gutter (and the active line's), past the 4.5:1 text needs.
  '.cm-gutters': { backgroundColor: '#f7f8fa', borderRight: '1px solid #e5e5e5', color: '#5c6370' },
  '.cm-activeLineGutter': { backgroundColor: '#e6ebf5', color: '#1a1a1a' },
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

  const extensions = (path: string, readOnly: boolean): Extension[] => [
    lineNumbers(),
    highlightActiveLineGutter(),
    highlightActiveLine(),
    history(),
    drawSelection(),
    indentOnInput(),
    bracketMatching(),
    syntaxHighlighting(readableHighlightStyle),
    keymap.of([
      { key: 'Mod-s', preventDefault: true, run: () => (callbacks.onSave(), true) },
      indentWithTab,
      ...defaultKeymap,
      ...historyKeymap,
    ]),
    EditorView.lineWrapping,
    EditorView.contentAttributes.of({
      'aria-label': `코드 편집기: ${path}`,
      // An explicit tab stop: tools that check scrolling regions do not count contenteditable.
      tabindex: '0',
      'aria-description': readOnly ? '읽기 전용' : EDITOR_KEYS_HINT,
      lang: 'ko',
    }),
    EditorState.readOnly.of(readOnly),
    EditorView.domEventHandlers({
      keydown: (event) => {
        if (event.key === 'Escape' && !event.isComposing) callbacks.onEscape();
        return false;
      },
    }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) callbacks.onChange(update.state.doc.toString());
    }),
    language.of([]),
    theme,
  ];

  const view = new EditorView({ parent, root });

  return {
    load(path, text, readOnly = false, line = 0) {
      const mine = ++generation;
      view.setState(EditorState.create({ doc: text, extensions: extensions(path, readOnly) }));
      // Opened to show a finding: put the cursor on its line and bring it into view.
      if (line > 0) {
        const at = view.state.doc.line(Math.min(line, view.state.doc.lines)).from;
        view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: 'center' }) });
        view.focus();
      }
      void loadLanguage(languageOf(path)).then((support) => {
        if (mine === generation) view.dispatch({ effects: language.reconfigure(support) });
      });
    },
    focus: () => view.focus(),
    destroy: () => view.destroy(),
  };
}
