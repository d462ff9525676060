// The sidebar's "마켓" area. A submission starts from one published deployment (the project's
// 마켓 tab), so this area says how, and whether the teacher is signed in for the market.
import { useEffect, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { marketCalls } from '../projects/market/api';
import { readCanSubmit } from '../projects/market/registration';
import styles from './PublishingArea.module.css';

type Readiness = 'loading' | 'ready' | 'signedOut' | 'unknown';

const READINESS_TEXT: Record<Readiness, string> = {
  loading: '마켓 로그인 상태를 확인하는 중입니다…',
  ready: '마켓에 로그인되어 있습니다. 게시된 배포를 바로 등록할 수 있습니다.',
  signedOut: '마켓에 등록하려면 먼저 로그인해야 합니다. 위쪽의 [로그인] 버튼이나 [내 정보]에서 "Google로 로그인"을 눌러 주세요.',
  unknown: '마켓 로그인 상태를 확인하지 못했습니다. 잠시 뒤 다시 열어 주세요.',
};

export function MarketAreaPanel(): JSX.Element {
  const [readiness, setReadiness] = useState<Readiness>('loading');
  useEffect(() => {
    let live = true;
    marketCalls
      .readiness()
      .then((reply) => live && setReadiness(readCanSubmit(reply) ? 'ready' : 'signedOut'))
      .catch(() => live && setReadiness('unknown'));
    return () => {
      live = false;
    };
  }, []);
  return (
    <section class={styles.panel} aria-labelledby="market-area-title">
      <h1 id="market-area-title">마켓</h1>
      <div class={styles.card}>
        <h2>마켓 로그인</h2>
        <p role="status" data-testid="market-area-readiness">
          {READINESS_TEXT[readiness]}
        </p>
      </div>
      <div class={styles.card}>
        <h2>마켓에 등록하려면</h2>
        <ol>
          <li>프로젝트를 열고 [배포] 탭에서 tavelund에 배포합니다.</li>
          <li>같은 프로젝트의 [마켓] 탭에서 게시된 배포 옆의 [마켓에 등록]을 누릅니다.</li>
          <li>심사 상태와 내 출품 목록도 그 탭에서 확인합니다.</li>
        </ol>
      </div>
    </section>
  );
}
