// A picture the teacher opened: its bytes fetched with readFileBytes and drawn only through an
// <img> with a data: URL (so an SVG's scripts stay inert). Nothing here can save the file.
import { useEffect, useState } from 'preact/hooks';
import { readFileBytes } from './api';
import { toastFailure } from '../../ui/common/errors';
import { pictureAlt, pictureDataUrl, pictureMime, sizeText } from './picture';
import styles from './ProjectView.module.css';

interface Props {
  slug: string;
  path: string;
}

type Shown =
  | { state: 'loading' }
  | { state: 'ready'; src: string; size: number }
  | { state: 'failed'; text: string };

const UNREADABLE = '이미지를 불러오지 못했습니다.';
const UNDRAWABLE = '이미지를 그릴 수 없습니다. 파일이 손상되었거나 내용이 이름과 다른 형식일 수 있습니다.';

export function PictureView({ slug, path }: Props) {
  const [shown, setShown] = useState<Shown>({ state: 'loading' });

  useEffect(() => {
    const mime = pictureMime(path);
    if (!mime) return;
    let current = true;
    setShown({ state: 'loading' });
    readFileBytes(slug, path).then(
      (reply) => {
        if (!current) return;
        const src = pictureDataUrl(mime, reply?.base64);
        setShown(src ? { state: 'ready', src, size: Number(reply.size) || 0 } : { state: 'failed', text: UNDRAWABLE });
      },
      (reason) => {
        if (!current) return;
        setShown({ state: 'failed', text: UNREADABLE });
        toastFailure(reason);
      },
    );
    // A picture opened after this one must not be replaced by this one's late reply.
    return () => {
      current = false;
    };
  }, [slug, path]);

  if (!pictureMime(path)) return null;
  return (
    <figure class={styles.picture} data-testid="picture">
      {shown.state === 'loading' && <p class={styles.muted}>이미지를 불러오는 중입니다…</p>}
      {shown.state === 'failed' && (
        <p class={styles.muted} role="alert">
          {shown.text}
        </p>
      )}
      {shown.state === 'ready' && (
        <>
          <div class={styles.pictureFrame}>
            <img
              src={shown.src}
              alt={pictureAlt(path)}
              draggable={false}
              onError={() => setShown({ state: 'failed', text: UNDRAWABLE })}
            />
          </div>
          <figcaption class={styles.keys}>크기 {sizeText(shown.size)}</figcaption>
        </>
      )}
    </figure>
  );
}
