import { describe, expect, it } from 'vitest';
import { openedMessage } from './previewEvents';

describe('preview messages', () => {
  it('says which browser opened the preview', () => {
    expect(openedMessage(true)).toBe('Chrome에서 열었습니다');
    expect(openedMessage(false)).toBe('기본 브라우저에서 열었습니다');
  });
});
