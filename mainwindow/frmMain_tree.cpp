// frmMain: the course unit tree, the status line and the lesson pages.
#include "foundation/coursepaths.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/msgbox.h"
#include "foundation/plan.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/lessonpage.h"
#include "mainwindow/picbox.h"
#include "mainwindow/unittree.h"
#include "mainwindow/unittreewidget.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

namespace {

enum NodeRole { kKeyRole = Qt::UserRole, kTagRole, kImageRole, kSelectedImageRole };

QString WorkFolder() { return gsTmpPath + QStringLiteral("/") + gsAppFolder; }
QString CourseFolder() { return CourseFolderPath(gsCourseId); }

QDateTime PlanDate(const QString& day, const QString& time) {
  return QDateTime::fromString(day.trimmed() + QLatin1Char(' ') + time, QStringLiteral("yyyy/M/d HH:mm:ss"));
}

// Holds the unit tree busy (it drops keys and clicks) until the scope ends;
// a nested opening leaves it as the outer one set it.
class TreeBusy {
 public:
  explicit TreeBusy(QTreeWidget* tree) : tree_(dynamic_cast<UnitTreeWidget*>(tree)) {
    if (!tree_) return;
    was_ = tree_->busy();
    tree_->setBusy(true);
  }
  ~TreeBusy() {
    if (tree_) tree_->setBusy(was_);
  }

 private:
  QPointer<UnitTreeWidget> tree_;
  bool was_ = false;
};

}  // namespace

QTreeWidgetItem* frmMain::NodeAt(int index) const {
  return (index >= 1 && index <= nodes_.size()) ? nodes_[index - 1] : nullptr;
}

int frmMain::NodeIndex(QTreeWidgetItem* node) const { return node ? nodes_.indexOf(node) + 1 : 0; }

QString frmMain::NodeKey(QTreeWidgetItem* node) const {
  return node ? node->data(0, kKeyRole).toString() : QString();
}

QString frmMain::NodeTag(QTreeWidgetItem* node) const {
  return node ? node->data(0, kTagRole).toString() : QString();
}

QTreeWidgetItem* frmMain::SelectedNode() const {
  const QList<QTreeWidgetItem*> sel = treMain->selectedItems();
  return sel.isEmpty() ? nullptr : sel.first();
}

void frmMain::ClearTree() {
  treMain->clear();
  nodes_.clear();
  nodeByKey_.clear();
  rootNode_ = nullptr;
  firstLeafIndex_ = 0;
}

void frmMain::ApplyTreeIcon(QTreeWidgetItem* node, int image, int selectedImage) {
  node->setData(0, kImageRole, image);
  node->setData(0, kSelectedImageRole, selectedImage);
  QIcon icon;
  if (image >= 1 && image <= kTreeImageCount) {
    icon.addPixmap(treeImages_[image], QIcon::Normal);
    const int sel = (selectedImage >= 1 && selectedImage <= kTreeImageCount) ? selectedImage : image;
    icon.addPixmap(treeImages_[sel], QIcon::Selected);
  }
  node->setIcon(0, icon);
}

int frmMain::NodeImage(int index) const {
  QTreeWidgetItem* n = NodeAt(index);
  return n ? n->data(0, kImageRole).toInt() : 0;
}

int frmMain::NodeSelectedImage(int index) const {
  QTreeWidgetItem* n = NodeAt(index);
  return n ? n->data(0, kSelectedImageRole).toInt() : 0;
}

void frmMain::SelectNode(QTreeWidgetItem* node) {
  if (!node) return;
  const QSignalBlocker block(treMain);
  treMain->setCurrentItem(node);
  node->setSelected(true);
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  treMain->scrollToItem(node);
}

