// How the keyboard gets out of the code editor, kept apart from the editor itself so the page can
// show it without loading CodeMirror.
export const EDITOR_KEYS_HINT = 'Tab 키는 들여쓰기입니다. 편집기에서 나가려면 Esc 키를 누른 다음 Tab 키를 누르세요.';

/** Announced after Escape in the editor, while the next Tab leaves it (CodeMirror allows 2 s). */
export const EDITOR_EXIT_ANNOUNCEMENT = '이제 Tab 키를 누르면 편집기에서 나갑니다.';
export const EDITOR_EXIT_WINDOW_MS = 2000;
