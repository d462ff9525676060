import { describe, expect, it } from 'vitest';
import type { RegistrationReply } from './api';
import {
  canSubmitIn,
  formatSize,
  formatTime,
  olderDeployments,
  readDeployments,
  readReceipt,
  readRegistration,
  readSubmitReply,
  registrationState,
  statusWord,
} from './registration';

const RECEIPT = {
  submissionId: 'a1b2c3d4-0000-4000-8000-000000000001',
  artifactId: 'art_1',
  fileName: 'quiz.zip',
  size: 2048,
  sha256: 'a'.repeat(64),
  status: 'pending',
  submittedAt: '2026-12-15T14:03:00+09:00',
  deploymentLinked: true,
};

const base = { receipt: null, recorded: true, signedIn: true, account: '41', inFlight: false, canLink: false, canResubmit: false };

describe('registrationState', () => {
  // Rows of the market module's decision table, as getDeploymentRegistration answers them.
  it.each<[string, Record<string, unknown>, string]>([
    ['no session', { receipt: null, recorded: false, signedIn: false, inFlight: false }, 'signedOut'],
    ['no local record', { receipt: null, recorded: false, signedIn: true, account: '41', inFlight: false }, 'notRecorded'],
    ['a submission running', { ...base, inFlight: true }, 'inFlight'],
    ['withdrawn on the relay', { ...base, withdrawn: true }, 'withdrawn'],
    ['never submitted', base, 'notSubmitted'],
    ['submitted', { ...base, receipt: RECEIPT }, 'submitted'],
    ['relay unreachable', { ...base, receipt: RECEIPT, stale: true }, 'stale'],
  ])('%s', (_name, reply, kind) => {
    expect(registrationState(readRegistration(reply) as RegistrationReply).kind).toBe(kind);
  });

  it('offers "마켓에 등록" only where a new submission is possible', () => {
    const kinds = (['signedOut', 'notRecorded', 'inFlight', 'withdrawn', 'notSubmitted', 'submitted', 'stale'] as const).filter((kind) =>
      canSubmitIn(kind === 'submitted' || kind === 'stale' ? ({ kind, receipt: RECEIPT, canResubmit: false } as never) : ({ kind, interrupted: false } as never)),
    );
    expect(kinds).toEqual(['withdrawn', 'notSubmitted']);
  });

  it('carries link and resubmit from the reply, and never a link for a stale receipt', () => {
    const submitted = registrationState(readRegistration({ ...base, receipt: { ...RECEIPT, status: 'revision_requested' }, canResubmit: true, canLink: true })!);
    expect(submitted).toMatchObject({ kind: 'submitted', canLink: true, canResubmit: true });
    const stale = registrationState(readRegistration({ ...base, receipt: RECEIPT, stale: true, canResubmit: true, canLink: true })!);
    expect(stale).toEqual({ kind: 'stale', receipt: readReceipt(RECEIPT), canResubmit: true });
  });

  it('tells an interrupted attempt (ids stored, no receipt) from none', () => {
    const reply = readRegistration(base)!;
    expect(registrationState(reply, { state: 'pending', submissionId: 'sub-1' })).toEqual({ kind: 'notSubmitted', interrupted: true });
    expect(registrationState(reply, undefined)).toEqual({ kind: 'notSubmitted', interrupted: false });
  });
});

describe('reading replies', () => {
  it('refuses replies that are not what the back end writes', () => {
    expect(readRegistration(null)).toBeNull();
    expect(readRegistration({ receipt: null })).toBeNull();
    expect(readReceipt({ ...RECEIPT, submissionId: '' })).toBeNull();
    expect(readSubmitReply({ success: true })).toBeNull();
    expect(readDeployments({ deployments: 'x' })).toBeNull();
    expect(readDeployments('{"deployments":[]}')).toBeNull();
  });

  it('keeps only deployments the market module can address, with their stored registrations', () => {
    const listed = readDeployments({
      deployments: [
        { slug: 'quiz', appId: 101, seq: 3, digest: 'd', artifactSha256: 'a', url: 'https://x', deployedAt: 't', market: { '41': { state: 'submitted', submissionId: 's', receipt: RECEIPT } } },
        { slug: 'quiz', appId: 0, seq: 2 },
        { slug: 'quiz', appId: '101', seq: 1 },
        { slug: 'quiz', appId: 101, seq: 1.5 },
        'junk',
      ],
    });
    expect(listed?.map((d) => [d.appId, d.seq])).toEqual([[101, 3]]);
    expect(listed?.[0].market?.['41']).toMatchObject({ state: 'submitted', submissionId: 's' });
  });

  it('keeps an account named like a prototype key as a plain entry', () => {
    const [record] = readDeployments(JSON.parse('{"deployments":[{"appId":1,"seq":1,"market":{"__proto__":{"state":"pending","submissionId":"x"}}}]}'))!;
    expect(Object.getPrototypeOf(record.market)).toBe(Object.prototype);
    expect(Object.hasOwn(record.market!, '__proto__')).toBe(true);
    expect((record.market as Record<string, unknown>).state).toBeUndefined();
  });

  it('reads "이미 신청한 배포" from a submission answer, and a notice only when there is one', () => {
    const reply = readSubmitReply({ success: true, receipt: { ...RECEIPT, deploymentLinked: false, deploymentNotice: '배포 링크 없이 …' }, alreadySubmitted: true, account: '41' });
    expect(reply).toMatchObject({ alreadySubmitted: true, account: '41', receipt: { deploymentLinked: false, deploymentNotice: '배포 링크 없이 …' } });
    expect(readReceipt(RECEIPT)).not.toHaveProperty('deploymentNotice');
  });
});

describe('statusWord', () => {
  it.each([
    ['pending', '심사 대기', 'fi-rr-hourglass-end'],
    ['in_review', '심사 중', 'fi-rr-search'],
    ['approved', '승인됨', 'fi-rr-check-circle'],
    ['rejected', '반려됨', 'fi-rr-cross-circle'],
    ['revision_requested', '수정 요청', 'fi-rr-edit'],
    ['on_hold', '알 수 없는 상태 (on_hold)', 'fi-rr-interrogation'],
    ['', '알 수 없는 상태', 'fi-rr-interrogation'],
  ])('%s → %s', (status, label, icon) => {
    expect(statusWord(status)).toMatchObject({ label, icon });
  });

  it('never borrows a known status for the colour of an unknown one', () => {
    expect(statusWord('constructor').status).toBe('');
    expect(statusWord('toString').label).toBe('알 수 없는 상태 (toString)');
  });
});

describe('facts of a receipt', () => {
  it.each([
    [0, '0바이트'],
    [1023, '1023바이트'],
    [2048, '2.0 KB'],
    [52_428_800, '50.0 MB'],
    [-1, '알 수 없음'],
  ])('size %d → %s', (bytes, text) => expect(formatSize(bytes)).toBe(text));

  it('shows a time in Korean words, and anything else as it came', () => {
    expect(formatTime('2026-12-15T14:03:00+09:00')).toMatch(/2026/);
    expect(formatTime('어제')).toBe('어제');
    expect(formatTime('')).toBe('알 수 없음');
  });

  it('marks every deployment but the newest of its app as older', () => {
    const rec = (appId: number, seq: number) => ({ slug: 'q', appId, seq, digest: '', artifactSha256: '', url: '', deployedAt: '' });
    expect([...olderDeployments([rec(101, 4), rec(202, 1), rec(101, 3), rec(101, 1)])]).toEqual(['101/3', '101/1']);
  });
});
