#pragma once
// The course search: the walk over the unit tree's nodes (by their index,
// up or down from the selected node) and the two counts that make an
// exercise node a hit. The walk is a plain function over the node keys so
// it can be tested without a tree.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// The search text as used: trimmed; empty means "do not search".
QString SearchText(const QString& typed);

// What the walk asks of the course.
struct SearchCourse {
  // True when the exercise unitId's question text contains the text.
  std::function<bool(const QString& unitId)> unitTextHit;
  // True when any accepted answer of the whole course contains the text.
  // Asked at most once per walk.
  std::function<bool()> anyAnswerHit;
  // Runs at every exercise node tested (the window pumps events there).
  std::function<void()> step;
};

// keys holds the node keys in index order (node i has keys[i - 1]).
// Walks from startIndex (0 = no node selected) up or down, testing only
// exercise nodes ("QUIZ..." keys) and never the start node. Without a
// start node the walk begins at the last node (up) or the first (down).
// Returns the index of the first hit, 0 when there is none.
int SearchWalk(const QStringList& keys, int startIndex, bool up, const SearchCourse& course);

// The searches on the course database named by conn, the text bound as
// a parameter ("%" and "_" act as wildcards): whether any model answer
// contains the text, and the units whose question text contains it, in
// one statement, as NoCaseKey of their ids (the unit ids are NOCASE).
bool AnyAnswerHit(const QString& conn, const QString& text);
QSet<QString> UnitTextHits(const QString& conn, const QString& text);
