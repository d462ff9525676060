// Pictures the file view draws. Their bytes come from readFileBytes as Base64 and are shown only
// through an <img> with a data: URL: an SVG drawn that way never runs its scripts or reaches the
// page, which inlining it into the document would allow.

const MIME_BY_EXTENSION = new Map<string, string>(Object.entries({
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  ico: 'image/x-icon',
  svg: 'image/svg+xml',
}));

// Standard Base64 only: anything else in the reply must not be able to add data: URL parameters
// or end the URL early.
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/** The MIME type of a picture format the view can draw ("png", "SVG"); null for others. */
export function mimeOfFormat(format: string): string | null {
  return MIME_BY_EXTENSION.get(format.toLowerCase()) ?? null;
}

/** The MIME type of a picture the view can draw, from the file's extension; null for others. */
export function pictureMime(path: string): string | null {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? mimeOfFormat(name.slice(dot + 1)) : null;
}

/** The data: URL of a picture; null when the reply is not a non-empty Base64 text. */
export function pictureDataUrl(mime: string, base64: unknown): string | null {
  if (typeof base64 !== 'string' || base64 === '' || !BASE64.test(base64)) return null;
  return `data:${mime};base64,${base64}`;
}

/** The text read out in place of the picture: it names the file. */
export function pictureAlt(path: string): string {
  return `이미지 파일 ${path.slice(path.lastIndexOf('/') + 1)}`;
}

/** A byte count as teachers read it. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes}바이트`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)}KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)}MB`;
}
