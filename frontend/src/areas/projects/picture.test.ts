import { describe, expect, it } from 'vitest';
import { pictureAlt, pictureDataUrl, pictureMime, sizeText } from './picture';

describe('pictureMime', () => {
  it.each([
    ['assets/logo.png', 'image/png'],
    ['사진/교실.JPG', 'image/jpeg'],
    ['a.jpeg', 'image/jpeg'],
    ['anim.gif', 'image/gif'],
    ['photo.webp', 'image/webp'],
    ['old.bmp', 'image/bmp'],
    ['favicon.ico', 'image/x-icon'],
    ['icons/star.SVG', 'image/svg+xml'],
    // Pictures the page cannot be relied on to draw, and things that only look like pictures.
    ['scan.tiff', null],
    ['photo.heic', null],
    ['.png', null],
    ['png/readme.md', null],
    ['logo.png.txt', null],
    ['Makefile', null],
  ])('%s', (path, expected) => {
    expect(pictureMime(path)).toBe(expected);
  });
});

describe('pictureDataUrl', () => {
  it('wraps Base64 in a data: URL of the given type', () => {
    expect(pictureDataUrl('image/png', 'iVBORw0KGgo=')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(pictureDataUrl('image/svg+xml', 'PHN2Zy8+')).toBe('data:image/svg+xml;base64,PHN2Zy8+');
  });

  it.each([
    ['empty', ''],
    ['not a text', 42],
    ['missing', undefined],
    ['a second URL part', 'iVBO,PHNjcmlwdD4='],
    ['a parameter', 'AAAA;charset=x'],
    ['a quote that would end an attribute', 'AAAA"'],
    ['whitespace', 'AAAA AAAA'],
    ['padding in the middle', 'AA==AAAA'],
    ['a length no encoder makes', 'AAAAA'],
  ])('refuses %s', (_name, base64) => {
    expect(pictureDataUrl('image/png', base64)).toBeNull();
  });
});

it('names the file, not its folder, in the alternative text', () => {
  expect(pictureAlt('assets/사진/교실.png')).toBe('이미지 파일 교실.png');
});

it.each([
  [0, '0바이트'],
  [1023, '1023바이트'],
  [1536, '1.5KB'],
  [5 * 1024 * 1024, '5.0MB'],
])('sizeText(%d)', (bytes, expected) => {
  expect(sizeText(bytes)).toBe(expected);
});
