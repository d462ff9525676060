// Keyboard movement across the tool tabs, as the ARIA tabs pattern asks: arrows wrap around,
// Home and End jump to the ends. Pure, so the component only applies the answer.

/** The tab that `key` moves to from `current`, or null when the key does not move the focus. */
export function tabAfterKey(ids: readonly string[], current: string, key: string): string | null {
  if (ids.length === 0) return null;
  const at = Math.max(0, ids.indexOf(current));
  switch (key) {
    case 'ArrowRight':
    case 'ArrowDown':
      return ids[(at + 1) % ids.length];
    case 'ArrowLeft':
    case 'ArrowUp':
      return ids[(at - 1 + ids.length) % ids.length];
    case 'Home':
      return ids[0];
    case 'End':
      return ids[ids.length - 1];
    default:
      return null;
  }
}

/** The tool to show: the remembered one while it still exists, else none (the area is folded). */
export function openTool(ids: readonly string[], remembered: string | null): string | null {
  return remembered !== null && ids.includes(remembered) ? remembered : null;
}
