#pragma once
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

// A window of the program. Geometry is in twips (15 to a pixel). Every
// form registers itself while loaded so the exit routine can unload them
// all, last to first.
class Form : public QWidget {
  Q_OBJECT
 public:
  explicit Form(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~Form() override;

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void setLeft(int twips);
  void setTop(int twips);
  void setWidthTw(int twips);
  void setHeightTw(int twips);
  void Move(int left, int top, int width = -1, int height = -1);

  // The load step, run once by the default-instance holder on creation.
  virtual void Form_Load() {}

  // Small window state kept as text.
  QString Tag;

  // Hides the window, runs Form_Unload, drops it from the loaded-forms list
  // and deletes it once control returns to the event loop.
  void Unload();
  bool isUnloading() const { return unloading_; }

  static QList<Form*> LoadedForms();
  // When set (the program does so), unloading the last form quits the
  // application. Tests leave it off.
  static void SetQuitWhenNoneLoaded(bool on);
  // Unloads every loaded form, from the last loaded to the first.
  static void UnloadAll();

  // Called by the default-instance holder so Get() creates a fresh form
  // after Unload.
  void setOnUnloaded(std::function<void()> fn) { onUnloaded_ = std::move(fn); }

 signals:
  // Unload has hidden the window; it is deleted later. Parts that hold
  // costly resources (a browser pane's page) give them back here.
  void unloading();

 protected:
  virtual void Form_Unload() {}
  // A window held by a modal one that is activated anyway (a click on it,
  // restoring it, switching programs: the toolkit and some window managers
  // activate what was clicked) hands the keyboard on to the modal window,
  // so Return and Escape reach the window that waits for them.
  bool event(QEvent* e) override;

 private:
  bool unloading_ = false;
  bool blocked_ = false;
  std::function<void()> onUnloaded_;
};

// One default instance per form class, created on first use and destroyed
// by Unload: FormT<frmX>::Get(), ::IsLoaded(), ::Unload().
template <class T>
class DefaultInstance {
 public:
  static T* Get() {
    if (!slot()) {
      T* f = new T();
      slot() = f;
      f->setOnUnloaded([f] {
        if (slot() == f) slot() = nullptr;
      });
      f->Form_Load();
    }
    return slot();
  }
  static bool IsLoaded() { return slot() != nullptr; }
  static T* Peek() { return slot(); }
  static void Unload() {
    if (T* f = slot()) f->Unload();
  }

 private:
  static T*& slot() {
    static T* p = nullptr;
    return p;
  }
};
