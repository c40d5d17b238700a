/*
 * Plays course sounds from a window that is never shown. PlaySoundDecode decodes a recitation file
 * into a temporary mp3, plays it and pumps events until it ends, then stops and deletes the file.
 * PlaySound starts a plain sound file and returns at once. A sound counts as ended when the player
 * reports end of media, invalid media or an error, or when its length plus kMarginMs has passed.
 * waiting_ marks a decode wait in progress, and temp_ names the one temporary file still to
 * delete.
 */
#include "dialogs/frmMediaPlayer.h"

#include "exercise/answerview.h"
#include "exercise/mediaencrypt.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

// Only a bare file name passes: a key that is empty, contains a slash, a backslash or NUL, or is
// "." or "..", is refused.
bool IsPlainSoundName(const QString& key) {
  return !key.isEmpty() && !key.contains(u'/') && !key.contains(u'\\') && key != QLatin1String(".") &&
         key != QLatin1String("..") && !key.contains(QChar(0));
}

frmMediaPlayer::frmMediaPlayer() {
  wmpPlayer = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  wmpPlayer->setAudioOutput(audio_);
  connect(wmpPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) ended_ = true;
  });
  connect(wmpPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error e, const QString& text) {
    if (e == QMediaPlayer::NoError) return;
    Trace("sound error " + text);
    ended_ = true;
  });
  connect(wmpPlayer, &QMediaPlayer::durationChanged, this, [this](qint64 d) { durationMs_ = d; });
}

frmMediaPlayer::~frmMediaPlayer() {
  if (wmpPlayer) wmpPlayer->stop();
  DropTemp();
}

void frmMediaPlayer::Form_Load() {
  // Never shown: parked far off the screen.
  setLeft(-30000);
}

// Clearing the source first lets go of the file before it is deleted.
void frmMediaPlayer::DropTemp() {
  if (temp_.isEmpty()) return;
  wmpPlayer->setSource(QUrl());
  DeleteFile(temp_);
  temp_.clear();
}

// The end flag, the length and the clock are reset for each sound before play starts.
void frmMediaPlayer::Start(const QString& url) {
  ended_ = false;
  durationMs_ = 0;
  started_.start();
  wmpPlayer->setSource(QUrl::fromLocalFile(url));
  wmpPlayer->play();
}

// For example, with a length of 3000 ms the sound counts as ended 3000 + kMarginMs ms after its
// start, even without an end-of-media report.
bool frmMediaPlayer::Ended() const {
  if (ended_) return true;
  // The length plus a margin; while the length is unknown, the margin.
  return started_.elapsed() > std::max<qint64>(durationMs_, 0) + kMarginMs;
}

void frmMediaPlayer::PlaySoundDecode(const QString& pCourseId, const QString& pKey) {
  if (!IsPlainSoundName(pKey)) return;
  const QString source = answerview::RecitationFile(pCourseId, pKey);
  if (!FileExists(source)) return;
  // GetUniqueNo gives each decoded play its own temporary file name.
  const QString temp = gsTmpPath + u'/' + gsSoftCode + QStringLiteral("_sound") + GetUniqueNo() + QStringLiteral(".mp3");
  if (!MediaDecode(source, temp)) return;

  wmpPlayer->stop();
  DropTemp();
  temp_ = temp;
  Trace("sound play " + pKey);
  Start(temp_);
  // A call made during the outer wait (WaitUntil pumps events) only swaps the sound. The outer
  // wait then follows the new sound and deletes its file.
  if (waiting_) return;  // the wait already running plays this one to its end

  waiting_ = true;
  // The window may be unloaded while the sound plays (program exit).
  QPointer<frmMediaPlayer> self(this);
  WaitUntil([&] { return !self || Ended(); });
  if (!self) return;
  wmpPlayer->stop();
  DropTemp();
  waiting_ = false;
  Trace("sound ended " + pKey);
}

void frmMediaPlayer::PlaySound(const QString& pCourseId, const QString& pKey) {
  if (!IsPlainSoundName(pKey)) return;
  const QString file = answerview::PlainSoundFile(pCourseId, pKey);
  if (!FileExists(file)) return;
  wmpPlayer->stop();
  // While a decode wait runs, its temporary file is left for that wait to delete. Start resets the
  // end state, so that wait now ends with this plain sound.
  if (!waiting_) DropTemp();
  Start(file);
}
