// The sidebar's "배포" area. Deploying belongs to one project (its 배포 tab), so this area says
// where to find it and keeps what is not per project: whether this computer is linked.
import type { JSX } from 'preact';
import { DeviceLink } from '../projects/deploy/DeviceLink';
import styles from './PublishingArea.module.css';

export function DeployAreaPanel(): JSX.Element {
  return (
    <section class={styles.panel} aria-labelledby="deploy-area-title">
      <h1 id="deploy-area-title">배포</h1>
      <div class={styles.card}>
        <h2>프로젝트를 배포하려면</h2>
        <ol>
          <li>[프로젝트] 영역에서 배포할 프로젝트를 엽니다.</li>
          <li>오른쪽 도구에서 [배포 전 검사]로 학생 정보·비밀 키·저작권 문제가 없는지 확인합니다.</li>
          <li>[배포] 탭에서 올릴 곳을 고르고 [배포하기]를 누릅니다. 배포 기록도 그 탭에 남습니다.</li>
        </ol>
      </div>
      <DeviceLink />
    </section>
  );
}
