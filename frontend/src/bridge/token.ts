// The serve-mode token: handed over once in the URL the server printed (#token=... or ?token=...),
// kept in sessionStorage for reloads of this tab, and removed from the address bar at once.
export const TOKEN_STORAGE_KEY = 'tavelund.serveToken';

const TOKEN_PATTERN = /^[A-Za-z0-9_-]{16,256}$/;

function tokenFrom(params: URLSearchParams): string | null {
  const token = params.get('token');
  return token !== null && TOKEN_PATTERN.test(token) ? token : null;
}

/**
 * The token of this launch: from the URL when it carries one (which then replaces any stored
 * token and is stripped from the URL), else the one stored earlier in this tab, else null.
 */
export function takeServeToken(
  location: Pick<Location, 'hash' | 'search' | 'pathname'>,
  storage: Pick<Storage, 'getItem' | 'setItem'> | null,
  history: Pick<History, 'replaceState'> | null,
): string | null {
  const fromHash = tokenFrom(new URLSearchParams(location.hash.replace(/^#/, '')));
  const fromQuery = tokenFrom(new URLSearchParams(location.search));
  const fromUrl = fromHash ?? fromQuery;
  if (fromUrl !== null) {
    try {
      storage?.setItem(TOKEN_STORAGE_KEY, fromUrl);
    } catch {
      // Storage may be unavailable (private mode); the token still works for this page.
    }
    history?.replaceState(null, '', location.pathname);
    return fromUrl;
  }
  try {
    return storage?.getItem(TOKEN_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}
