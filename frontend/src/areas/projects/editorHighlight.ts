// Syntax colours of the code editor, each at least 4.5:1 against the editor's white and against
// its active line's pale blue (CodeMirror's stock colours fall short for a few token kinds).
import { HighlightStyle } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';

export const readableHighlightStyle = HighlightStyle.define([
  { tag: t.meta, color: '#404740' },
  { tag: t.link, textDecoration: 'underline' },
  { tag: t.heading, textDecoration: 'underline', fontWeight: 'bold' },
  { tag: t.emphasis, fontStyle: 'italic' },
  { tag: t.strong, fontWeight: 'bold' },
  { tag: t.strikethrough, textDecoration: 'line-through' },
  { tag: t.keyword, color: '#770088' },
  { tag: [t.atom, t.bool, t.url, t.contentSeparator, t.labelName], color: '#221199' },
  { tag: [t.literal, t.inserted], color: '#116644' },
  { tag: [t.string, t.deleted], color: '#a11111' },
  { tag: [t.regexp, t.escape, t.special(t.string)], color: '#b03000' },
  { tag: t.definition(t.variableName), color: '#0000dd' },
  { tag: t.local(t.variableName), color: '#3300aa' },
  { tag: [t.typeName, t.namespace], color: '#006644' },
  { tag: t.className, color: '#116677' },
  { tag: [t.special(t.variableName), t.macroName], color: '#225566' },
  { tag: t.definition(t.propertyName), color: '#0000cc' },
  { tag: t.comment, color: '#8a3d00' },
  { tag: t.invalid, color: '#c00000' },
]);
