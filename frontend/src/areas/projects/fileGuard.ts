// Which files the editor must not let the teacher change. readFile hands over text only: bytes
// that are not UTF-8 arrive as U+FFFD, so saving such a file back would destroy it (a CP949
// lesson note, a font, a picture). Those open read-only with a notice and are never written.
// Pictures the page can draw are shown from their bytes (picture.ts); the rest are described.
import { mimeOfFormat } from './picture';

/** Why a file opens read-only; null for ordinary UTF-8 text. */
export type FileGuard =
  /** A picture: drawn when the page can draw its format, described otherwise; never edited. */
  | { kind: 'image'; format: string }
  /** Fonts, archives, media, office documents and anything holding NUL bytes. */
  | { kind: 'binary' }
  /** Text in another encoding (CP949/EUC-KR and the like): shown, but never saved. */
  | { kind: 'not-utf8' };

const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'ico', 'svg', 'avif', 'tif', 'tiff', 'heic']);

const BINARY_EXTENSIONS = new Set([
  // fonts
  'woff', 'woff2', 'ttf', 'otf', 'eot',
  // archives and packages
  'zip', 'gz', 'tgz', 'bz2', 'xz', '7z', 'rar', 'tar', 'jar',
  // audio and video
  'mp3', 'wav', 'ogg', 'oga', 'm4a', 'flac', 'aac', 'mp4', 'm4v', 'webm', 'mov', 'avi', 'mkv',
  // documents whose bytes are not text
  'pdf', 'hwp', 'hwpx', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'odt', 'ods', 'odp', 'psd',
  // programs and data
  'wasm', 'exe', 'dll', 'so', 'dylib', 'class', 'o', 'a', 'bin', 'dat', 'sqlite', 'db', 'pyc',
]);

function extensionOf(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

/** Decided from the name alone, so such files need not be read at all. */
export function guardByName(path: string): FileGuard | null {
  const extension = extensionOf(path);
  if (IMAGE_EXTENSIONS.has(extension)) return { kind: 'image', format: extension.toUpperCase() };
  if (BINARY_EXTENSIONS.has(extension)) return { kind: 'binary' };
  return null;
}

/**
 * Decided from what readFile returned. A NUL marks binary data; U+FFFD marks bytes that were not
 * UTF-8. A UTF-8 file that itself contains U+FFFD is also kept read-only: saving it is safe, but
 * the interface cannot tell it from a damaged read, and losing a file is worse than not editing it.
 */
export function guardByContent(content: string): FileGuard | null {
  if (content.includes('\u0000')) return { kind: 'binary' };
  if (content.includes('\uFFFD')) return { kind: 'not-utf8' };
  return null;
}

/** The notice shown above a guarded file, in the teacher's words. */
export function guardNotice(guard: FileGuard): { title: string; detail: string } {
  switch (guard.kind) {
    case 'image':
      if (mimeOfFormat(guard.format)) {
        return {
          title: `이미지 파일(${guard.format})입니다. 읽기 전용으로 열었습니다.`,
          detail: '편집기는 글자로 된 파일만 고칠 수 있어서 이미지는 보기만 할 수 있으며, 이 파일을 저장하지 않습니다. 파일은 그대로 안전합니다.',
        };
      }
      return {
        title: `이미지 파일(${guard.format})입니다. 읽기 전용으로 열었습니다.`,
        detail:
          '편집기는 이 형식의 이미지를 그려 보일 수 없으며, 이 파일을 저장하지 않습니다. 파일은 그대로 안전합니다. 이미지는 빌드한 결과나 파일 폴더에서 확인해 주세요.',
      };
    case 'binary':
      return {
        title: '글자로 된 파일이 아닙니다(글꼴·압축·음성·문서 등). 읽기 전용으로 열었습니다.',
        detail: '편집기에서 열어 고치면 파일이 망가지므로 내용을 보여 주지 않으며, 이 파일을 저장하지 않습니다. 파일은 그대로 안전합니다.',
      };
    case 'not-utf8':
      return {
        title: 'UTF-8이 아닌 인코딩(예: CP949/EUC-KR)으로 저장된 파일입니다. 읽기 전용으로 열었습니다.',
        detail:
          '읽을 수 없는 글자는 �로 보입니다. 저장하면 원래 글자가 사라지므로 편집기는 이 파일을 저장하지 않습니다. 고치려면 다른 프로그램에서 UTF-8로 다시 저장한 뒤 열어 주세요.',
      };
  }
}
