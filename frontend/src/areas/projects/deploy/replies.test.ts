import { describe, expect, it } from 'vitest';
import { explainAppsFailure, explainDeployFailure, explainTokenSave, explainUnlink } from './explain';
import { readCloudApps, readDeployResult, readDeployments, readLinkState, webAddress } from './replies';

describe('reading replies', () => {
  it('reads the link state; an account needs an e-mail or a name', () => {
    expect(readLinkState({ account: null, hasDeviceToken: false })).toEqual({ account: null, hasDeviceToken: false });
    expect(readLinkState({ account: { email: 'kim@school.kr', displayName: '김하늘', assurance: 'google' }, hasDeviceToken: true })?.account).toEqual({
      email: 'kim@school.kr',
      displayName: '김하늘',
      assurance: 'google',
    });
    expect(readLinkState({ account: { assurance: 'google' }, hasDeviceToken: true })?.account).toBeNull();
    for (const odd of [null, [], {}, { hasDeviceToken: 'yes' }]) expect(readLinkState(odd)).toBeNull();
  });

  it('reads the app list, dropping entries it cannot pick', () => {
    expect(readCloudApps([{ id: 101, title: '우리 반 퀴즈', slug: 'quiz' }, { id: 101, title: 'dup' }, { id: 0 }, { id: '7' }, 'x', { id: 102, title: ' ' }])).toEqual([
      { id: 101, title: '우리 반 퀴즈', slug: 'quiz' },
      { id: 102, title: '앱 102', slug: '' },
    ]);
    expect(readCloudApps(null)).toEqual([]);
    expect(readCloudApps({ apps: [] })).toBeNull();
  });

  it('never reads a deploy result as published unless it says so', () => {
    expect(readDeployResult({ success: true, message: 'ok' })).toBeNull();
    expect(readDeployResult({ published: 'true', success: true })).toBeNull();
    expect(readDeployResult({ published: true, success: false })?.published).toBe(false);
    expect(readDeployResult({ published: true, success: true, appId: -4, seq: 2.5 })).toMatchObject({ published: true, appId: 0, seq: 0 });
  });

  it('reads deployments, keeping only rows with an app and a revision', () => {
    const rows = readDeployments({
      deployments: [
        { slug: 'quiz', appId: 101, seq: 2, digest: 'd', artifactSha256: 'a', url: 'https://x/', deployedAt: '2026-12-15T21:05:00+09:00', market: {} },
        { slug: 'quiz', appId: 101 },
      ],
    });
    expect(rows).toHaveLength(1);
    expect(readDeployments({ deployments: null })).toEqual([]);
    expect(readDeployments([])).toBeNull();
  });

  it.each([
    ['https://platform.tavelund.test/apps/quiz/', 'https://platform.tavelund.test/apps/quiz/'],
    ['  http://127.0.0.1:8080/a ', 'http://127.0.0.1:8080/a'],
    ['javascript:alert(1)', null],
    ['//evil.example/', null],
    ['https://user:pw@evil.example/', null],
    ['', null],
  ])('a link only for web addresses: %s', (url, expected) => expect(webAddress(url)).toBe(expected));
});

describe('explaining failures', () => {
  it('tells a wrong token form in Korean, and a keyring that refused', () => {
    const wrong = explainTokenSave('유효하지 않은 기기 토큰입니다 (tvt_ 로 시작해야 함)');
    expect(wrong.text).toMatch(/^유효하지 않은 기기 토큰입니다 \(tvt_ 로 시작해야 함\)\. 붙여 넣은 값이 기기 토큰이 아닙니다/);
    const locked = explainTokenSave('기기 토큰을 키체인에 저장하지 못했습니다: 키체인을 사용할 수 없습니다 (잠겨 있거나 비밀 저장 서비스가 없습니다)');
    expect(locked.text).toMatch(/키체인.*잠금을 푼 뒤/);
    expect(locked.detail).toMatch(/^기기 토큰을 키체인에/);
  });

  it('does not warn about unlinking what was already gone', () => {
    expect(explainUnlink('저장된 비밀 값을 찾지 못했습니다')).toBeNull();
    expect(explainUnlink('키체인을 사용할 수 없습니다 (잠겨 있거나 비밀 저장 서비스가 없습니다)')?.text).toMatch(/해제하지 못했습니다/);
  });

  it.each([
    ['유효하지 않은 기기 토큰입니다 (tvt_ 로 시작해야 함)', /연동되어 있지 않습니다/],
    ['앱 목록 요청 실패 (401)', /토큰이 만료되었거나 취소/],
    ['앱 목록 요청 실패 (503)', /\(HTTP 503\)/],
    ["Couldn't connect to server", /연결하지 못했습니다/],
  ])('app list: %s', (raw, text) => expect(explainAppsFailure(raw).text).toMatch(text));

  it.each([
    ['tavelund', '배포 전 자동 빌드 실패: exit status 1', /"빌드" 탭/, false],
    ['tavelund', '검사할 배포 파일이 없습니다', /"배포 전 검사" 탭/, true],
    ['tavelund', 'unsupported artifact: /h/quiz/dist/link', /"배포 전 검사" 탭/, true],
    ['webhook', '웹훅 엔드포인트 보안 정책 위반: 허용되지 않은 호스트입니다', /보낼 수 없습니다/, false],
    ['webhook', '커스텀 웹훅 전송 실패: timeout', /웹훅 주소에 연결하지 못했습니다/, false],
    ['tavelund', '검사 후 배포 파일이 변경되었습니다. 다시 검사해 주세요', /파일이 바뀌었습니다/, false],
    ['tavelund', '지원하지 않는 배포 대상입니다: Git', /^지원하지 않는 배포 대상입니다: Git$/, false],
  ])('deploy to %s: %s', (target, raw, text, refused) => {
    const failure = explainDeployFailure(raw, { target, branch: '', slug: 'quiz' });
    expect(failure.text).toMatch(text);
    expect(failure.refused).toBe(refused);
  });

  it('offers a feat/ branch when git refused the push to main', () => {
    const failure = explainDeployFailure('main 브랜치로의 직접 푸시는 정책상 금지됩니다. feat/* 브랜치를 사용하세요 (AGENTS.md 규칙)', { target: 'git', branch: 'main', slug: 'quiz' });
    expect(failure.suggestion).toBe('feat/quiz');
    expect(failure.text).toMatch(/'main' 브랜치에는 바로 올릴 수 없습니다/);
  });
});
