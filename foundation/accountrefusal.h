#pragma once
// The server refusing the learner's account (an upload answered with a
// wrong number or password): the learner is told once, in plain words and
// pointing to the account window, until the account changes. The uploads
// stay queued meanwhile and go out once the account is right.
#include <QString>

// The account pno / password was refused. Tells the learner (message
// "58") when nothing else holds the screen: no message, no wait, no modal
// window. Once per account: a second refusal of the same number and
// password says nothing; the account having changed before the notice
// could show, it is dropped. Edition "LXC" logs in on the server, so only
// the trace notes it there.
void NoteAccountRefused(const QString& pno, const QString& password);
