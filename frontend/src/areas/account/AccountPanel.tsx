// "내 정보": sign in with Google (the browser opens; a waiting state with a cancel button until it
// comes back), the teacher's profile, and signing out. The session token is never shown.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { InvokeError, messageOf } from '../../api/invoke';
import { toastFailure as report } from '../../ui/common/errors';
import controls from '../../ui/common/controls.module.css';
import { showToast } from '../../ui/toasts';
import { cancelLogin, getSession, loginGoogle, logout, updateProfile, type ProfileUpdate, type UserSession } from './api';
import {
  AVATAR_PRESETS,
  avatarOf,
  explainSignInFailure,
  initialOf,
  profileFormFrom,
  profileProblem,
  sessionStore,
  shownName,
  trimmedProfile,
} from './session';
import styles from './AccountPanel.module.css';

type Phase = 'loading' | 'signedOut' | 'waiting' | 'signedIn';

export function useSession(): UserSession {
  const [session, setSession] = useState(sessionStore.get());
  useEffect(() => sessionStore.subscribe(setSession), []);
  return session;
}

export function Avatar({ session, size = 40 }: { session: UserSession; size?: number }) {
  const avatar = avatarOf(session);
  return (
    <span
      class={styles.avatar}
      style={{ background: avatar.colour, width: `${size}px`, height: `${size}px`, fontSize: `${Math.round(size * 0.45)}px` }}
      aria-hidden="true"
    >
      {initialOf(session)}
    </span>
  );
}

export function AccountPanel() {
  const session = useSession();
  const [phase, setPhase] = useState<Phase>(session.isLoggedIn ? 'signedIn' : 'loading');
  const [failure, setFailure] = useState<string | null>(null);
  // The sign-in the screen waits for; a cancelled one's late answer is ignored.
  const attempt = useRef(0);

  useEffect(() => {
    getSession()
      .then((s) => {
        sessionStore.set(s);
        setPhase((p) => (p === 'waiting' ? p : sessionStore.get().isLoggedIn ? 'signedIn' : 'signedOut'));
      })
      .catch((reason) => {
        report(reason);
        setPhase((p) => (p === 'loading' ? 'signedOut' : p));
      });
  }, []);

  const signIn = async () => {
    const mine = ++attempt.current;
    setFailure(null);
    setPhase('waiting');
    try {
      const signedIn = await loginGoogle();
      if (attempt.current !== mine) return;
      sessionStore.set(signedIn);
      setPhase('signedIn');
      showToast(`${shownName(sessionStore.get())} 선생님, 로그인되었습니다.`, 'info');
    } catch (reason) {
      if (attempt.current !== mine) return;
      const raw = reason instanceof InvokeError ? reason.rawMessage : messageOf(reason);
      setFailure(explainSignInFailure(raw));
      setPhase('signedOut');
    }
  };

  const cancel = () => {
    attempt.current++;
    setPhase('signedOut');
    setFailure(null);
    cancelLogin().catch(report);
  };

  const signOut = async () => {
    try {
      sessionStore.set(await logout());
      setPhase('signedOut');
      showToast('로그아웃했습니다.', 'info');
    } catch (reason) {
      report(reason);
    }
  };

  return (
    <section class={styles.panel} aria-labelledby="account-title">
      <h1 id="account-title">내 정보</h1>
      {phase === 'loading' && <p class={styles.muted}>로그인 상태를 확인하는 중입니다…</p>}
      {phase === 'signedOut' && <SignedOut failure={failure} onSignIn={() => void signIn()} />}
      {phase === 'waiting' && <Waiting onCancel={cancel} />}
      {phase === 'signedIn' && session.isLoggedIn && <Profile session={session} onSignOut={() => void signOut()} />}
    </section>
  );
}

function SignedOut({ failure, onSignIn }: { failure: string | null; onSignIn: () => void }) {
  return (
    <div class={styles.card} data-testid="account-signed-out">
      <p>Google 계정으로 로그인하면 프로필이 저장되고, 마켓에 올린 앱을 선생님 이름으로 관리할 수 있습니다.</p>
      {failure && (
        <p class={styles.failure} role="alert" data-testid="sign-in-failure">
          {failure}
        </p>
      )}
      <button type="button" class={controls.primary} onClick={onSignIn}>
        Google로 로그인
      </button>
    </div>
  );
}

