// The auth module's session record and calls, as the back end writes them.
import { invokeModule } from '../../api/invoke';

export interface UserSession {
  isLoggedIn: boolean;
  userId?: string;
  email?: string;
  name?: string;
  nickname?: string;
  creatorNickname?: string;
  provider?: string;
  /** The sign-in service's session token: a secret, never shown. */
  token?: string;
  school?: string;
  grade?: string;
  subject?: string;
  avatarPreset?: string;
}

export interface ProfileUpdate {
  name: string;
  nickname: string;
  school: string;
  grade: string;
  subject: string;
  avatarPreset: string;
}

export const getSession = () => invokeModule<UserSession>('auth', 'getSession');
export const loginGoogle = (grade = '', subject = '') =>
  invokeModule<UserSession>('auth', 'loginGoogle', { grade, subject });
export const cancelLogin = () => invokeModule<{ ok: boolean }>('auth', 'cancelLogin');
export const updateProfile = (update: ProfileUpdate) => invokeModule<UserSession>('auth', 'updateProfile', update);
export const logout = () => invokeModule<UserSession>('auth', 'logout');