bool frmMain::GetListTree() {
  const QString planPath = PlanFilePath(gsCourseId);
  const QString dbPath = CourseFolder() + QStringLiteral("/Lexorin.mdb");
  SetConnStrings();
  // A course query stopped by its time limit is the course loading's to
  // tell (the course database is unusable), not a missing course.
  const int stoppedBefore = Database::StoppedQueries(gsConnCourse);
  auto stopped = [&] { return Database::StoppedQueries(gsConnCourse) != stoppedBefore; };
  std::optional<PlanFile> plan;
  std::optional<UnitRow> root;
  if (!gsCourseId.isEmpty() && FileExists(planPath) && FileExists(dbPath)) {
    plan = ReadPlanFile(planPath);
    // A course database without a root row cannot be shown either.
    if (plan) root = ReadRootRow(gsConnCourse);
  }
  if (!plan || !root) {
    if (!stopped()) MessageBoxWait(QStringLiteral("2997"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    // The old tree stays, so the current course and its connection strings
    // go back to the course it shows ("A0", no course, when it shows none).
    gsCourseId = treeCourseId_.isEmpty() ? QStringLiteral("A0") : treeCourseId_;
    SetConnStrings();
    Trace(QStringLiteral("frmMain tree missing course"));
    return false;
  }
  gsCourseRootId = plan->key;
  gsCourseTitle = plan->name;
  gsScheduleType = plan->type;
  giScheduleDays = static_cast<short>(plan->days.trimmed().toInt());
  gdScheduleStart = PlanDate(plan->start, QStringLiteral("00:00:00"));
  gdScheduleEnd = PlanDate(plan->end, QStringLiteral("23:59:59"));

  treMain->hide();
  ClearTree();
  setEnabled(false);
  DoEvents();

  // A rebuilt tree starts with no node opened and no saved node, so the
  // new course's saved node opens even when its index equals the old one.
  giLastOpenQuizNo = 0;
  nodeViewPending_ = false;
  gsSavedNodeKey.clear();
  const QString nodeSet = CourseFolder() + QStringLiteral("/node.set");
  if (FileExists(nodeSet)) gsSavedNodeKey = ReadNodeSet(nodeSet);

  gsCourseRootId = root->unitId;
  gsCourseTitle = root->text;
  const TreeBuild built = BuildUnitTree(*root, CourseDbChildren(gsConnCourse), gsSavedNodeKey);
  if (stopped()) {
    // Half a tree is no tree: none is shown, and no course is current.
    treMain->show();
    setEnabled(true);
    treeCourseId_.clear();
    gsCourseId = QStringLiteral("A0");
    SetConnStrings();
    Trace(QStringLiteral("frmMain tree stopped"));
    return false;
  }
  for (const TreeNodeSpec& spec : built.nodes) {
    QTreeWidgetItem* parent = spec.parentKey.isEmpty() ? nullptr : nodeByKey_.value(spec.parentKey);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treMain);
    item->setText(0, spec.look.text);
    item->setData(0, kKeyRole, spec.look.key);
    item->setData(0, kTagRole, spec.look.tag);
    ApplyTreeIcon(item, spec.look.image, spec.look.selectedImage);
    nodes_.push_back(item);
    nodeByKey_.insert(spec.look.key, item);
  }
  rootNode_ = nodes_.isEmpty() ? nullptr : nodes_.first();
  treeCourseId_ = gsCourseId;
  firstLeafIndex_ = built.firstLeafPos + 1;
  gsSavedNodeKey = built.savedKeyAfter;
  if (built.savedFound) gbSavedNodeFound = true;
  Trace(QStringLiteral("frmMain tree filled %1 nodes").arg(nodes_.size()));
  if (built.openPos >= 0) {
    QTreeWidgetItem* node = NodeAt(built.openPos + 1);
    SelectNode(node);
    treMain_NodeClick(node);
  }
  if (built.savedFound && rootNode_) rootNode_->setExpanded(true);
  treMain->show();
  DoEvents();
  if (gsEdition == QLatin1String("LXR") &&
      (gsScheduleType == QLatin1String("NONE") || gsScheduleType.isEmpty()))
    if (QAction* a = mnu(QStringLiteral("mnuSchedule"))) a->trigger();
  SetFileValue(gsRegistrySetFile, QStringLiteral("W"), QStringLiteral("coursePath"), CourseFolder());
  setEnabled(true);
  DoEvents();
  return true;
}

void frmMain::treMain_NodeClick(QTreeWidgetItem* Node) {
  // A call with no node (nothing selected) opens the first leaf instead.
  if (!Node) Node = NodeAt(firstLeafIndex_);
  if (!Node || NodeIndex(Node) < 1) return;
  if (SelectedNode() != Node) SelectNode(Node);
  const bool treeHadFocus = treMain->hasFocus();
  // The tree takes no input while the node opens, but stays enabled: a
  // disabled tree would hand the keyboard focus on to the next control.
  TreeBusy busy(treMain);

  giNowQuizNo = NodeIndex(Node);
  if (giNowQuizNo != giLastOpenQuizNo) {
    gsNowNodeKey = NodeKey(Node);
    gsNowNodeText = Node->text(0);
    gsNowNodeTag = NodeTag(Node);
    if (!gsNowNodeKey.startsWith(QLatin1String("QUIZ"))) {
      gsNowUnitId.clear();
      giNowQuizCount = 0;
    } else {
      gsNowUnitId = NodeKey(Node->parent());
      giNowQuizCount = NodeIndex(Node->parent());
    }
    WriteNodeSet(CourseFolder() + QStringLiteral("/node.set"), gsNowNodeKey);
    lastResultPage.clear();
    treMain->update();
    if (gbSentenceOpen && onNodeOpenedForSentences) onNodeOpenedForSentences();
    if (giNowQuizNo != 1) SetStatusString();
    if (gsNowNodeKey.startsWith(QLatin1String("QUIZ"))) {
      giQuizHintIndex = 1;
      giNowUseSGroup = 1;
      StartExerciseSetUp();
    }
    // A node opened while the tree fills (hidden) is open all the same:
    // opening it again would build its accepted sentences twice. Its hints
    // wait for the tree, and the start-up or course loading that follows
    // resets the tabs and buttons, so its first click once the tree shows
    // shows it again, hints included.
    giLastOpenQuizNo = giNowQuizNo;
    nodeViewPending_ = !treMain->isVisibleTo(this);
  } else {
    const bool firstShow = nodeViewPending_ && treMain->isVisibleTo(this);
    if (!reopen_ && !firstShow) return;
    reopen_ = false;
    if (firstShow) {
      nodeViewPending_ = false;
      if (gsNowNodeKey.startsWith(QLatin1String("QUIZ"))) ShowOpenExerciseHints();
    }
  }
  Trace(QStringLiteral("frmMain node ") + gsNowNodeKey);

  const bool exercise = gsNowNodeKey.startsWith(QLatin1String("QUIZ"));
  if (exercise) {
    SetInfoMenu(0, QStringLiteral("RESET"));
    gbRightAreaStyle = true;
    SetRightAreaStyle(true, true);
    SetMenuButtons(6, 4);
    SetMenuButtons(7, 4);
  } else {
    SetInfoMenu(1, QStringLiteral("DISABLE"));
    SetInfoMenu(0, QStringLiteral("CLICK"));
    gbRightAreaStyle = false;
    SetRightAreaStyle(false, true);
    SetMenuButtons(6, 3);
    SetMenuButtons(7, 3);
    SetMenuButtons(8, 3);  // no check on a lesson page
    if (giNowQuizNo != 1)
      SetStatusString();
    else
      setStatusText(QStringLiteral("請選擇一個單元"));
  }

  if (gsNowNodeTag.isEmpty()) {
    NavigatePage(webMain, QStringLiteral("about:blank"));
  } else {
    const QString tmpHtm = WorkFolder() + QStringLiteral("/") + gsBasicDir + QStringLiteral("/tmp.htm");
    const LessonPage page = PrepareLessonPage(CourseFolder(), gsNowNodeTag, tmpHtm, GetUniqueNo());
    if (!page.ok) Trace(QStringLiteral("frmMain page unreadable ") + gsNowNodeTag);
    // The page may load its course's pictures and styles and the basic set.
    webMain->setLocalRoots({CourseFolder(), QFileInfo(tmpHtm).path()});
    NavigatePage(webMain, page.url);
  }
  setEnabled(true);

  if (exercise) txtInput->clear();
  // A key move keeps the keyboard in the tree, so the next key walks on;
  // an exercise opened any other way takes it into its answer box; a
  // unit leaves it where it was (in the tree after a click), or puts it in
  // the tree when it is nowhere.
  if (exercise && !openedByKeyMove_)
    txtInput->setFocus();
  else if (openedByKeyMove_ || treeHadFocus || !focusWidget())
    treMain->setFocus();
}

void frmMain::ChooseNode(QTreeWidgetItem* node) {
  treMain_NodeClick(node);
  // Chosen again, the exercise already open is where the learner types.
  if (node && NodeIndex(node) == giLastOpenQuizNo && ExerciseOpen() && isEnabled() && txtInput->isVisible())
    txtInput->setFocus();
}

void frmMain::SetTreeIcon(int pTreeIndex, int pImageIndex, int pSelectedImageIndex) {
  if (pTreeIndex < 1) return;
  if (QTreeWidgetItem* node = NodeAt(pTreeIndex)) ApplyTreeIcon(node, pImageIndex, pSelectedImageIndex);
}

void frmMain::SetTreeNowSelect(int pTreeIndex, bool pReGetPage) {
  QTreeWidgetItem* node = NodeAt(pTreeIndex);
  if (!node) return;
  SelectNode(node);
  SetMenuButtons(3, giQuizHistoryPos > 1 ? 4 : 3);
  SetMenuButtons(4, giQuizHistoryPos < giQuizHistoryCount ? 4 : 3);
  if (pReGetPage) treMain_NodeClick(node);
}

void frmMain::SetStatusString() {
  QTreeWidgetItem* node = SelectedNode();
  if (!node) return;
  const QString key = NodeKey(node);
  QString parentKey;
  QString path;
  if (!key.contains(QLatin1String("QUIZ"))) {
    parentKey = key;
    path = node->text(0);
  } else {
    parentKey = NodeKey(node->parent());
  }
  const int total = GetSqlCount(
      QStringLiteral("select count(*) from unittree where PARENT = ? and isexercise = '1' "), gsConnCourse,
      {parentKey});
  const int done = GetSqlCount(
      QStringLiteral("select count(*) from unittree where PARENT = ? and isexercise = '1' and VISITED = '3' "),
      gsConnCourse, {parentKey});
  for (QTreeWidgetItem* p = node->parent(); p && NodeIndex(p) != 1; p = p->parent())
    path = path.isEmpty() ? p->text(0) : p->text(0) + QStringLiteral(" / ") + path;
  setStatusText(StatusLineText(path, total, done));
  DoEvents();
}

void frmMain::InitialClassInterface(bool pOuterCall) {
  picMenu_MouseMove();  // no button or tab stays lit
  for (int i : {3, 4, 8, 9}) SetMenuButtons(i, 3);
  SetInfoMenu(99, QStringLiteral("RESET"));
  giQuizHistoryCount = 0;
  giQuizHistoryPos = 0;
  gbProgressDirty = true;
  if (!pOuterCall) {
    NavigatePage(webMain, QStringLiteral("about:blank"));
    NavigatePage(webHint, QStringLiteral("about:blank"));
    gbRightAreaStyle = false;
  }
}
