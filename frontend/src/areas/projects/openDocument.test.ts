import { describe, expect, it } from 'vitest';
import { anyUnsaved, canSave, edited, forgetSession, isDirty, opened, recallSession, rememberSession, savedAs } from './openDocument';

describe('unsaved marker', () => {
  it('follows the difference between the edited and the saved text', () => {
    const doc = opened('index.html', '<h1>안녕</h1>');
    expect(isDirty(doc)).toBe(false);
    const changed = edited(doc, '<h1>안녕하세요</h1>');
    expect(isDirty(changed)).toBe(true);
    // Typing back to the saved text clears the marker.
    expect(isDirty(edited(changed, '<h1>안녕</h1>'))).toBe(false);
    expect(isDirty(savedAs(changed, changed.text))).toBe(false);
    expect(isDirty(null)).toBe(false);
  });

  it('keeps edits made while a save was on its way marked unsaved', () => {
    const saving = edited(opened('a.js', ''), 'let a = 1;');
    const typedMeanwhile = edited(saving, 'let a = 12;');
    expect(isDirty(savedAs(typedMeanwhile, saving.text))).toBe(true);
  });
});

describe('project sessions', () => {
  it('remember an unsaved document until the project is forgotten', () => {
    expect(recallSession('quiz')).toEqual({ doc: null, expanded: [] });
    rememberSession('quiz', { doc: edited(opened('a.md', '# 제목'), '# 새 제목'), expanded: ['src'] });
    expect(recallSession('quiz').doc?.text).toBe('# 새 제목');
    expect(anyUnsaved()).toBe(true);
    forgetSession('quiz');
    expect(anyUnsaved()).toBe(false);
    expect(recallSession('quiz').doc).toBeNull();
  });
});

describe('guarded documents', () => {
  it('are never dirty and never saved, whatever text reaches them', () => {
    const doc = opened('notes.txt', '\uFFFD\uFFFD 수업', { kind: 'not-utf8' });
    const typed = edited(doc, 'overwritten');
    expect(typed.text).toBe(doc.text);
    expect(isDirty(typed)).toBe(false);
    expect(canSave(typed)).toBe(false);
    expect(canSave(opened('a.js', ''))).toBe(true);
  });
});
