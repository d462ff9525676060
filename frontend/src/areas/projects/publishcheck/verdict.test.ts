import { describe, expect, it } from 'vitest';
import {
  describeCheck,
  explainRefusal,
  fileRows,
  localTimestamp,
  projectPathOf,
  provenanceExample,
  readInspectReply,
  type CopyrightFinding,
  type CopyrightStatus,
  type InspectReply,
} from './verdict';

const finding = (filePath: string, status: CopyrightFinding['status'], extra: Partial<CopyrightFinding> = {}): CopyrightFinding => ({
  id: `chk_${filePath}`,
  filePath,
  contentHash: 'a'.repeat(64),
  status,
  similarity: 0,
  message: `${filePath} 판정`,
  checkedAt: '2026-12-15T09:00:00+09:00',
  ...extra,
});

const copyright = (findings: CopyrightFinding[]): CopyrightStatus => {
  const n = (s: string) => findings.filter((f) => f.status === s).length;
  return {
    status: n('flagged') ? 'flagged' : n('needs_review') ? 'needs_review' : n('unverified') ? 'unverified' : 'clean',
    totalFiles: findings.length,
    cleanFiles: n('clean'),
    reviewFiles: n('needs_review'),
    flaggedFiles: n('flagged'),
    pendingFiles: 0,
    unverifiedFiles: n('unverified'),
    manifestHash: 'b'.repeat(64),
    findings,
    lastCheckedAt: '2026-12-15T09:00:01+09:00',
    isOffline: true,
  };
};

const BUILT = [
  finding('README.md', 'clean', { license: 'Project Default' }),
  finding('dist/index.html', 'clean', { license: 'Original Work' }),
  finding('dist/logo.png', 'unverified', { suggestedFix: '출처 패널에서 저작권자 및 라이선스를 등록하거나 안전한 대체 자산으로 교체하세요.' }),
  finding('index.html', 'clean', { license: 'Original Work' }),
];

const refused = (reason: InspectReply['verdict']['reason'], message: string, findings = BUILT): InspectReply => ({
  copyright: copyright(findings),
  verdict: { ok: false, reason, message },
});

const STUDENT =
  '배포 아티팩트에 학생 식별자가 포함되어 있어 배포가 전면 차단되었습니다 (불변식 위반): 학생 식별자 수집 및 저장 코드는 엄격히 금지됩니다 (AGENTS.md 연계 원칙 위반): 파일 index.html 에서 학생 식별자 키워드 "학번" 발견됨';
const secret = (file: string, rule: string) => `배포 아티팩트에서 비밀 키/토큰이 발견되어 배포가 차단되었습니다: 파일 ${file} 에 민감 정보(${rule}) 포함`;

describe('readInspectReply', () => {
  it('refuses a reply without a verdict', () => {
    for (const value of [null, 'text', [], {}, { copyright: null }, { verdict: 'ok' }]) expect(readInspectReply(value)).toBeNull();
  });

  it('never turns an unexpected value into a pass', () => {
    const reply = readInspectReply({
      copyright: {
        status: 'mystery',
        totalFiles: -3,
        findings: [{ filePath: 'a.png', status: 'pending' }, { status: 'clean' }, 'x'],
      },
      verdict: { ok: true, reason: 'secret', message: 'm' },
    })!;
    expect(reply.verdict).toEqual({ ok: false, reason: 'secret', message: 'm' });
    expect(reply.copyright!.status).toBe('unverified');
    expect(reply.copyright!.totalFiles).toBe(0);
    expect(reply.copyright!.findings.map((f) => [f.filePath, f.status])).toEqual([['a.png', 'unverified']]);
    expect(readInspectReply({ verdict: { ok: false, reason: 'new-kind', message: '' } })!.verdict.reason).toBe('failed');
    expect(readInspectReply({ verdict: { ok: false, reason: '', message: '' } })!.verdict.reason).toBe('failed');
    expect(readInspectReply({ verdict: { ok: true, reason: '', message: '' } })!.verdict.ok).toBe(true);
  });
});

