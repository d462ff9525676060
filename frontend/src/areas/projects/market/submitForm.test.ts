import { describe, expect, it } from 'vitest';
import { audienceLabel, defaultForm, formProblems, submitPayload, type SubmitForm } from './submitForm';

const ready: SubmitForm = { ...defaultForm('우리 반 퀴즈'), confirmed: true };

describe('the register form', () => {
  it('starts with the project name as title, "수업자료", a student audience in Korean, and nothing confirmed', () => {
    const form = defaultForm('  우리 반 퀴즈 ');
    expect(form).toMatchObject({ title: '우리 반 퀴즈', category: '수업자료', audience: 'student_distributable', authorship: 'own', confirmed: false });
    expect(audienceLabel(form.audience)).toBe('학생에게 나눠 줄 수 있는 자료');
    expect(audienceLabel('someone_else')).toBe('someone_else');
    expect(Array.from(defaultForm('가'.repeat(200)).title)).toHaveLength(80);
  });

  it.each<[string, Partial<SubmitForm>, string[]]>([
    ['ready', {}, []],
    ['blank title', { title: '   ' }, ['출품 제목을 입력해 주세요.']],
    ['title of 81 letters', { title: '가'.repeat(81) }, ['제목은 80자까지 적을 수 있습니다.']],
    ['title of 80 letters', { title: '가'.repeat(80) }, []],
    ['long description', { description: 'x'.repeat(2001) }, ['설명은 2000자까지 적을 수 있습니다.']],
    ['others\' material without sources', { authorship: 'withSources', sources: ' \n \n' }, ['가져온 자료의 출처를 한 줄에 하나씩 적어 주세요.']],
    ['others\' material with a source', { authorship: 'withSources', sources: '고양이 그림, 공공누리 제1유형' }, []],
    ['a source line too long', { authorship: 'withSources', sources: 'x'.repeat(301) }, ['출처 한 줄은 300자까지 적을 수 있습니다.']],
    ['not confirmed, no title', { confirmed: false, title: '' }, ['출품 제목을 입력해 주세요.', '저작권 확인란에 표시해 주세요.']],
  ])('%s', (_name, change, texts) => {
    expect(formProblems({ ...ready, ...change }).map((p) => p.text)).toEqual(texts);
  });

  it('sends a free entry for the deployment, with the copyright declaration', () => {
    const form: SubmitForm = {
      ...ready,
      title: '  우리 반 퀴즈 ',
      description: ' 5학년 과학 ',
      category: '',
      authorship: 'withSources',
      sources: '고양이 그림, 공공누리 제1유형\n\n  배경음, CC BY 4.0  ',
    };
    expect(submitPayload('quiz', form, { appId: 101, seq: 3 })).toEqual({
      slug: 'quiz',
      title: '우리 반 퀴즈',
      description: '5학년 과학',
      category: '수업자료',
      audience: 'student_distributable',
      pricing: 'free',
      priceAmount: 0,
      copyright: { originalWork: false, sources: ['고양이 그림, 공공누리 제1유형', '배경음, CC BY 4.0'], confirmed: true },
      deployment: { appId: 101, seq: 3 },
    });
  });

  it('drops sources typed before the teacher switched back to "own work"', () => {
    const payload = submitPayload('quiz', { ...ready, authorship: 'own', sources: '남은 줄' }, { appId: 1, seq: 1 });
    expect(payload.copyright).toEqual({ originalWork: true, sources: [], confirmed: true });
  });
});
