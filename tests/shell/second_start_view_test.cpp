// A second start while the program runs: `velmorand file.vmr` started again hands the file to the running
// copy and ends on its own; the running copy opens the file in a window of its own, or says that it was not
// found.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "platform/local_socket.h"
#include "resources/string_table.h"
#include "shell/app/app_document.h"
#include "shell/app/command_line.h"
#include "shell/app/single_instance.h"
#include "shell/app/thread_refusal.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/x_atoms.h"

namespace vmrtest {
namespace second_start_view_test {

// The longest a second copy may take to start, hand its file over and end on a loaded machine.
constexpr int kSecondCopyMs = 30000;

// How a copy of the program starts.
struct CopyStart {
  explicit CopyStart(const QStringList& given = {}) : arguments(given) {}
  QStringList arguments;
  QString folder;  // the folder it starts in; empty: the test's
  QString home;    // its home; empty: the test's home (and so the running copy's socket)
  // Ends as soon as its window (or the document named) first shows, as for a start-up measurement.
  bool quitOnFirstSight = false;
  std::function<void()> inChild;                         // runs in the new process before the program starts
  std::vector<std::pair<QString, QString>> environment;  // variables set besides
};

// Another copy of the program, its error output kept; killed when it has not ended by the time the test ends,
// so that no test leaves it behind.
class SecondCopy {
 public:
  explicit SecondCopy(const QStringList& arguments) : SecondCopy(CopyStart(arguments)) {}
  explicit SecondCopy(const CopyStart& start) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!start.home.isEmpty()) {
      // Its settings are those of its home.
      environment.insert("HOME", start.home);
      environment.insert("XDG_CONFIG_HOME", start.home + "/.config");
    }
    if (start.quitOnFirstSight) environment.insert("VMR_QUIT_ON_EXPOSE", "1");
    for (const auto& [name, value] : start.environment) environment.insert(name, value);
    process_.setProcessEnvironment(environment);
    if (!start.folder.isEmpty()) process_.setWorkingDirectory(start.folder);
    if (start.inChild) process_.setChildProcessModifier(start.inChild);
    process_.start(QStringLiteral(VMR_PROGRAM_PATH), start.arguments);
  }
  ~SecondCopy() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }
  SecondCopy(const SecondCopy&) = delete;
  SecondCopy& operator=(const SecondCopy&) = delete;

  bool ended() const { return process_.state() == QProcess::NotRunning; }
  qint64 processId() const { return process_.processId(); }
  // Ended by itself with exit code 0.
  bool endedWell() const { return EndedWith(0); }
  bool EndedWith(int code) const {
    return ended() && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == code &&
           process_.error() == QProcess::UnknownError;
  }
  // Its error output so far.
  QString errors() {
    errors_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return errors_;
  }

 private:
  QProcess process_;
  QString errors_;
};

class SecondStartTest : public ProgramTest {
 protected:
  SecondStartTest() {
    // The program runs a document: the start-up document has a point, so that a file handed over does not take
    // its window.
    ClickPaletteButton(kPointButton);
    ClickSketch({200, 160});
    // A message box or the program's message dialog is answered with its first button whenever it shows, its
    // text kept; any other modal window still up after a while is closed. A message shown while the test
    // waits runs its own loop inside the test's wait: left unanswered, the wait would never return.
    QObject::connect(&answerer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || modal == keptModal_) {
        modalClock_.invalidate();
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages_.append(box->text());
        const QList<QAbstractButton*> buttons = box->buttons();
        if (!buttons.isEmpty()) QTest::mouseClick(buttons.front(), Qt::LeftButton);
        if (box->isVisible()) box->reject();
        return;
      }
      if (auto* message = dynamic_cast<ErrorDialog*>(modal)) {
        auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
        messages_.append(label ? label->text() : QStringLiteral("(no message)"));
        const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
        if (!buttons.isEmpty()) QTest::mouseClick(buttons.front(), Qt::LeftButton);
        if (modal->isVisible()) message->reject();
        return;
      }
      if (!modalClock_.isValid()) modalClock_.start();
      if (modalClock_.elapsed() < 15000) return;
      ADD_FAILURE() << "an unexpected modal window: " << modal->metaObject()->className();
      modal->close();
    });
    answerer_.start(20);
  }
  static QStringList Paths(const QList<CChildFrame*>& windows) {
    QStringList paths;
    for (const CChildFrame* window : windows) paths.append(window->appDocument()->pathName());
    return paths;
  }

  QStringList messages_;
  // A modal window the test keeps up itself.
  QPointer<QWidget> keptModal_;

 private:
  QTimer answerer_;
  QElapsedTimer modalClock_;
};