describe('the automatic build before the check', () => {
  const failedBuild = (failure: unknown) => ({
    copyright: null,
    verdict: { ok: false, reason: 'build', message: '배포 전 자동 빌드 실패: exit status 2' },
    build: { ran: true, reason: 'stale', message: '저장한 파일이 빌드 결과보다 새롭습니다', success: false, failure },
  });

  it('reads the build failure the reply carries, and a build that never said it succeeded as failed', () => {
    const reply = readInspectReply(failedBuild({ code: 'build-failed', explanation: '빌드 명령이 오류로 끝났습니다', outputTail: 'src/a.js:3 SyntaxError' }))!;
    expect(reply.verdict.reason).toBe('build');
    expect(reply.build).toEqual({
      ran: true,
      success: false,
      message: '저장한 파일이 빌드 결과보다 새롭습니다',
      failure: { code: 'build-failed', program: '', explanation: '빌드 명령이 오류로 끝났습니다', outputTail: 'src/a.js:3 SyntaxError' },
    });
    expect(readInspectReply({ verdict: { ok: true, reason: '', message: '' }, build: { ran: true } })!.build!.success).toBe(false);
    expect(readInspectReply({ verdict: { ok: true, reason: '', message: '' }, build: { ran: false, success: true } })!.build).toBeNull();
    expect(readInspectReply({ verdict: { ok: true, reason: '', message: '' }, build: 'x' })!.build).toBeNull();
  });

  it.each([
    ['missing-program', 'Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다', /프로그램을 설치한 뒤/],
    ['build-failed', '빌드 명령이 오류로 끝났습니다', /빌드 출력.*마지막 줄/],
    ['no-output', '빌드는 끝났지만 dist 폴더가 없습니다', /dist 폴더를 만들도록/],
    ['something-new', '', /빌드 출력.*원인/],
  ])('explains a failed build by its code: %s', (code, explanation, step) => {
    const explained = explainRefusal(readInspectReply(failedBuild({ code, explanation, outputTail: '' }))!)!;
    expect(explained.title).toBe('배포 전 자동 빌드에 실패했습니다');
    expect(explained.steps[0]).toMatch(step);
    expect(explained.steps.at(-1)).toMatch(/다시 검사/);
  });
});

describe('explainRefusal', () => {
  it.each([
    ['student', STUDENT, '학생 식별자가 들어 있습니다', 'dist/index.html', /"dist\/index\.html" 파일에서 학생의 이름·학번과 "학번" 같은 항목 이름을 지우세요/],
    ['secret', secret('index.html', 'openai_or_anthropic_api_key'), '비밀 키나 토큰이 들어 있습니다', 'dist/index.html', /폐기하고 새 키로 바꾸세요/],
    ['secret', secret('js/app.js', 'student_pii_grade_class'), '학생 개인정보가 들어 있습니다', 'dist/js/app.js', /학생의 이름과 학년·반·번호/],
    ['secret', secret('a.txt', 'korean_mobile_phone'), '개인정보가 들어 있습니다', 'dist/a.txt', /그 값을 지우세요/],
    ['restricted', '배포 아티팩트에 … 차단되었습니다 (제한 0, 미확인 1, 검토 0)', '출처나 라이선스를 확인해야 하는 파일이 있습니다', null, /\.oskaro\/provenance\.json/],
    ['empty', '검사할 배포 파일이 없습니다', '검사할 파일이 없습니다', null, /먼저 빌드해 dist 폴더를 만드세요/],
    ['unsupported', 'unsupported artifact: /h/p/dist/link', '배포할 수 없는 특수 파일이 있습니다', 'dist/link', /"dist\/link"을\(를\) 지우거나/],
    ['unsupported', 'unsupported artifact: /h/p/dist/a/..\\evil.js', '파일 이름에 역슬래시(\\)가 있습니다', 'dist/a/..\\evil.js', /"dist\/a\/\.\.\\evil\.js"의 이름을 역슬래시 없이 바꾸세요/],
    ['unsupported', '저작권 검사를 완료하지 못했습니다: 매니페스트 해시 계산 실패: symbolic link is not an inspectable artifact: /h/p/src/l', '배포할 수 없는 특수 파일이 있습니다', 'src/l', /"src\/l"을\(를\) 지우거나 실제 파일로/],
    ['failed', '저작권 검사를 완료하지 못했습니다: 매니페스트 해시 계산 실패: symbolic link is not an inspectable artifact: /elsewhere/l', '배포할 수 없는 특수 파일이 있습니다', '/elsewhere/l', /지우거나 실제 파일로/],
    ['failed', '저작권 검사를 완료하지 못했습니다: open /h/p/a: permission denied', '검사를 끝내지 못했습니다', null, /다시 검사/],
  ] as const)('%s: %s', (reason, message, title, file, step) => {
    const explained = explainRefusal(refused(reason, message), '/h/p/')!;
    expect(explained.title).toBe(title);
    expect(explained.file).toBe(file);
    expect(explained.steps.join('\n')).toMatch(step);
  });

  it('tells a machine failure in Korean', () => {
    expect(explainRefusal(refused('failed', '저작권 검사를 완료하지 못했습니다: open /h/p/a: permission denied'))!.why).toMatch(/권한이 없습니다/);
  });

  it('counts what blocks a restricted project, and names no file it cannot tell', () => {
    const explained = explainRefusal(refused('restricted', 'x', [finding('a.png', 'unverified'), finding('b.js', 'flagged'), finding('c.js', 'needs_review')]))!;
    expect(explained.why).toMatch(/\(제한됨 1개, 검토 필요 1개, 출처 미확인 1개\)$/);
    const unnamed = explainRefusal({ copyright: null, verdict: { ok: false, reason: 'secret', message: '배포 아티팩트에서 비밀 키/토큰이 발견되어 배포가 차단되었습니다' } })!;
    expect(unnamed.file).toBeNull();
    expect(unnamed.steps[0]).toBe('해당 파일에서 키를 지우세요.');
    expect(explainRefusal({ copyright: null, verdict: { ok: true, reason: '', message: '' } })).toBeNull();
  });
});

