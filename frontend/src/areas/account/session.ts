// Pure rules of the account screens: what the teacher is called, which avatar they chose, what a
// failed sign-in means in Korean, and the one shared copy of the session the title bar reads.
import type { ProfileUpdate, UserSession } from './api';

export const SIGNED_OUT: UserSession = { isLoggedIn: false };

export interface AvatarPreset {
  id: string;
  label: string;
  colour: string;
}

/** The avatar presets a teacher picks from; "cat" is the back end's default. */
export const AVATAR_PRESETS: readonly AvatarPreset[] = [
  { id: 'cat', label: '고양이', colour: '#b45309' },
  { id: 'dog', label: '강아지', colour: '#1d4ed8' },
  { id: 'fox', label: '여우', colour: '#c2410c' },
  { id: 'rabbit', label: '토끼', colour: '#be185d' },
  { id: 'bear', label: '곰', colour: '#6b4f3a' },
  { id: 'owl', label: '부엉이', colour: '#4d7c0f' },
];

export function avatarOf(session: UserSession): AvatarPreset {
  return AVATAR_PRESETS.find((a) => a.id === session.avatarPreset) ?? AVATAR_PRESETS[0];
}

/** How the teacher is named in the title bar: nickname, else name, else e-mail, else "선생님". */
export function shownName(session: UserSession): string {
  for (const text of [session.creatorNickname, session.nickname, session.name, session.email]) {
    if (text && text.trim() !== '') return text.trim();
  }
  return '선생님';
}

/** The first letter shown inside the avatar circle. */
export function initialOf(session: UserSession): string {
  return Array.from(shownName(session))[0] ?? '선';
}

export function profileFormFrom(session: UserSession): ProfileUpdate {
  return {
    name: session.name ?? '',
    nickname: session.creatorNickname || session.nickname || '',
    school: session.school ?? '',
    grade: session.grade ?? '',
    subject: session.subject ?? '',
    avatarPreset: avatarOf(session).id,
  };
}

/** The form's texts trimmed; the back end keeps a field that arrives empty. */
export function trimmedProfile(form: ProfileUpdate): ProfileUpdate {
  return {
    name: form.name.trim(),
    nickname: form.nickname.trim(),
    school: form.school.trim(),
    grade: form.grade.trim(),
    subject: form.subject.trim(),
    avatarPreset: form.avatarPreset,
  };
}

/** A name or nickname longer than this is refused before it is sent. */
export const MAX_TEXT_LENGTH = 40;

/** The first problem of the form in Korean, or null when it can be saved. */
export function profileProblem(form: ProfileUpdate): string | null {
  const t = trimmedProfile(form);
  const fields: Array<[string, string]> = [
    ['이름', t.name],
    ['닉네임', t.nickname],
    ['학교', t.school],
    ['학년', t.grade],
    ['과목', t.subject],
  ];
  for (const [label, value] of fields) {
    if (Array.from(value).length > MAX_TEXT_LENGTH) return `${label}은(는) ${MAX_TEXT_LENGTH}자까지 적을 수 있습니다.`;
  }
  if (!AVATAR_PRESETS.some((a) => a.id === t.avatarPreset)) return '아바타를 골라 주세요.';
  return null;
}

/** A session answer as the interface keeps it: anything unexpected counts as signed out. */
export function asSession(value: unknown): UserSession {
  if (!value || typeof value !== 'object' || (value as UserSession).isLoggedIn !== true) return SIGNED_OUT;
  return value as UserSession;
}

/**
 * What a failed sign-in means for the teacher, from the back end's message; null for a sign-in
 * the teacher cancelled (nothing to explain).
 */
export function explainSignInFailure(raw: string): string | null {
  if (raw.includes('context canceled')) return null;
  if (raw.includes('oauth provider error: access_denied')) {
    return 'Google 로그인을 취소했거나 권한을 허용하지 않았습니다. 다시 하려면 "Google로 로그인"을 눌러 주세요.';
  }
  if (raw.includes('oauth provider error')) {
    const detail = /oauth provider error: [^(]*\((.*)\)\s*$/.exec(raw)?.[1];
    return `Google이 로그인을 거절했습니다${detail ? ` (${detail})` : ''}. 잠시 후 다시 시도해 주세요.`;
  }
  if (raw.includes('인증 상태(State/Nonce) 검증에 실패했습니다')) {
    return '브라우저에서 돌아온 응답이 이 로그인 요청과 맞지 않아 받지 않았습니다. 안전을 위해 처음부터 다시 로그인해 주세요.';
  }
  if (raw.includes('Google 로그인 시간 초과')) {
    return '3분 안에 브라우저에서 로그인이 끝나지 않았습니다. 다시 로그인해 주세요.';
  }
  if (raw.includes('session exchange network request failed')) {
    return '로그인 서버에 연결할 수 없습니다. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.';
  }
  if (
    raw.includes('소셜 로그인 인증 실패') ||
    raw.includes('세션 토큰') ||
    raw.includes('invalid json native session response') ||
    raw.includes('session exchange read response failed')
  ) {
    return '로그인 서버가 로그인을 마무리하지 못했습니다. 잠시 후 다시 시도해 주세요.';
  }
  if (raw.includes('기본 웹 브라우저를 열 수 없습니다')) {
    return '웹 브라우저를 열 수 없습니다. 기본 브라우저가 설치되어 있는지 확인해 주세요.';
  }
  if (raw.includes('인증 주소 생성 실패')) {
    return '로그인 서버 주소가 올바르지 않아 로그인 페이지를 열 수 없습니다. VELMORA_AUTH_BASE_URL 설정을 확인해 주세요.';
  }
  if (raw.includes('로컬 인증 루프백 서버 가동 실패')) {
    return '로그인 응답을 받을 준비를 하지 못했습니다. 에디터를 다시 시작한 뒤 시도해 주세요.';
  }
  return raw.trim() === '' ? '로그인하지 못했습니다. 다시 시도해 주세요.' : raw;
}

type Listener = (session: UserSession) => void;

/** The signed-in teacher as the whole interface sees it (title bar and account area). */
export function createSessionStore() {
  let current: UserSession = SIGNED_OUT;
  const listeners = new Set<Listener>();
  return {
    get: () => current,
    set(next: unknown) {
      current = asSession(next);
      for (const listener of listeners) listener(current);
    },
    subscribe(listener: Listener): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export const sessionStore = createSessionStore();