// A document of one free point.
void WriteOnePointDocument(const std::string& path) {
  WriteOnePageDocument(path, [] {
    GObj* point = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
    ASSERT_NE(point, nullptr);
    PointGeometryOf(point).position = {120, 90};
    RecomputeAllObjects(0);
  });
}

TEST_F(SecondStartTest, ASecondStartWithAFileOpensItInAWindowOfItsOwnInTheRunningCopyAndEnds) {
  ASSERT_EQ(Objects().size(), 1u);
  const std::string file = home_.PathOf("Second.vmr");
  WriteOnePointDocument(file);
  const QString path = QString::fromStdString(file);
  const QList<CChildFrame*> before = frame()->children();
  ASSERT_EQ(before.size(), 1);

  SecondCopy second({path});
  ASSERT_TRUE(WaitUntil([&] { return second.ended(); }, kSecondCopyMs)) << "the second copy ends on its own";
  EXPECT_TRUE(second.endedWell());
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 2; }));
  const QList<CChildFrame*> after = frame()->children();
  EXPECT_EQ(after.front(), before.front()) << "the running document keeps its window";
  EXPECT_EQ(Paths(after).last().toStdString(), path.toStdString());
  EXPECT_TRUE(WaitUntil([&] { return window() == after.last(); })) << "the handed file's window is in front";
  EXPECT_EQ(Objects().size(), 1u) << "the handed document's point";
  EXPECT_NE(window()->appDocument(), before.front()->appDocument());
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
}

TEST_F(SecondStartTest, ASecondStartWithAMissingFileEndsAndTheRunningCopySaysItWasNotFound) {
  const QString missing = QString::fromStdString(home_.PathOf("Missing.vmr"));
  SecondCopy second({missing});
  ASSERT_TRUE(WaitUntil([&] { return second.ended(); }, kSecondCopyMs)) << "the second copy ends on its own";
  EXPECT_TRUE(second.endedWell());
  ASSERT_TRUE(WaitUntil([&] { return !messages_.isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(messages_.join(" | ").toStdString(), (missing + " was not found.").toStdString());
  EXPECT_EQ(frame()->children().size(), 1) << "no window for the missing file";
}

// A relative name is the second copy's: it names a file of the folder that copy started in, not of the running
// copy's folder.
TEST_F(SecondStartTest, ARelativeNameOpensTheFileOfTheFolderTheSecondCopyStartedIn) {
  home_.MakeFolder("lessons");
  const std::string file = home_.PathOf("lessons/lesson.vmr");
  WriteOnePointDocument(file);
  ASSERT_NE(QDir::currentPath().toStdString(), home_.PathOf("lessons"));

  CopyStart start({"lesson.vmr"});
  start.folder = QString::fromStdString(home_.PathOf("lessons"));
  SecondCopy second(start);
  ASSERT_TRUE(WaitUntil([&] { return second.ended(); }, kSecondCopyMs)) << "the second copy ends on its own";
  EXPECT_TRUE(second.endedWell()) << second.errors().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 2 || !messages_.isEmpty(); }));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
  EXPECT_EQ(Paths(frame()->children()).last().toStdString(), file);
}

// The home of a copy that runs apart from the test's own, made in the test's home; the socket file a copy
// started there listens on.
QString OtherHome(const ScratchFolder& home, const std::string& name) {
  home.MakeFolder(name);
  return QString::fromStdString(home.PathOf(name));
}
QString SocketPathOfHome(const QString& home) {
  const QByteArray keep = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(home));
  const QString path = InstanceSocketPath();
  qputenv("HOME", keep);
  return path;
}

// A copy of the program that hangs: it listens on its socket and takes no connection, so nothing it is
// handed is ever answered.
class HungCopy {
 public:
  explicit HungCopy(const QString& path) : path_(QFile::encodeName(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path_.size()) >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path_.constData(), size_t(path_.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 16) == 0;
  }
  ~HungCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (listening_) ::unlink(path_.constData());
  }
  HungCopy(const HungCopy&) = delete;
  HungCopy& operator=(const HungCopy&) = delete;

  bool listening() const { return listening_; }
  // Whether a connection to its socket file still reaches it.
  bool Reachable() const {
    LocalClient client;
    return client.Connect(QFile::decodeName(path_), 1000);
  }

 private:
  QByteArray path_;
  int fd_ = -1;
  bool listening_ = false;
};