describe('projectPathOf', () => {
  it.each([
    ['index.html', BUILT, 'dist/index.html'],
    ['css/a.css', BUILT, 'dist/css/a.css'],
    ['index.html', [finding('index.html', 'clean'), finding('main.js', 'clean')], 'index.html'],
  ])('%s → %s', (name, findings, expected) => expect(projectPathOf(name, findings)).toBe(expected));
});

describe('fileRows', () => {
  it('lists the refused file first, then flagged, review and unverified, and folds clean files apart', () => {
    const rows = fileRows(
      [
        finding('z.png', 'unverified'),
        finding('b.js', 'clean'),
        finding('y.js', 'needs_review'),
        finding('a.js', 'clean'),
        finding('x.mp3', 'flagged', { license: 'Proprietary' }),
        finding('a.png', 'unverified'),
      ],
      'b.js',
      '학생 식별자가 들어 있습니다',
    );
    expect(rows.action.map((r) => [r.path, r.label.label])).toEqual([
      ['b.js', '확인됨'],
      ['x.mp3', '제한됨'],
      ['y.js', '검토 필요'],
      ['a.png', '출처 미확인'],
      ['z.png', '출처 미확인'],
    ]);
    expect(rows.action[0].blocking).toBe('학생 식별자가 들어 있습니다');
    expect(rows.action[1].license).toBe('Proprietary');
    expect(rows.clean.map((r) => r.path)).toEqual(['a.js']);
  });
});

describe('describeCheck', () => {
  it('says a clean project may be deployed, with its counts', () => {
    const view = describeCheck({ copyright: copyright([finding('index.html', 'clean'), finding('a.md', 'clean')]), verdict: { ok: true, reason: '', message: '' } });
    expect(view.headline).toBe('배포할 수 있습니다');
    expect(view.refusal).toBeNull();
    expect(view.overall!.label).toBe('확인됨');
    expect(view.counts.map((c) => `${c.label.label} ${c.count}`)).toEqual(['확인됨 2', '검토 필요 0', '출처 미확인 0', '제한됨 0']);
    expect(view.files.action).toEqual([]);
  });

  it('marks the refused file among the rows and lists what needs a provenance record', () => {
    const view = describeCheck(refused('student', STUDENT));
    expect(view.headline).toBe('배포가 차단됩니다');
    expect(view.files.action.map((r) => [r.path, r.blocking])).toEqual([
      ['dist/index.html', '학생 식별자가 들어 있습니다'],
      ['dist/logo.png', null],
    ]);
    expect(view.needProvenance).toEqual(['dist/logo.png']);
    expect(view.overall!.label).toBe('출처 미확인');
  });
});

describe('provenanceExample', () => {
  it('leaves the licence empty so a pasted example never passes unfilled', () => {
    const records = JSON.parse(provenanceExample(['dist/logo.png'], '2026-12-15T18:00:00+09:00'));
    expect(records).toEqual([
      { filePath: 'dist/logo.png', source: '', author: '', license: '', attribution: '', updatedAt: '2026-12-15T18:00:00+09:00' },
    ]);
  });

  it('writes local time with its offset', () => {
    expect(localTimestamp(new Date(2026, 11, 15, 9, 5, 7))).toMatch(/^2026-12-15T09:05:07(?:Z|[+-]\d\d:\d\d)$/);
  });
});
