// The local capitalisation and punctuation rules.
#include "coursefixture.h"
#include "exercise/localchecks.h"
#include "reference_set.h"

#include <gtest/gtest.h>

namespace {

// Each case picks a question whose model answer the fixture stored, runs the checks on one
// sentence, and expects the named message with a fail, or an empty message with a pass.
TEST(LocalChecks, EachRuleFailsAndPasses) {
  fixture::Course c;
  // The table's capital-word cases name these codes in their messages: a lower-case "monday" under
  // Q1 gives err_000012, and "mr" mid-sentence under Q5 gives err_021003.
  c.capital("Monday", "000012");
  c.capital("Mr.", "021003");
  c.answer("Q1", "I will see you on Monday.", "A");
  c.answer("Q2", "I live in Taipei.", "A");
  c.answer("Q3", "We like cats.", "A");
  c.answer("Q4", "I will see you on monday.", "A");
  c.answer("Q5", "Mr Lin is here.", "A");
  struct Case {
    const char* q;
    const char* sentence;
    const char* message;  // "" = passes
  } cases[] = {
      {"Q1", "monday is fun.", "err_000003"},
      {"Q1", "123 apples.", "err_000003"},
      {"Q1", "Monday is fun", "1001"},
      {"Q1", "Monday is fun?", ""},
      {"Q1", "Yesterday i went home.", "err_000028"},
      {"Q1", "Yesterday I went home.", ""},
      {"Q1", "I will see you on monday.", "err_000012"},
      {"Q1", "I will see you on Monday.", ""},
      {"Q4", "I will see you on monday.", ""},  // the model answer writes it so
      {"Q2", "I live in taipei.", "err_021011"},
      {"Q2", "I live in Taipei.", ""},
      {"Q3", "We like Cats.", "err_000029"},
      {"Q3", "Cats we like.", ""},
      {"Q3", "We  like Cats.", "err_000029"},  // an empty piece still counts
      {"Q1", "Hello, Tom.", "err_000029"},
      {"Q5", "Mr Lin is here.", ""},        // listed with a full stop
      {"Q5", "mr Lin is here.", "err_000003"},
      {"Q5", "Hi mr Lin.", "err_021003"},
      {"Q1", "I don't know 100%_ of it.", ""},  // no wildcard, no broken statement
      {"QX", "I like Tom.", "err_000029"},     // no model answer at all
  };
  for (const auto& k : cases) {
    // The question is chosen only through the global gsNowNodeKey, built as "QUIZ_" plus the
    // case's id, so "Q4" becomes "QUIZ_Q4"; it is reset before every call.
    gsNowNodeKey = QString("QUIZ_") + k.q;
    const auto r = exercise::RunLocalChecks(k.sentence);
    EXPECT_EQ(r.messageId, QString(k.message)) << k.q << " " << k.sentence;
    // For every table case, passing is tied to the message: an empty id must pass and any id must
    // fail.
    EXPECT_EQ(r.passed, QString(k.message).isEmpty()) << k.sentence;
  }
  // A sentence of only blanks fails with no message id, the one result the table's rule cannot
  // hold.
  const auto empty = exercise::RunLocalChecks("   ");
  EXPECT_FALSE(empty.passed);
  EXPECT_TRUE(empty.messageId.isEmpty());
}

}  // namespace
