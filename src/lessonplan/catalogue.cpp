/*
 * Builds the list of forms from literals. Each call returns a fresh vector, so a caller may change
 * its copy without affecting the next one. BuildDraft copies a template id without looking it up
 * in this list.
 */
#include "lessonplan/catalogue.h"

namespace tavelund::lessonplan {

std::vector<TemplateInfo> TemplateCatalogue() {
  // Designated initializers must follow the declaration order of TemplateInfo, so a member moved
  // there has to be moved in each entry here too.
  return {
      {.ID = "elem-lesson-standard",
       .Title = "초등 교수·학습 과정안 (표준 서식)",
       .Description =
           "단원 개요, 학습 목표, 도입-전개-정리 3단계 교수·학습 활동 및 과정중심 평가가 "
           "포함된 전국 초등학교 공통 HWP 표준 서식",
       .Category = "수업지도안",
       .DefaultRole = "초등 담임교사",
       .Fields = {"교과", "단원", "차시", "학습목표", "수업모형", "도입/전개/정리 활동",
                  "자료 및 유의점", "평가계획"}},
      {.ID = "sec-lesson-inquiry",
       .Title = "중·고등 탐구·문제해결형 수업 지도안",
       .Description = "핵심 질문(Big Idea), 모둠 협력 탐구, 학생 주도 활동 및 산출물 평가 중심의 "
                      "중·고등학교 수업 과정안",
       .Category = "수업지도안",
       .DefaultRole = "교과 전담교사",
       .Fields = {"과목", "단원", "핵심질문", "성취기준", "도입-탐구-발표-정리", "피드백 전략",
                  "채점기준표"}},
      {.ID = "rubric-evaluation",
       .Title = "과정중심 수행평가 루브릭 채점 기준표",
       .Description = "성취기준에 근거한 상/중/하 단계별 도달 수준 및 서술형 피드백 지침 양식",
       .Category = "평가기준표",
       .DefaultRole = "평가 담당교사",
       .Fields = {"성취수준", "평가영역", "평가기준(상/중/하)", "유의사항"}},
  };
}

}  // namespace tavelund::lessonplan
