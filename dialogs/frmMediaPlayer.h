#pragma once
// The invisible sound player: restores a recitation (xp3) to a temporary
// playable copy, plays it to the end while events are pumped, and deletes
// the copy. Every wait has an end: end of stream, an error (undecodable
// file, no audio device) or the sound's length plus a margin.
#include "platform/form.h"

#include <QElapsedTimer>
#include <QString>

class QAudioOutput;
class QMediaPlayer;

class frmMediaPlayer : public Form {
  Q_OBJECT
 public:
  frmMediaPlayer();
  ~frmMediaPlayer() override;
  void Form_Load() override;

  // Plays <work folder>/<course>/xp3/<key>.xp3 and returns when it ended.
  // A call while a sound plays stops that sound and plays the new one; the
  // running wait carries on with it, so waits never nest.
  void PlaySoundDecode(const QString& pCourseId, const QString& pKey);
  // Plays <work folder>/<course>/mp3/<key>.mp3 without waiting.
  void PlaySound(const QString& pCourseId, const QString& pKey);

  bool playing() const { return waiting_; }
  // The temporary copy being played (empty when none).
  QString currentTempFile() const { return temp_; }
  // Added to the sound's length before a wait gives up; also the limit
  // while the length is not yet known.
  static constexpr int kMarginMs = 5000;

  QMediaPlayer* wmpPlayer = nullptr;

 private:
  void Start(const QString& url);
  void DropTemp();
  bool Ended() const;

  QAudioOutput* audio_ = nullptr;
  QString temp_;
  bool waiting_ = false;
  bool ended_ = false;
  qint64 durationMs_ = 0;
  QElapsedTimer started_;
};

using frmMediaPlayerInstance = DefaultInstance<frmMediaPlayer>;

// A recitation name is a plain file name: no folder parts.
bool IsPlainSoundName(const QString& key);
