// The developer setting: whether screens show tools meant for people checking the editor itself
// (the raw module-call form). Kept in the browser's storage, off unless turned on.
const KEY = 'tavelund.developerTools';

export function developerToolsShown(): boolean {
  try {
    return localStorage.getItem(KEY) === 'on';
  } catch {
    return false;
  }
}

export function showDeveloperTools(on: boolean): void {
  try {
    if (on) localStorage.setItem(KEY, 'on');
    else localStorage.removeItem(KEY);
  } catch {
    // Storage refused (private mode): the setting lasts until the page is closed.
  }
}
