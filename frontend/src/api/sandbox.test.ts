import { describe, expect, it } from 'vitest';
import { DEFAULT_WEAKER_NOTICE, readSandbox, sandboxScope, type SandboxInfo } from './sandbox';

const landlock = {
  mode: 'landlock',
  landlockAbi: 7,
  weaker: false,
  summary: '커널(Landlock)이 명령을 프로젝트 폴더 안에 가둡니다.',
  canWrite: ['프로젝트 폴더', '실행마다 만드는 임시 폴더', 'npm·pnpm·Go 캐시'],
  cannotRead: ['~/.ssh', '브라우저 프로필', '다른 프로젝트'],
  notice: '',
};
const none = {
  mode: 'none',
  landlockAbi: 0,
  weaker: true,
  summary: '명령을 격리하지 못합니다.',
  canWrite: ['프로젝트 폴더'],
  cannotRead: [],
  notice: '이 컴퓨터의 커널에 Landlock이 없고 bubblewrap도 설치되어 있지 않습니다.',
};

describe('readSandbox', () => {
  it('reads every member of a full record', () => {
    expect(readSandbox(landlock)).toEqual(landlock);
    expect(readSandbox({ ...landlock, mode: 'bubblewrap', landlockAbi: 0 })).toMatchObject({ mode: 'bubblewrap', landlockAbi: 0, weaker: false });
  });

  it.each([
    ['missing', undefined],
    ['null', null],
    ['a text', 'landlock'],
    ['a list', [landlock]],
    ['an empty record', {}],
    ['an unknown mode', { ...landlock, mode: 'firejail' }],
    ['a mode in other case', { ...landlock, mode: 'Landlock' }],
  ])('treats %s as unknown', (_what, value) => {
    expect(readSandbox(value)).toBeNull();
  });

  it('never takes mode none for confined, and always has a notice for it', () => {
    expect(readSandbox({ ...none, weaker: false })).toMatchObject({ weaker: true, notice: none.notice });
    expect(readSandbox({ mode: 'none' })).toEqual({
      mode: 'none',
      landlockAbi: 0,
      weaker: true,
      summary: '',
      canWrite: [],
      cannotRead: [],
      notice: DEFAULT_WEAKER_NOTICE,
    });
  });

  it('keeps only what it can show: text items, a whole ABI of Landlock, no notice when confined', () => {
    const read = readSandbox({
      ...landlock,
      landlockAbi: '7',
      canWrite: ['프로젝트 폴더', 3, null, '  ', { x: 1 }],
      cannotRead: 'all',
      notice: '남은 알림',
    });
    expect(read).toMatchObject({ landlockAbi: 0, canWrite: ['프로젝트 폴더'], cannotRead: [], notice: '' });
    expect(readSandbox({ ...landlock, mode: 'bubblewrap', landlockAbi: 7 })?.landlockAbi).toBe(0);
  });
});

describe('sandboxScope (what an approval card shows)', () => {
  const read = (value: unknown) => readSandbox(value) as SandboxInfo;

  it('shows nothing while the mode is unknown', () => {
    expect(sandboxScope(null)).toBeNull();
  });

  it('shows the summary and both lists when commands are confined', () => {
    for (const mode of ['landlock', 'bubblewrap']) {
      expect(sandboxScope(read({ ...landlock, mode }))).toEqual({
        weaker: false,
        summary: landlock.summary,
        canWrite: landlock.canWrite,
        cannotRead: landlock.cannotRead,
        notice: '',
      });
    }
    expect(sandboxScope(read({ mode: 'bubblewrap' }))?.summary).toBe('격리 실행 (bubblewrap)로 명령을 실행합니다.');
  });

  it('says a command is not confined, without lists no sandbox enforces, and why', () => {
    expect(sandboxScope(read(none))).toEqual({
      weaker: true,
      summary: '이 명령은 격리되지 않고, 선생님 계정이 할 수 있는 모든 일을 할 수 있습니다.',
      canWrite: [],
      cannotRead: [],
      notice: none.notice,
    });
  });
});
