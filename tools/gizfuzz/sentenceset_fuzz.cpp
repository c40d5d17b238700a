// Fuzz target for the course database rows that make an exercise's
// accepted sentences: model answers with their groups and the pairs of
// equal words, built into the set and judged as the learner's sentence.
// Small exercises are also built the slow, literal way, and both builders
// and both judges must agree.
//
// Input: UTF-8 lines. The first is the learner's sentence ("~" in front:
// compared with case). A line "=word|equal" is a pair of equal words; any
// other line "group|answer" (or just "answer", group "A") a model answer.
#include "exercise/sentenceset.h"
#include "tests/exercise/reference_set.h"
#include "tools/gizfuzz/fuzzinput.h"

using exercise::AnswerRow;
using exercise::EqualRow;

namespace {
// Beyond these the literal builder's 2^pairs passes take too long.
constexpr int kLiteralPairs = 6;
constexpr int kLiteralAnswers = 6;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QStringList lines = fuzzinput::Utf8(data, size).split(u'\n');
  QString input = lines.takeFirst();
  const bool lower = !input.startsWith(u'~');
  if (!lower) input.remove(0, 1);
  QVector<AnswerRow> answers;
  QVector<EqualRow> equals;
  for (const QString& line : lines) {
    const qsizetype bar = line.indexOf(u'|');
    if (line.startsWith(u'='))
      equals.append({bar < 0 ? line.mid(1) : line.mid(1, bar - 1), bar < 0 ? QString() : line.mid(bar + 1)});
    else
      answers.append({bar < 0 ? line : line.mid(bar + 1), bar < 0 ? QStringLiteral("A") : line.left(bar)});
  }

  const exercise::SentenceSetBuild b = exercise::BuildSentenceSet(answers, equals, input, lower);
  if (b.sentences.size() > kMaxSentences || b.groups.size() != b.sentences.size()) __builtin_trap();
  if (b.ok != b.verdict.startsWith(QLatin1String("OK|"))) __builtin_trap();
  exercise::StoreSentenceSet(b);
  const QString checked = CalcCorrectSentCheckOnly(input);
  exercise::SentenceGroupOf(input);

  if (answers.size() <= kLiteralAnswers && !b.limitReached &&
      exercise::PrepareEqualPairs(equals, lower).size() <= kLiteralPairs) {
    const reference::Result ref = reference::Build(answers, equals, input, lower);
    if (b.pairs != ref.pairs || b.sentences != ref.sentences || b.groups != ref.groups ||
        b.fileLines != ref.fileLines || b.verdict != ref.verdict)
      __builtin_trap();
    if (checked != reference::CheckOnly(ref.sentences, input)) __builtin_trap();
  }
  return 0;
}
