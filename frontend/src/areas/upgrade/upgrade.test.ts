import { describe, expect, it } from 'vitest';
import {
  SYSTEM_WIDE_TEXT,
  actionsFor,
  explainUpdateFailure,
  formatBytes,
  progressPercent,
  readState,
  stateAfterFailure,
  type UpgradeState,
} from './upgrade';

const candidate = {
  schemaVersion: '1',
  version: '0.1.97',
  minSecureVersion: '0.1.0',
  channel: 'buildtest',
  platform: 'linux/amd64',
  sha256: `sha256:${'a'.repeat(64)}`,
  keyId: 'p1-2026',
  signature: 'c2ln',
  publishedAt: '2026-12-15T09:00:00Z',
  size: 2048,
};

describe('explainUpdateFailure', () => {
  it.each([
    ['downgrade rejected: candidate version is not newer than current: candidate 0.1.96 <= current 0.1.96', 'refused', /새롭지 않은 버전/],
    ['invalid Ed25519 signature', 'refused', /전자서명이 맞지 않습니다/],
    ['unregistered or untrusted signing key id: keyId "x"', 'refused', /믿을 수 있는 키/],
    ['payload sha256 checksum mismatch: expected sha256:aa, got sha256:bb', 'refused', /체크섬 불일치/],
    ['candidate version is below minimum secure version: manifest minimum decreased', 'refused', /안전하지 않은 버전/],
    ['freeze attack detected: candidate timestamp is stale: empty publishedAt', 'refused', /발표 시각/],
    ['release channel mismatch: manifest has "beta", current channel is "buildtest"', 'refused', /배포 채널/],
    ['platform architecture mismatch', 'refused', /운영체제나 CPU/],
    ['failed to fetch release manifest: HTTP status 503', 'network', /업데이트 서버에 연결하지 못했습니다/],
    ['failed to fetch release package: installer exceeds 524288000 bytes', 'refused', /500MB/],
    ['failed to fetch release package: HTTP status 404 from https://x/y', 'network', /내려받지 못했습니다/],
    ['no staged installer available to apply', 'other', /먼저 '업데이트 확인'과 '내려받기'/],
    // The reason of a failed auto-download decides, not the wrapping text.
    ['no staged installer available to apply (auto-download failed: invalid Ed25519 signature)', 'refused', /전자서명/],
    ['failed to execute installer: 시스템 전체에 설치된 에디터는 여기서 업데이트할 수 없습니다.', 'systemWide', /시스템 패키지 관리자로 업데이트해 주세요/],
  ])('%s', (raw, kind, text) => {
    const failure = explainUpdateFailure(raw);
    expect(failure.text).toMatch(text);
    expect(failure.kind).toBe(kind);
    expect(failure.original).toBe(raw);
  });

  it('keeps a Korean message as it is and leads an unknown English one in plain Korean', () => {
    expect(explainUpdateFailure('디스크가 가득 찼습니다')).toEqual({ text: '디스크가 가득 찼습니다', kind: 'other', original: '' });
    expect(explainUpdateFailure('boom')).toEqual({ text: '업데이트 중 문제가 생겼습니다.', kind: 'other', original: 'boom' });
    expect(explainUpdateFailure('').original).toBe('');
    expect(SYSTEM_WIDE_TEXT).toContain('시스템 패키지 관리자로 업데이트해 주세요');
  });
});

describe('the state the screen shows', () => {
  it('falls back to version 0.1.0, no update and idle when getState fails', () => {
    expect(stateAfterFailure('bridge gone')).toEqual({
      currentVersion: '0.1.0',
      hasUpdate: false,
      status: 'idle',
      lastError: 'bridge gone',
    });
  });

  it('reads a getState answer and drops what has the wrong shape', () => {
    expect(readState({ currentVersion: '0.1.96', hasUpdate: true, candidate, status: 'available' })).toMatchObject({
      currentVersion: '0.1.96',
      hasUpdate: true,
      candidate: { version: '0.1.97' },
    });
    // hasUpdate without a candidate cannot offer anything.
    expect(readState({ currentVersion: 7, hasUpdate: true, status: 'available', downloadedBytes: -3 })).toMatchObject({
      currentVersion: '0.1.0',
      hasUpdate: false,
      downloadedBytes: undefined,
    });
    expect(readState('nonsense').currentVersion).toBe('0.1.0');
  });

  it.each<[string, Partial<UpgradeState>, boolean, [boolean, boolean, boolean]]>([
    ['idle, nothing held', { status: 'idle' }, false, [true, false, false]],
    ['a candidate', { status: 'available', hasUpdate: true }, false, [true, true, false]],
    ['downloaded', { status: 'downloaded', hasUpdate: true, stagedInstallerPath: '/s/x.tar.gz' }, false, [true, true, true]],
    ['downloading', { status: 'downloading', hasUpdate: true }, false, [false, false, false]],
    ['a call on its way', { status: 'downloaded', hasUpdate: true, stagedInstallerPath: '/s/x' }, true, [false, false, false]],
    ['after an error, with the download kept', { status: 'error', hasUpdate: true, stagedInstallerPath: '/s/x' }, false, [true, true, true]],
  ])('%s', (_name, state, working, [check, download, install]) => {
    const full: UpgradeState = { currentVersion: '0.1.96', hasUpdate: false, status: 'idle', ...state };
    expect(actionsFor(full, working)).toEqual({ check, download, install });
  });
});

describe('progress and sizes', () => {
  it.each([
    [0, 100, 0],
    [40, 100, 40],
    [150, 100, 100],
    [5, 0, null],
    [5, undefined, null],
  ])('%s of %s is %s%%', (done, total, percent) => expect(progressPercent(done, total)).toBe(percent));

  it.each([
    [512, '512 B'],
    [1536, '1.5 KB'],
    [12.3 * 1024 * 1024, '12.3 MB'],
    [200 * 1024 * 1024, '200 MB'],
    [undefined, '알 수 없음'],
  ])('%s bytes read as %s', (bytes, text) => expect(formatBytes(bytes)).toBe(text));
});