// A copy that hands its file to a running copy that never answers opens the file itself after a while; it
// runs beside that copy without taking its name, and when it ends the name still reaches the running copy.
TEST_F(SecondStartTest, ACopyWhoseHandOverIsNotAnsweredOpensTheFileItselfAndLeavesTheRunningCopysName) {
  const QString home = OtherHome(home_, "beside");
  HungCopy hung(SocketPathOfHome(home));
  ASSERT_TRUE(hung.listening());
  const std::string file = home_.PathOf("Beside.vmr");
  WriteOnePointDocument(file);

  CopyStart start({QString::fromStdString(file)});
  start.home = home;
  start.quitOnFirstSight = true;
  SecondCopy second(start);
  // The hand-over waits five seconds for its answer before the copy starts on its own.
  ASSERT_TRUE(WaitUntil([&] { return second.ended(); }, 2 * kSecondCopyMs)) << "the copy starts and ends";
  EXPECT_TRUE(second.endedWell()) << second.errors().toStdString();
  const QSettings settings(home + "/.config/TNX Technologies, Inc./Velmorand.conf", QSettings::IniFormat);
  EXPECT_EQ(settings.value("Recent File List/File1").toString().toStdString(), file) << "the copy opened the file";
  EXPECT_TRUE(hung.Reachable()) << "the running copy keeps its name";
}

// The program's own settings file made a pipe that nobody writes to: the start goes on with the defaults and
// says so once.
TEST_F(SecondStartTest, ASettingsFileThatIsAPipeIsLeftUnreadAndTheStartSaysSoOnce) {
  const QString home = OtherHome(home_, "piped");
  const QString settings = home + "/.config/TNX Technologies, Inc./Velmorand.conf";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
  ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);

  CopyStart start;
  start.home = home;
  start.quitOnFirstSight = true;
  SecondCopy copy(start);
  ASSERT_TRUE(WaitUntil([&] { return copy.ended(); }, kSecondCopyMs)) << "the start reaches its window";
  EXPECT_TRUE(copy.endedWell()) << copy.errors().toStdString();
  const QString said =
      QString::fromStdU16String(std::u16string(FindResourceString(kSettingsNotAFileText))).arg(settings);
  EXPECT_EQ(copy.errors().count(said), 1) << copy.errors().toStdString();
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe stays as it was";
}

