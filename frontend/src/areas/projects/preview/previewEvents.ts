// What the preview panel says after the preview was handed to a browser.

/** What the panel says after the preview was handed to a browser. */
export function openedMessage(chrome: boolean): string {
  return chrome ? 'Chrome에서 열었습니다' : '기본 브라우저에서 열었습니다';
}