function Waiting({ onCancel }: { onCancel: () => void }) {
  return (
    <div class={styles.card} role="status" aria-live="polite" data-testid="account-waiting">
      <p class={styles.waitingTitle}>
        <span class={styles.spinner} aria-hidden="true" />
        브라우저에서 Google 로그인을 마쳐 주세요
      </p>
      <p class={styles.muted}>
        새로 열린 브라우저 창에서 계정을 고르고 허용을 누르면 이 화면으로 돌아옵니다. 3분 안에 끝나지 않으면 로그인이
        취소됩니다.
      </p>
      <button type="button" class={controls.button} onClick={onCancel}>
        취소
      </button>
    </div>
  );
}

function Profile({ session, onSignOut }: { session: UserSession; onSignOut: () => void }) {
  const [form, setForm] = useState<ProfileUpdate>(() => profileFormFrom(session));
  const [saving, setSaving] = useState(false);
  const problem = profileProblem(form);
  const set = (key: keyof ProfileUpdate) => (event: JSX.TargetedEvent<HTMLInputElement>) =>
    setForm((f) => ({ ...f, [key]: event.currentTarget.value }));

  const onSave = async (event: JSX.TargetedEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (problem) return;
    setSaving(true);
    try {
      const saved = await updateProfile(trimmedProfile(form));
      sessionStore.set(saved);
      setForm(profileFormFrom(sessionStore.get()));
      showToast('프로필을 저장했습니다.', 'info');
    } catch (reason) {
      report(reason);
    } finally {
      setSaving(false);
    }
  };

  const text = (key: keyof ProfileUpdate, label: string, hint?: string) => (
    <div class={controls.field}>
      <label for={`profile-${key}`}>{label}</label>
      <input
        id={`profile-${key}`}
        value={form[key]}
        onInput={set(key)}
        maxLength={80}
        aria-invalid={Array.from(form[key]).length > 40}
        aria-describedby={hint ? `profile-${key}-hint` : undefined}
      />
      {hint && (
        <span id={`profile-${key}-hint`} class={controls.hint}>
          {hint}
        </span>
      )}
    </div>
  );

  return (
    <div class={styles.profile} data-testid="account-profile">
      <div class={styles.who}>
        <Avatar session={{ ...session, avatarPreset: form.avatarPreset }} size={56} />
        <div>
          <p class={styles.name}>{shownName(session)}</p>
          <p class={styles.muted}>
            {session.email || '이메일 없음'} · {session.provider === 'google' ? 'Google 계정' : '이 컴퓨터의 프로필'}
          </p>
        </div>
        <button type="button" class={controls.button} onClick={onSignOut}>
          로그아웃
        </button>
      </div>
      <form class={styles.form} onSubmit={(e) => void onSave(e)} aria-label="선생님 프로필">
        {text('name', '이름')}
        {text('nickname', '닉네임', '마켓에 앱을 올릴 때 보이는 이름입니다.')}
        {text('school', '학교')}
        <div class={styles.row}>
          {text('grade', '담임 학년')}
          {text('subject', '과목')}
        </div>
        <fieldset class={styles.avatars}>
          <legend>아바타</legend>
          {AVATAR_PRESETS.map((a) => (
            <label key={a.id} class={styles.avatarChoice} data-checked={form.avatarPreset === a.id}>
              <input
                type="radio"
                name="avatarPreset"
                value={a.id}
                checked={form.avatarPreset === a.id}
                onChange={() => setForm((f) => ({ ...f, avatarPreset: a.id }))}
              />
              <span class={styles.swatch} style={{ background: a.colour }} aria-hidden="true" />
              {a.label}
            </label>
          ))}
        </fieldset>
        {problem && (
          <p class={controls.problem} role="alert">
            {problem}
          </p>
        )}
        <div>
          <button type="submit" class={controls.primary} disabled={saving || problem !== null}>
            {saving ? '저장하는 중…' : '프로필 저장'}
          </button>
        </div>
      </form>
    </div>
  );
}
