// A submission's receipt and review status: the status in words with its icon (the colour only
// repeats it), the facts of the entry, and whether the entry is linked to its deployment.
import type { Receipt } from './api';
import { formatSize, formatTime, statusWord } from './registration';
import styles from './MarketPanel.module.css';

export function StatusBadge({ status }: { status: string }) {
  const word = statusWord(status);
  return (
    <span class={styles.badge} data-status={word.status} data-testid="market-status">
      <i class={word.icon} aria-hidden="true" /> {word.label}
    </span>
  );
}

export function ReceiptView({ receipt }: { receipt: Receipt }) {
  const word = statusWord(receipt.status);
  return (
    <div data-testid="market-receipt">
      <p>
        <StatusBadge status={receipt.status} /> {word.meaning}
      </p>
      <dl class={styles.facts}>
        <dt>신청 번호</dt>
        <dd>
          <code>{receipt.submissionId}</code>
        </dd>
        <dt>파일</dt>
        <dd>{receipt.fileName || '알 수 없음'}</dd>
        <dt>크기</dt>
        <dd>{receipt.fileName ? formatSize(receipt.size) : '알 수 없음'}</dd>
        <dt>심사 상태</dt>
        <dd>{word.label}</dd>
        <dt>신청 시각</dt>
        <dd>{formatTime(receipt.submittedAt)}</dd>
      </dl>
      {receipt.deploymentLinked ? (
        <p class={styles.link} data-testid="market-linked">
          <i class="fi-rr-link-alt" aria-hidden="true" /> 이 배포와 링크가 연결된 출품입니다.
        </p>
      ) : (
        <p class={styles.link} data-testid="market-notice">
          <i class="fi-rr-info" aria-hidden="true" />
          <span>{receipt.deploymentNotice || '이 출품은 배포 링크 없이 신청되었습니다.'}</span>
        </p>
      )}
    </div>
  );
}
