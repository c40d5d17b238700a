#pragma once
// The learner's account in edition "LXR": account number and password,
// kept in setup.set under "pno" and "password" (the work root is the
// user's own).
#include <QString>

// Reads the stored account into gsPno and gsPassword; true when one is
// stored whole (an account number without its password is asked for
// again: the server refuses it).
bool LoadLearnerAccount();
// Trims and checks the entries: an account number of letters, digits,
// "-", "." or "_", a password of 1 to 20 characters. Gives the message id
// to show ("26" no account, "27" bad password length, "31" bad account)
// or an empty string when the entries can be stored.
QString CheckLearnerAccount(const QString& pno, const QString& password);
// Stores the account in setup.set and in gsPno / gsPassword, and sends
// the queued uploads with it; false when the settings file could not be
// written (nothing in memory changes).
bool SaveLearnerAccount(const QString& pno, const QString& password);
