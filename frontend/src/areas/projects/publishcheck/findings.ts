// Every problem the check found, as the panel lists them: file and line, what kind, what to do.
// Also what the "출처 관리" panel needs: which files want a provenance record, the licences a
// teacher can choose from, and whether a licence is a real one. Kept apart from the screens so
// the wording and the rules are tested.

export type FindingKind = 'student' | 'secret' | 'provenance' | 'restricted';

export interface CheckFinding {
  file: string;
  /** From 1; 0 when the finding concerns the whole file. */
  line: number;
  kind: FindingKind;
  message: string;
  rule?: string;
}

const KINDS: readonly FindingKind[] = ['student', 'secret', 'provenance', 'restricted'];
const isObject = (value: unknown): value is Record<string, unknown> => !!value && typeof value === 'object' && !Array.isArray(value);

/** The findings of a reply; entries it cannot read are dropped, unknown kinds count as secrets (never as harmless). */
export function readFindings(value: unknown): CheckFinding[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((f): CheckFinding[] => {
    if (!isObject(f) || typeof f.file !== 'string' || f.file === '') return [];
    const line = typeof f.line === 'number' && Number.isFinite(f.line) && f.line > 0 ? Math.floor(f.line) : 0;
    const kind = KINDS.includes(f.kind as FindingKind) ? (f.kind as FindingKind) : 'secret';
    return [{ file: f.file, line, kind, message: typeof f.message === 'string' ? f.message : '', rule: typeof f.rule === 'string' && f.rule ? f.rule : undefined }];
  });
}

export interface KindLabel {
  label: string;
  icon: string;
  /** What the teacher does about findings of this kind. */
  fix: string;
}

export const KIND_LABELS: Readonly<Record<FindingKind, KindLabel>> = {
  student: { label: '학생 정보', icon: 'fi-rr-user', fix: '학생의 이름·번호를 지우거나 익명 키(studentKey)로 바꾸세요.' },
  secret: { label: '비밀 키', icon: 'fi-rr-key', fix: '키를 지우고, 발급한 서비스에서 폐기한 뒤 새 키로 바꾸세요.' },
  provenance: { label: '출처 필요', icon: 'fi-rr-triangle-warning', fix: '"출처 관리"에서 출처와 라이선스를 등록하세요.' },
  restricted: { label: '제한된 라이선스', icon: 'fi-rr-ban', fix: '오픈 라이선스 자산이나 직접 만든 자산으로 바꾸세요.' },
};

/** Student data and secrets first (they always block), then files by path and line. */
export function sortFindings(findings: readonly CheckFinding[]): CheckFinding[] {
  const rank = (k: FindingKind) => (k === 'student' || k === 'secret' ? 0 : 1);
  return [...findings].sort((a, b) => rank(a.kind) - rank(b.kind) || (a.file < b.file ? -1 : a.file > b.file ? 1 : a.line - b.line));
}

/** "app.js:3", or the file alone for a whole-file finding. */
export function placeOf(f: CheckFinding): string {
  return f.line > 0 ? `${f.file}:${f.line}` : f.file;
}

/** Whether the file can be opened as text in the editor (pictures and media cannot). */
export function opensAsText(file: string): boolean {
  return !/\.(png|jpe?g|gif|webp|svg|ico|mp3|mp4|wav|mov|woff2?|ttf|otf|zip|pdf)$/i.test(file);
}

/** The files the "출처 관리" panel offers: those whose verdict a provenance record settles, once each. */
export function filesNeedingRecord(findings: readonly CheckFinding[]): string[] {
  return [...new Set(findings.filter((f) => f.kind === 'provenance' || f.kind === 'restricted').map((f) => f.file))].sort();
}

// ---------------------------------------------------------------------------------------------
// Licences. The stored names keep the words the checker's rules look for (KOGL-TYPE-3 and -4
// need review), with the Korean name beside them so the file reads well to a person.

export interface LicenceChoice {
  value: string;
  label: string;
}

export const OWN_WORK = '직접 만듦';

export const LICENCE_CHOICES: readonly LicenceChoice[] = [
  { value: 'CC BY 4.0', label: 'CC BY (저작자 표시)' },
  { value: 'CC BY-SA 4.0', label: 'CC BY-SA (저작자 표시-동일조건 변경 허락)' },
  { value: 'CC BY-NC 4.0', label: 'CC BY-NC (저작자 표시-비영리)' },
  { value: 'CC0 1.0', label: 'CC0 (퍼블릭 도메인)' },
  { value: 'MIT', label: 'MIT' },
  { value: 'Apache-2.0', label: 'Apache-2.0' },
  { value: 'KOGL-TYPE-1 (공공누리 제1유형)', label: '공공누리 제1유형 (출처 표시)' },
  { value: 'KOGL-TYPE-2 (공공누리 제2유형)', label: '공공누리 제2유형 (출처 표시 + 상업적 이용 금지)' },
  { value: 'KOGL-TYPE-3 (공공누리 제3유형)', label: '공공누리 제3유형 (출처 표시 + 변경 금지)' },
  { value: 'KOGL-TYPE-4 (공공누리 제4유형)', label: '공공누리 제4유형 (출처 표시 + 상업적 이용 금지 + 변경 금지)' },
  { value: OWN_WORK, label: '직접 만듦' },
];

const PLACEHOLDERS = new Set(['todo', 'tbd', 'tbc', 'unknown', 'none', 'n/a', 'na', '-', '--', '?', '??', 'x', 'xxx', 'null', 'license', 'licence', '없음', '모름', '미정', '미상', '확인 필요', '라이선스']);

/** Whether `licence` says nothing (blank or a stand-in such as "TODO"); the back end refuses these too. */
export function isPlaceholderLicence(licence: string): boolean {
  const t = licence.trim().toLowerCase();
  return t === '' || PLACEHOLDERS.has(t);
}

export interface RecordDraft {
  filePath: string;
  source: string;
  author: string;
  license: string;
  attribution: string;
}

/** What is missing before a draft can be saved, in Korean; null when it can be saved. */
export function draftProblem(d: RecordDraft): string | null {
  if (isPlaceholderLicence(d.license)) return '라이선스를 고르세요.';
  if (d.source.trim() === '') return d.license === OWN_WORK ? '출처에 "직접 만듦"이나 만든 방법을 적으세요.' : '출처(받은 곳의 주소나 이름)를 적으세요.';
  if (d.license !== OWN_WORK && !d.license.startsWith('CC0') && d.attribution.trim() === '') return '저작자 표시 문구를 적으세요 (예: 사진: 홍길동, CC BY 4.0).';
  return null;
}

/** An empty draft for `file`; a file made by the teacher starts with the source filled in. */
export function emptyDraft(filePath: string): RecordDraft {
  return { filePath, source: '', author: '', license: '', attribution: '' };
}

// ---------------------------------------------------------------------------------------------
// Sources inspected instead of a build output.

export interface SourcesNote {
  text: string;
  /** The build command "빌드하고 다시 검사" runs. */
  command: string;
}

/** Said when the project has a build command but no build output yet: the check read the sources. */
export function sourcesNote(inspected: string, buildCommand: string): SourcesNote | null {
  if (inspected !== 'sources' || buildCommand === '') return null;
  return {
    text: '아직 빌드 결과(dist)가 없어 원본 파일을 검사했습니다. 실제로 배포되는 것은 빌드 결과이므로, 빌드한 뒤 다시 검사하면 배포될 파일 그대로 확인할 수 있습니다.',
    command: buildCommand,
  };
}