// A start on a system short of threads: every thread the program asks for refused (each would need a stack
// larger than any machine maps, as on a system out of threads or memory), or only two threads beside the
// program's first (a user limited to three processes, which needs a user other than root): the start reaches
// its window, or ends saying why, and never waits for ever.
TEST_F(SecondStartTest, AStartShortOfThreadsReachesItsWindowOrEndsWithItsMessage) {
  constexpr uid_t kNobody = 65534;
  QTemporaryDir shared;  // a folder the other user reaches
  ASSERT_TRUE(shared.isValid());
  ASSERT_TRUE(QFile::setPermissions(
      shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
  const struct {
    const char* name;
    bool otherUser;
    std::function<void()> inChild;
  } cases[] = {
      {"no thread at all", false,
       [] {
         const rlimit huge{rlim_t{1} << 44, rlim_t{1} << 44};
         ::setrlimit(RLIMIT_STACK, &huge);
       }},
      {"three processes", true,
       [] {
         const rlimit few{3, 3};
         if (::setrlimit(RLIMIT_NPROC, &few) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
             ::setuid(kNobody) != 0)
           ::_exit(111);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherUser && ::geteuid() != 0) continue;
    CopyStart start;
    start.home = shared.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(QDir().mkpath(start.home));
    ASSERT_TRUE(QFile::setPermissions(start.home, QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    start.quitOnFirstSight = true;
    start.inChild = c.inChild;
    const QString authority = qEnvironmentVariable("XAUTHORITY");
    if (c.otherUser && !authority.isEmpty()) {
      // The other user may reach the display too.
      const QString copy = start.home + "/.Xauthority";
      ASSERT_TRUE(QFile::copy(authority, copy));
      ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
      start.environment = {{"XAUTHORITY", copy}, {"XDG_RUNTIME_DIR", start.home}};
    }
    SecondCopy copy(start);
    ASSERT_TRUE(WaitUntil([&] { return copy.ended(); }, kSecondCopyMs)) << "the start ends by itself";
    const QString said = QString::fromStdU16String(std::u16string(FindResourceString(kNoThreadText)));
    EXPECT_TRUE(copy.endedWell() || (copy.EndedWith(1) && copy.errors().contains(said))) << copy.errors().toStdString();
  }
}

// Another program's windows on the X server, and keys typed into them as the user types them.
class OtherProgramKeys {
 public:
  OtherProgramKeys() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    connection_ = x11 ? x11->connection() : nullptr;
    if (connection_) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  bool ready() const { return connection_ != nullptr; }

  // A shown top-level window of the process (no window manager runs: top-level windows are the root's
  // children), 0 when it has none.
  xcb_window_t ShownWindowOf(qint64 pid) {
    const xcb_atom_t pidAtom = InternAtom(connection_, "_NET_WM_PID");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      xcb_get_property_reply_t* owner = xcb_get_property_reply(
          connection_, xcb_get_property(connection_, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                        *static_cast<const uint32_t*>(xcb_get_property_value(owner)) == uint32_t(pid);
      std::free(owner);
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      if (ours && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) found = children[i];
      std::free(attributes);
    }
    std::free(tree);
    return found;
  }

  // Presses and releases the key of a character (a lower-case letter) in the window.
  bool Type(xcb_window_t window, char letter) {
    const xcb_keycode_t code = KeyCodeOf(xcb_keysym_t(letter));
    if (!code) return false;
    for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
      xcb_key_press_event_t event{};
      event.response_type = type;
      event.detail = code;
      event.time = XCB_CURRENT_TIME;
      event.root = root_;
      event.event = window;
      event.child = XCB_NONE;
      event.same_screen = 1;
      xcb_send_event(connection_, 0, window,
                     type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                     reinterpret_cast<const char*>(&event));
    }
    return xcb_flush(connection_) > 0;
  }

 private:
  xcb_keycode_t KeyCodeOf(xcb_keysym_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping) return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count * mapping->keysyms_per_keycode && !found; ++i)
      if (symbols[i] == symbol) found = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
    std::free(mapping);
    return found;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

// Under a modal window of the running copy a second start asks whether to run a second copy; answered Yes,
// it runs beside the first without taking its name, and when it has quit, a later start still hands its file
// to the first copy.
TEST_F(SecondStartTest, ASecondCopyRunBesideTheFirstLeavesItsNameWhenItQuits) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  OtherProgramKeys keys;
  ASSERT_TRUE(keys.ready());
  const std::string besideFile = home_.PathOf("Beside.vmr");
  const std::string laterFile = home_.PathOf("Later.vmr");
  WriteOnePointDocument(besideFile);
  WriteOnePointDocument(laterFile);
  {
    QDialog modal(frame());
    modal.setWindowModality(Qt::ApplicationModal);
    keptModal_ = &modal;
    modal.show();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeModalWidget() == &modal; }));

    CopyStart start({QString::fromStdString(besideFile)});
    start.quitOnFirstSight = true;
    SecondCopy beside(start);
    xcb_window_t question = 0;
    ASSERT_TRUE(
        WaitUntil([&] { return beside.ended() || (question = keys.ShownWindowOf(beside.processId())); }, kSecondCopyMs))
        << "the second copy asks whether to run beside the first";
    ASSERT_FALSE(beside.ended()) << beside.errors().toStdString();
    ASSERT_TRUE(keys.Type(question, 'y'));
    ASSERT_TRUE(WaitUntil([&] { return beside.ended(); }, kSecondCopyMs)) << "it runs, shows its file and quits";
    EXPECT_TRUE(beside.endedWell()) << beside.errors().toStdString();
    modal.hide();
  }
  ASSERT_EQ(frame()->children().size(), 1);

  SecondCopy later({QString::fromStdString(laterFile)});
  ASSERT_TRUE(WaitUntil([&] { return later.ended(); }, kSecondCopyMs)) << "a later start hands its file over";
  EXPECT_TRUE(later.endedWell()) << later.errors().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 2; }));
  EXPECT_EQ(Paths(frame()->children()).last().toStdString(), laterFile);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
}

}  // namespace second_start_view_test
}  // namespace vmrtest
