#pragma once
// The keyless byte reordering of recitation files: the bytes at the odd
// 1-based positions 1, 3, ..., 4095 stand in reverse order. It is its own
// inverse, so the course tool scrambles with the same routine that the
// player uses to restore a playable copy.
#include <QByteArray>
#include <QString>

// Reorders data in place. A buffer shorter than 4096 bytes reverses only
// the odd positions it has: it is never extended or padded, and applying
// the routine twice still gives back the original.
void MediaReorder(QByteArray& data);

// Copies source to target (an existing target is replaced) and reorders the
// target. False when the source cannot be read or the target not written;
// no half-written target is left behind then.
bool MediaDecode(const QString& source, const QString& target);
