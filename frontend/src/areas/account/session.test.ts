import { describe, expect, it, vi } from 'vitest';
import {
  asSession,
  createSessionStore,
  explainSignInFailure,
  initialOf,
  profileFormFrom,
  profileProblem,
  shownName,
} from './session';

describe('explainSignInFailure', () => {
  it.each([
    ['Google 로그인 인증 대기 실패: oauth provider error: access_denied (사용자가 인증을 취소했거나 승인하지 않았습니다.)', /취소했거나 권한을 허용하지 않았습니다/],
    ['Google 로그인 인증 대기 실패: oauth provider error: server_error (잠시 점검 중)', /^Google이 로그인을 거절했습니다 \(잠시 점검 중\)/],
    ['Google 로그인 인증 대기 실패: 인증 상태(State/Nonce) 검증에 실패했습니다', /응답이 이 로그인 요청과 맞지 않아/],
    ['Google 로그인 시간 초과: 브라우저에서 인증이 완료되지 않았습니다', /3분 안에/],
    ['소셜 로그인 인증 실패: 서버가 인증 코드를 거절했습니다 (HTTP 500)', /마무리하지 못했습니다/],
    ['소셜 로그인 실패: 세션 토큰이 전달되지 않았습니다', /마무리하지 못했습니다/],
    ['session exchange network request failed: POST "https://auth.velmora.kr/api/auth/native/session": Could not resolve host', /인터넷 연결을 확인/],
    ['기본 웹 브라우저를 열 수 없습니다: no display', /웹 브라우저를 열 수 없습니다/],
    ['인증 주소 생성 실패: parse "https://a.test/%zz": invalid URL escape "%zz"', /VELMORA_AUTH_BASE_URL 설정을 확인/],
  ])('%s', (raw, text) => expect(explainSignInFailure(raw)).toMatch(text));

  it('says nothing for a cancelled sign-in and keeps unknown messages', () => {
    expect(explainSignInFailure('Google 로그인 인증 대기 실패: context canceled')).toBeNull();
    expect(explainSignInFailure('무언가 다른 문제')).toBe('무언가 다른 문제');
  });
});

describe('names and the profile form', () => {
  it('names the teacher by nickname, name, e-mail, then "선생님"', () => {
    expect(shownName({ isLoggedIn: true, name: '김선생', creatorNickname: ' 별빛 ' })).toBe('별빛');
    expect(shownName({ isLoggedIn: true, name: '김선생', nickname: '' })).toBe('김선생');
    expect(shownName({ isLoggedIn: true, email: 'kim@school.kr' })).toBe('kim@school.kr');
    expect(shownName({ isLoggedIn: true, name: '  ' })).toBe('선생님');
    expect(initialOf({ isLoggedIn: true, name: '김선생' })).toBe('김');
  });

  it('fills the form from the session and checks it before saving', () => {
    const form = profileFormFrom({ isLoggedIn: true, name: '김', nickname: '별', avatarPreset: 'unknown' });
    expect(form).toEqual({ name: '김', nickname: '별', school: '', grade: '', subject: '', avatarPreset: 'cat' });
    expect(profileProblem(form)).toBeNull();
    expect(profileProblem({ ...form, school: '가'.repeat(41) })).toBe('학교은(는) 40자까지 적을 수 있습니다.');
    expect(profileProblem({ ...form, avatarPreset: 'dragon' })).toBe('아바타를 골라 주세요.');
  });
});

describe('session store', () => {
  it('keeps only signed-in records and tells its listeners', () => {
    const store = createSessionStore();
    const seen = vi.fn();
    const stop = store.subscribe(seen);
    store.set({ isLoggedIn: true, name: '김' });
    store.set('not a session');
    stop();
    store.set({ isLoggedIn: true, name: '박' });
    expect(seen.mock.calls.map(([s]) => s.isLoggedIn)).toEqual([true, false]);
    expect(asSession({ isLoggedIn: 'yes' })).toEqual({ isLoggedIn: false });
  });
});
